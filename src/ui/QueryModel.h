#pragma once

#include "ui/GridColumn.h"

#include "kb/Query.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <vector>

namespace kb {
class DataSource;
} // namespace kb

namespace ui {

// A thin table model over the list that a data source names. Values are decoded only for the cells
// a view asks for, so a list of a million rows costs nothing here.
class QueryModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QueryModel)

public:
    explicit QueryModel(kb::DataSource* source, QObject* parent = nullptr);

    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return m_columns; }
    void setEditable(bool editable) { m_editable = editable; }

    kb::Query* query() const;
    // The list's field shown in a grid column, or -1.
    int fieldOf(int column) const;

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
    // applyText() for item views, which take a refusal as false.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void bind();
    void indicatorMoved(int row);
    void cacheFields();

    kb::DataSource* m_source;
    QPointer<kb::Query> m_query;
    std::vector<GridColumn> m_columns;
    QList<QMetaObject::Connection> m_links;
    bool m_editable = false;
    int m_indicatorRow = -1;
    std::vector<int> m_fieldOf; // the list's field behind each column
    bool m_resetting = false;
};

} // namespace ui
