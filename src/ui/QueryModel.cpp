#include "ui/QueryModel.h"

#include "db/Query.h"
#include "ui/DataSource.h"
#include "ui/Handler.h"

#include <algorithm>

namespace ui {

QueryModel::QueryModel(ui::DataSource* source, QObject* parent) : QAbstractTableModel(parent), m_source(source)
{
    connect(source, &ui::DataSource::dataSetChanged, this, &QueryModel::bind);
    bind();
}

db::Query* QueryModel::query() const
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
    if (db::Query* q = m_query) {
        m_links << connect(q, &db::Query::rowsAboutToBeReset, this, [this] {
            m_resetting = true;
            beginResetModel();
        });
        m_links << connect(q, &db::Query::rowsReset, this, [this] {
            m_unreadAt = m_query ? m_query->fetchedCount() - m_query->tailCount() : 0;
            m_unread = unreadShown();
            m_shrunkFromEnd = false;
            m_indicatorRow = m_query ? viewRow(m_query->RecNo()) : -1;
            cacheFields();
            m_resetting = false;
            endResetModel();
        });
        // A row added or removed in front of the rows not read yet moves them.
        m_links << connect(q, &db::Query::rowAboutToBeInserted, this, [this](int row) {
            const int at = viewRow(row);
            beginInsertRows({}, at, at);
            if (row < m_unreadAt)
                ++m_unreadAt;
        });
        m_links << connect(q, &db::Query::rowInserted, this, [this] { endInsertRows(); });
        m_links << connect(q, &db::Query::rowsAboutToBeFetched, this, &QueryModel::rowsAboutToBeFetched);
        m_links << connect(q, &db::Query::rowsFetched, this, &QueryModel::rowsFetched);
        m_links << connect(q, &db::Query::unreadChanged, this, &QueryModel::matchUnread);
        m_links << connect(q, &db::Query::rowAboutToBeRemoved, this, [this](int row) {
            const int at = viewRow(row);
            beginRemoveRows({}, at, at);
            if (row < m_unreadAt)
                --m_unreadAt;
            if (m_indicatorRow == at)
                m_indicatorRow = -1;
            else if (m_indicatorRow > at)
                --m_indicatorRow;
        });
        m_links << connect(q, &db::Query::rowRemoved, this, [this] { endRemoveRows(); });
        m_links << connect(q, &db::Query::rowChanged, this, [this](int listRow) {
            const int row = viewRow(listRow);
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, row, row);
        });
        m_links << connect(q, &db::Query::currentChanged, this, &QueryModel::indicatorMoved);
        m_links << connect(q, &db::Query::stateChanged, this, [this] { indicatorMoved(m_query->RecNo()); });
    }
    m_unreadAt = m_query ? m_query->fetchedCount() - m_query->tailCount() : 0;
    m_unread = unreadShown();
    m_shrunkFromEnd = false;
    m_indicatorRow = m_query ? viewRow(m_query->RecNo()) : -1;
    cacheFields();
    endResetModel();
}

int QueryModel::unreadShown() const
{
    return m_query ? std::min(m_query->unreadEstimate(), MaxUnreadShown) : 0;
}

int QueryModel::viewRow(int listRow) const
{
    return listRow < m_unreadAt ? listRow : listRow + m_unread;
}

int QueryModel::listRow(int viewRow) const
{
    if (viewRow < m_unreadAt)
        return viewRow;
    return viewRow < m_unreadAt + m_unread ? -1 : viewRow - m_unread;
}

bool QueryModel::readRows(int first, int last)
{
    const int end = m_unreadAt + m_unread;
    first = std::max(first, m_unreadAt);
    last = std::min(last, end - 1);
    if (!m_query || first > last)
        return false;
    // One statement either way: from the front up to the last row wanted (a rowset at least), or
    // from the end back to the first, with some rows more for scrolling on.
    if (first - m_unreadAt <= end - 1 - last)
        m_query->fetchMore(last - m_unreadAt + 1);
    else
        m_query->fetchFromEnd(end - first + 100);
    return true;
}

void QueryModel::rowsAboutToBeFetched(int first, int last, bool fromEnd)
{
    Q_UNUSED(fromEnd);
    const int n = last - first + 1;
    m_insertingRead = n > m_unread;
    if (!m_insertingRead)
        return; // the rows read take the place of empty rows
    // More rows than expected: the empty rows go, and the rows read are inserted.
    if (m_unread > 0) {
        beginRemoveRows({}, m_unreadAt, m_unreadAt + m_unread - 1);
        m_unread = 0;
        endRemoveRows();
    }
    m_unreadAt = first;
    beginInsertRows({}, first, last);
}

void QueryModel::rowsFetched(int first, int last, bool fromEnd)
{
    const int n = last - first + 1;
    if (m_insertingRead) {
        m_insertingRead = false;
        m_shrunkFromEnd = false;
        m_unreadAt = fromEnd ? first : last + 1;
        endInsertRows();
        return;
    }
    m_unread -= n;
    m_shrunkFromEnd = fromEnd;
    const int from = fromEnd ? first + m_unread : first;
    m_unreadAt = fromEnd ? first : last + 1;
    emit dataChanged(index(from, 0), index(from + n - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, from, from + n - 1);
}

void QueryModel::matchUnread()
{
    // A reset counts the rows anew at its end.
    if (!m_query || m_resetting)
        return;
    const int expected = unreadShown();
    if (expected < m_unread) {
        beginRemoveRows({}, m_unreadAt + expected, m_unreadAt + m_unread - 1);
        m_unread = expected;
        endRemoveRows();
    } else if (expected > m_unread && !m_shrunkFromEnd) {
        // More rows are left than shown (MaxUnreadShown): the rows read from the front gave up empty
        // rows at the front, and as many come back behind them, below what a view shows. Rows read
        // from the end are not made up for: new empty rows would go in above a view showing the
        // end, push the rows read out of sight, and the view would read the next rows from the end
        // for them, and so on through the whole table. The scroll bar is then somewhat short.
        beginInsertRows({}, m_unreadAt + m_unread, m_unreadAt + expected - 1);
        m_unread = expected;
        endInsertRows();
    }
}

void QueryModel::indicatorMoved(int listRow)
{
    const int row = viewRow(listRow);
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
    return parent.isValid() || !m_query ? 0 : m_query->fetchedCount() + m_unread;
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
    if (!index.isValid() || !m_query)
        return {};
    const int row = listRow(index.row());
    const int field = fieldOf(index.column());
    if (row < 0 || row >= m_query->fetchedCount() || field < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_query->text(row, field);
    case Qt::TextAlignmentRole:
        return int((m_query->fieldDef(field).isNumeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role != Qt::DisplayRole || !m_query || m_query->RecNo() < 0 || section != viewRow(m_query->RecNo()))
            return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        switch (m_query->state()) {
        case db::Query::State::Insert:
            return QStringLiteral("*");
        case db::Query::State::Edit:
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
    if (m_editable && field >= 0 && listRow(index.row()) >= 0 && !m_query->fieldDef(field).readOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const
{
    // Rows not read yet that the model shows are read as a view shows them (readRows); and the
    // tail's last row is the last row, so a view showing it has no more to fetch.
    return !parent.isValid() && m_query && m_query->canFetchMore() && m_unread == 0 && m_query->tailCount() == 0;
}

void QueryModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    guarded([this] { m_query->fetchMore(); });
}

void QueryModel::applyText(const QModelIndex& index, const QString& text)
{
    if (!m_query || !index.isValid() || listRow(index.row()) != m_query->RecNo() || m_query->RecNo() < 0)
        return;
    const int field = fieldOf(index.column());
    if (field < 0 || m_query->text(m_query->RecNo(), field) == text)
        return;
    // A cell refuses what posting would refuse as soon as it is applied, not when the row is left.
    m_query->checkText(field, text);
    if (m_cellCheck)
        m_cellCheck(m_query->fieldDef(field).name, text);
    m_query->setCurrentText(field, text);
}

} // namespace ui
