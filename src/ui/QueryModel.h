#pragma once

#include "ui/GridColumn.h"

#include "db/Query.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>
#include <vector>

namespace ui {

class DataSource;

// A thin table model over the list that a data source names. Values are decoded only for the cells
// a view asks for, so a list of a million rows costs nothing here. Rows the list has not read yet
// take their place as empty rows in front of its tail, as many as it expects (up to MaxUnreadShown),
// so that a view shows the whole list; they become the rows read as the list reads them. A hole a jump
// left in the list's rows is shown the same way, in its own place.
class QueryModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QueryModel)

public:
    // The most characters of a value a cell shows; the editor and the cell's editor take it whole.
    static constexpr qsizetype ShownLength = 1000;

    explicit QueryModel(ui::DataSource* source, QObject* parent = nullptr);

    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return m_columns; }
    void setEditable(bool editable) { m_editable = editable; }
    // Offered a changed text by its column's name before the list takes it; raises to refuse it.
    void setCellCheck(std::function<void(const QString& field, const QString& text)> check)
    {
        m_cellCheck = std::move(check);
    }

    db::Query* query() const;
    // The list's field shown in a grid column, or -1.
    int fieldOf(int column) const;
    // The model row of a row of the list (-1 for -1), and the list's row of a model row: -1 for a
    // row not read yet.
    int viewRow(int listRow) const;
    int listRow(int viewRow) const;
    // Has the list read the rows not read yet among model rows first..last, from whichever end of
    // them is nearer; true when it read any. Raises what reading raises.
    bool readRows(int first, int last);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Writes a cell's text into the current row; an unchanged text writes nothing, so that an
    // untouched new row can still be dropped. Raises what the list refuses; the row is then as it was.
    void applyText(const QModelIndex& index, const QString& text);

private:
    void bind();
    void indicatorMoved(int row);
    void cacheFields();
    void rowsAboutToBeFetched(int first, int last, bool fromEnd);
    void rowsFetched(int first, int last, bool fromEnd);
    void holeRowsAboutToBeFetched(int first, int last, bool fromEnd);
    void holeRowsFetched(int first, int last, bool fromEnd);
    // The model row where the empty rows in front of the tail begin.
    int unreadStart() const;
    // Sets the model's rows not read yet from what the list expects, after a reset.
    void countUnread();
    // Grows or shrinks the run of `count` empty rows at `start`, which stand for rows not read, to
    // `expected`; it grows only where `mayGrow`.
    void resizeEmptyRows(int start, int& count, int expected, bool mayGrow);
    void matchHole();
    // Brings the number of rows not read yet to what the list now expects.
    void matchUnread();
    int unreadShown() const;
    // An item view keeps an entry for every row of its model: a million empty rows would cost a grid
    // about 0.1 s and 8 MB as it opens. A list with more rows not read yet shows this many of them,
    // and its scroll bar grows as it is read.
    static constexpr int MaxUnreadShown = 100000;

    ui::DataSource* m_source;
    QPointer<db::Query> m_query;
    std::vector<GridColumn> m_columns;
    QList<QMetaObject::Connection> m_links;
    bool m_editable = false;
    std::function<void(const QString& field, const QString& text)> m_cellCheck;
    int m_indicatorRow = -1;
    std::vector<int> m_fieldOf; // the list's field behind each column
    bool m_resetting = false;
    int m_unreadAt = 0;           // the model row where the rows not read yet begin
    int m_unread = 0;             // how many of them the model shows
    bool m_insertingRead = false; // rows read are announced as inserted rows
    bool m_shrunkFromEnd = false; // the last rows read took empty rows' places from the end
    int m_holeAt = -1;            // the list's row the hole's empty rows are shown in front of
    int m_hole = 0;               // how many of them the model shows
    bool m_insertingHole = false;
    bool m_holeShrunkFromEnd = false;
};

} // namespace ui
