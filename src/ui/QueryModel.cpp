#include "ui/QueryModel.h"

#include "db/Query.h"
#include "ui/DataSource.h"
#include "ui/Handler.h"
#include "ui/VisibleText.h"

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
            countUnread();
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
            if (row < m_holeAt)
                ++m_holeAt;
        });
        m_links << connect(q, &db::Query::rowInserted, this, [this] { endInsertRows(); });
        m_links << connect(q, &db::Query::rowsAboutToBeFetched, this, &QueryModel::rowsAboutToBeFetched);
        m_links << connect(q, &db::Query::rowsFetched, this, &QueryModel::rowsFetched);
        m_links << connect(q, &db::Query::holeRowsAboutToBeFetched, this, &QueryModel::holeRowsAboutToBeFetched);
        m_links << connect(q, &db::Query::holeRowsFetched, this, &QueryModel::holeRowsFetched);
        m_links << connect(q, &db::Query::unreadChanged, this, &QueryModel::matchUnread);
        m_links << connect(q, &db::Query::rowAboutToBeRemoved, this, [this](int row) {
            const int at = viewRow(row);
            beginRemoveRows({}, at, at);
            if (row < m_unreadAt)
                --m_unreadAt;
            if (row < m_holeAt)
                --m_holeAt;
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
    countUnread();
    m_indicatorRow = m_query ? viewRow(m_query->RecNo()) : -1;
    cacheFields();
    endResetModel();
}

void QueryModel::countUnread()
{
    m_unreadAt = m_query ? m_query->fetchedCount() - m_query->tailCount() : 0;
    m_unread = unreadShown();
    m_shrunkFromEnd = false;
    m_holeAt = m_query ? m_query->holeAt() : -1;
    m_hole = m_holeAt >= 0 ? std::min(m_query->holeEstimate(), MaxUnreadShown) : 0;
    m_holeShrunkFromEnd = false;
}

int QueryModel::unreadShown() const
{
    return m_query ? std::min(m_query->unreadEstimate(), MaxUnreadShown) : 0;
}

int QueryModel::viewRow(int listRow) const
{
    if (listRow < 0)
        return -1;
    // The hole comes first: it lies among the rows read from the front.
    int row = listRow;
    if (m_holeAt >= 0 && listRow >= m_holeAt)
        row += m_hole;
    if (listRow >= m_unreadAt)
        row += m_unread;
    return row;
}

int QueryModel::listRow(int viewRow) const
{
    int row = viewRow;
    if (m_holeAt >= 0 && row >= m_holeAt) {
        if (row < m_holeAt + m_hole)
            return -1;
        row -= m_hole;
    }
    if (row >= m_unreadAt) {
        if (row < m_unreadAt + m_unread)
            return -1;
        row -= m_unread;
    }
    return row;
}

int QueryModel::unreadStart() const
{
    return m_unreadAt + (m_holeAt >= 0 && m_unreadAt >= m_holeAt ? m_hole : 0);
}

bool QueryModel::readRows(int first, int last)
{
    if (!m_query)
        return false;
    bool read = false;
    // One statement either way: from the front up to the last row wanted (a rowset at least), or
    // from the end back to the first, with some rows more for scrolling on.
    if (m_hole > 0) {
        const int start = m_holeAt;
        const int end = start + m_hole;
        const int from = std::max(first, start);
        const int to = std::min(last, end - 1);
        if (from <= to) {
            if (from - start <= end - 1 - to)
                m_query->fetchHole(to - start + 1, false);
            else
                m_query->fetchHole(end - from + 100, true);
            read = true;
        }
    }
    const int start = unreadStart();
    const int end = start + m_unread;
    first = std::max(first, start);
    last = std::min(last, end - 1);
    if (first > last)
        return read;
    if (first - start <= end - 1 - last)
        m_query->fetchMore(last - start + 1);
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
        const int start = unreadStart();
        beginRemoveRows({}, start, start + m_unread - 1);
        m_unread = 0;
        endRemoveRows();
    }
    m_unreadAt = first;
    beginInsertRows({}, viewRow(first), viewRow(first) + n - 1);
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
    m_unreadAt = fromEnd ? first : last + 1;
    const int from = viewRow(first);
    emit dataChanged(index(from, 0), index(from + n - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, from, from + n - 1);
}

void QueryModel::holeRowsAboutToBeFetched(int first, int last, bool fromEnd)
{
    Q_UNUSED(fromEnd);
    const int n = last - first + 1;
    m_insertingHole = n > m_hole;
    if (!m_insertingHole)
        return;
    if (m_hole > 0) {
        beginRemoveRows({}, m_holeAt, m_holeAt + m_hole - 1);
        m_hole = 0;
        endRemoveRows();
    }
    beginInsertRows({}, first, last);
}

void QueryModel::holeRowsFetched(int first, int last, bool fromEnd)
{
    // The hole's rows go in front of the rows behind it, the rows not read in front of the tail among them.
    const int n = last - first + 1;
    m_unreadAt += n;
    m_holeAt = fromEnd ? first : last + 1;
    if (m_insertingHole) {
        m_insertingHole = false;
        m_holeShrunkFromEnd = false;
        endInsertRows();
        return;
    }
    m_hole -= n;
    m_holeShrunkFromEnd = fromEnd;
    const int from = viewRow(first);
    emit dataChanged(index(from, 0), index(from + n - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, from, from + n - 1);
}

void QueryModel::resizeEmptyRows(int start, int& count, int expected, bool mayGrow)
{
    if (expected < count) {
        beginRemoveRows({}, start + expected, start + count - 1);
        count = expected;
        endRemoveRows();
    } else if (expected > count && mayGrow) {
        beginInsertRows({}, start + count, start + expected - 1);
        count = expected;
        endInsertRows();
    }
}

void QueryModel::matchHole()
{
    const int at = m_query->holeAt();
    const int expected = at >= 0 ? std::min(m_query->holeEstimate(), MaxUnreadShown) : 0;
    if (m_hole == 0 && expected > 0) {
        // A jump left a hole in front of the rows it read.
        m_holeAt = at;
        m_holeShrunkFromEnd = false;
    }
    // As for the rows in front of the tail: rows read from the hole's end are not made up for.
    resizeEmptyRows(m_holeAt, m_hole, expected, !m_holeShrunkFromEnd);
    if (at < 0)
        m_holeAt = -1;
}

void QueryModel::matchUnread()
{
    // A reset counts the rows anew at its end.
    if (!m_query || m_resetting)
        return;
    matchHole();
    // More rows are left than shown (MaxUnreadShown): the rows read from the front gave up empty rows
    // at the front, and as many come back behind them, below what a view shows. Rows read from the end
    // are not made up for: new empty rows would go in above a view showing the end, push the rows read
    // out of sight, and the view would read the next rows from the end for them, and so on through the
    // whole table. The scroll bar is then somewhat short.
    resizeEmptyRows(unreadStart(), m_unread, unreadShown(), !m_shrunkFromEnd);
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
    return parent.isValid() || !m_query ? 0 : m_query->fetchedCount() + m_hole + m_unread;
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
        // A cell shows a line's start: a text of megabytes laid out whole would stall the view.
        return VisibleText::of(m_query->textPrefix(row, field, ShownLength));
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
