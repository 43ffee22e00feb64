#include "ui/QueryModel.h"

#include "kb/DataSource.h"
#include "kb/Query.h"
#include "ui/Application.h"

namespace ui {

QueryModel::QueryModel(kb::DataSource* source, QObject* parent) : QAbstractTableModel(parent), m_source(source)
{
    connect(source, &kb::DataSource::dataSetChanged, this, &QueryModel::bind);
    bind();
}

kb::Query* QueryModel::query() const
{
    return m_query;
}

void QueryModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    cacheFields();
    endResetModel();
}

void QueryModel::cacheFields()
{
    // Painting asks for every visible cell, so the field behind each column is looked up by name
    // only when the columns or the list's fields change.
    m_fieldOf.clear();
    if (!m_query || !m_query->Active())
        return;
    if (m_columns.empty()) {
        for (int i = 0; i < m_query->FieldCount(); ++i)
            m_fieldOf.push_back(i);
        return;
    }
    for (const GridColumn& c : m_columns)
        m_fieldOf.push_back(m_query->fieldIndex(c.fieldName));
}

void QueryModel::bind()
{
    beginResetModel();
    for (const auto& c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_query = m_source->DataSet();
    m_indicatorRow = -1;
    if (kb::Query* q = m_query) {
        m_links << connect(q, &kb::Query::rowsAboutToBeReset, this, [this] {
            m_resetting = true;
            beginResetModel();
        });
        m_links << connect(q, &kb::Query::rowsReset, this, [this] {
            m_indicatorRow = m_query ? m_query->RecNo() : -1;
            cacheFields();
            m_resetting = false;
            endResetModel();
        });
        m_links << connect(q, &kb::Query::rowAboutToBeInserted, this,
                           [this](int row) { beginInsertRows({}, row, row); });
        m_links << connect(q, &kb::Query::rowInserted, this, [this] { endInsertRows(); });
        m_links << connect(q, &kb::Query::rowsAboutToBeFetched, this,
                           [this](int first, int last) { beginInsertRows({}, first, last); });
        m_links << connect(q, &kb::Query::rowsFetched, this, [this] { endInsertRows(); });
        m_links << connect(q, &kb::Query::rowAboutToBeRemoved, this, [this](int row) {
            beginRemoveRows({}, row, row);
            if (m_indicatorRow == row)
                m_indicatorRow = -1;
            else if (m_indicatorRow > row)
                --m_indicatorRow;
        });
        m_links << connect(q, &kb::Query::rowRemoved, this, [this] { endRemoveRows(); });
        m_links << connect(q, &kb::Query::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, row, row);
        });
        m_links << connect(q, &kb::Query::currentChanged, this, &QueryModel::indicatorMoved);
        m_links << connect(q, &kb::Query::stateChanged, this, [this] { indicatorMoved(m_query->RecNo()); });
        m_indicatorRow = q->RecNo();
    }
    cacheFields();
    endResetModel();
}

void QueryModel::indicatorMoved(int row)
{
    const int old = m_indicatorRow;
    m_indicatorRow = row;
    if (m_resetting)
        return; // the reset shows the whole list anew
    const int n = rowCount();
    if (old >= 0 && old < n)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < n)
        emit headerDataChanged(Qt::Vertical, row, row);
}

int QueryModel::fieldOf(int column) const
{
    return column >= 0 && std::size_t(column) < m_fieldOf.size() ? m_fieldOf[std::size_t(column)] : -1;
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_query ? 0 : m_query->fetchedCount();
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (!m_columns.empty())
        return int(m_columns.size());
    return m_query ? m_query->FieldCount() : 0;
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_query || index.row() >= m_query->fetchedCount())
        return {};
    const int field = fieldOf(index.column());
    if (field < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_query->text(index.row(), field);
    case Qt::TextAlignmentRole:
        return int((m_query->fieldDef(field).isNumeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role != Qt::DisplayRole || !m_query || section != m_query->RecNo())
            return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        switch (m_query->state()) {
        case kb::Query::State::Insert:
            return QStringLiteral("*");
        case kb::Query::State::Edit:
            return QStringLiteral("I");
        default:
            return QStringLiteral("\u25B6");
        }
    }
    const GridColumn* column =
        section >= 0 && std::size_t(section) < m_columns.size() ? &m_columns[std::size_t(section)] : nullptr;
    if (role == Qt::TextAlignmentRole)
        return int(column ? column->titleAlignment : (Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    if (column && !column->title.isEmpty())
        return column->title;
    const int field = fieldOf(section);
    if (field >= 0)
        return m_query->fieldDef(field).name;
    return column ? column->fieldName : QString();
}

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int field = fieldOf(index.column());
    if (m_editable && field >= 0 && !m_query->fieldDef(field).readOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const
{
    // A row just appended stays in view at the end, instead of being pushed down by the rows that a
    // view reads as soon as it shows the end of the list.
    return !parent.isValid() && m_query && m_query->canFetchMore() && !m_query->currentRowAppended();
}

void QueryModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_query)
        return;
    try {
        m_query->fetchMore();
    } catch (...) {
        Application::HandleException(std::current_exception());
    }
}

void QueryModel::applyText(const QModelIndex& index, const QString& text)
{
    if (!m_query || !index.isValid() || index.row() != m_query->RecNo())
        return;
    const int field = fieldOf(index.column());
    if (field < 0 || m_query->text(index.row(), field) == text)
        return;
    // A cell refuses what posting would refuse as soon as it is applied, not when the row is left.
    m_query->checkText(field, text);
    m_query->setCurrentText(field, text);
}

bool QueryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !m_query || index.row() != m_query->RecNo() || fieldOf(index.column()) < 0)
        return false;
    try {
        applyText(index, value.toString());
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace ui
