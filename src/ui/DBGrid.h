#pragma once

#include "GridColumn.h"

#include <QFlags>
#include <QTableView>

#include <vector>

namespace kb {
class DataSource;
class Query;
} // namespace kb

namespace ui {

class QueryModel;

// A grid over the list that a data source names. Moving to another row settles the pending row;
// with editing on, cells are edited in place and Down on the last row appends a row.
class DBGrid final : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBGrid)

public:
    enum Option {
        dgEditing = 0x1,
        dgTitles = 0x2,
        dgIndicator = 0x4,
        dgColumnResize = 0x8,
        dgColLines = 0x10,
        dgRowLines = 0x20,
        dgTabs = 0x40,
        dgRowSelect = 0x80,
        dgAlwaysShowSelection = 0x100,
        dgConfirmDelete = 0x200,
        dgCancelOnExit = 0x400,
        dgTitleClick = 0x800,
        dgTitleHotTrack = 0x1000,
    };
    Q_DECLARE_FLAGS(Options, Option)
    static constexpr Options DefaultOptions{dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                                            dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit | dgTitleClick |
                                            dgTitleHotTrack};

    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(kb::DataSource* source);
    kb::DataSource* dataSource() const { return m_source; }
    kb::Query* query() const;
    QueryModel* queryModel() const { return m_model; }

    void setOptions(Options options);
    Options options() const { return m_options; }
    void setColumns(std::vector<GridColumn> columns);
    // A read-only grid changes nothing in its list, not even by Ctrl+Delete.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Applies the text of an open cell editor to the row (what a move or a post does first) and
    // closes the editor. When the list refuses the text, the editor stays open with it, the error is
    // kept on the list, and the result is false.
    bool applyOpenEditor();
    bool isEditing() const;

signals:
    void dblClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void followQuery();
    void focusMoved(QWidget* old, QWidget* now);
    void applyColumnWidths();
    void applyPalette();
    // Shows the error of a cell text the list refused, if any.
    void reportRefusal();

    kb::DataSource* m_source = nullptr;
    QueryModel* m_model = nullptr;
    Options m_options = DefaultOptions;
    bool m_syncing = false;
    bool m_readOnly = false;
};

} // namespace ui

Q_DECLARE_OPERATORS_FOR_FLAGS(ui::DBGrid::Options)
