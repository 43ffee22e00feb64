#include "db/Query.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/UncertainInsert.h"
#include "db/UpdateConflict.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <charconv>
#include <functional>
#include <utility>

namespace db {

namespace {

// What the user may choose after an exception, which may outlive the list: it then does nothing.
template <typename Command> std::function<void()> whileAlive(Query* list, Command command)
{
    return [self = QPointer<Query>(list), command] {
        if (self)
            std::invoke(command, *self);
    };
}

} // namespace

Query::Query(Connection* connection, QObject* parent) : QObject(parent), m_connection(connection) {}

Query::~Query()
{
    dropUnfetched();
}

SqlText& Query::SQL()
{
    return m_sql;
}

void Query::checkActive(const char* operation) const
{
    if (m_state == State::Closed)
        throw Error(QStringLiteral("Cannot %1: the list is closed").arg(QLatin1String(operation)));
}

void Query::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

QString Query::storedText(int column) const
{
    if (m_current < 0 || !record(m_current))
        return {};
    return m_codec.text(record(m_current), column);
}

void Query::startReading(int firstRows)
{
    if (!m_connection)
        throw Error(QStringLiteral("The database connection is not active"));
    if (m_sql.isEmpty())
        throw Error(QStringLiteral("Cannot open the list: it has no statement"));
    m_fields = m_buffer.open(
        *m_connection, m_sql.text(), m_pagingKey,
        [this] { return m_buffer.filtered() && m_serverFilter ? m_serverFilter() : QString(); }, firstRows);
}

bool Query::acceptRecord(RowStore::Record record)
{
    if (!m_buffer.filtered() || !m_onFilterRecord)
        return true;
    const QScopedValueRollback testing(m_testRecord, record);
    bool accept = true;
    m_onFilterRecord(*this, accept);
    return accept;
}

void Query::rowsArriving(int at, int count, bool fromEnd, bool hole)
{
    // A reset tells the whole change at its end.
    if (m_resetting || count == 0)
        return;
    if (hole)
        emit holeRowsAboutToBeFetched(at, at + count - 1, fromEnd);
    else
        emit rowsAboutToBeFetched(at, at + count - 1, fromEnd);
}

void Query::rowsArrived(int at, int count, bool fromEnd, bool hole)
{
    if (m_resetting)
        return;
    if (count > 0) {
        const bool shifted = m_current >= at;
        if (shifted)
            m_current += count;
        if (m_rowBeforeInsert >= at)
            m_rowBeforeInsert += count;
        if (hole)
            emit holeRowsFetched(at, at + count - 1, fromEnd);
        else
            emit rowsFetched(at, at + count - 1, fromEnd);
        if (shifted)
            emit currentChanged(m_current);
    }
    // A list that had no row to show gets its first one as soon as one arrives.
    if (m_current < 0 && !m_buffer.empty() && m_state == State::Browse) {
        m_current = 0;
        emit currentChanged(m_current);
    }
    emit unreadChanged();
}

int Query::RecordCount()
{
    fetchAll();
    return fetchedCount();
}

bool Query::Eof()
{
    if (m_current < 0)
        return true;
    // The tail's last row is the last row; rows still to read go in front of it.
    if (m_current + 1 >= fetchedCount() && tailCount() == 0)
        fetchMore();
    return m_current + 1 >= fetchedCount();
}

void Query::Last()
{
    checkActive("move");
    fetchEnd();
    setRecNo(fetchedCount() - 1);
}

void Query::resetRows(const std::function<void()>& change)
{
    emit rowsAboutToBeReset();
    m_resetting = true;
    try {
        change();
    } catch (...) {
        m_resetting = false;
        emit rowsReset();
        emit currentChanged(m_current);
        throw;
    }
    m_resetting = false;
    emit rowsReset();
    emit currentChanged(m_current);
}

void Query::Open()
{
    if (Active())
        return;
    resetRows([this] {
        startReading();
        try {
            fetchMore();
            m_buffer.readMaxKey();
        } catch (...) {
            m_buffer.clear();
            m_fields.clear();
            throw;
        }
        m_current = m_buffer.empty() ? -1 : 0;
        m_modified = false;
        setState(State::Browse);
    });
}

void Query::Close()
{
    if (!Active())
        return;
    resetRows([this] {
        m_buffer.clear();
        m_fields.clear();
        m_current = -1;
        m_pending = {};
        m_writer.forgetConflict();
        m_modified = false;
        setState(State::Closed);
    });
}

int Query::fieldIndex(const QString& name) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Field Query::FieldByName(const QString& name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, index);
}

int Query::identityColumn() const
{
    const int key = keyColumn();
    return key >= 0 || m_pagingKey.isEmpty() ? key : fieldIndex(m_pagingKey);
}

QString Query::text(int row, int column) const
{
    if (row == pendingRow())
        return m_pending.values[std::size_t(column)];
    return m_codec.text(record(row), column);
}

bool Query::isNull(int row, int column) const
{
    if (row == pendingRow())
        return m_pending.isNull[std::size_t(column)] != 0;
    return m_codec.isNull(record(row), column);
}

QString Query::currentText(int column) const
{
    if (m_testRecord)
        return m_codec.text(m_testRecord, column);
    if (m_current < 0)
        return {};
    return text(m_current, column);
}

bool Query::currentIsNull(int column) const
{
    if (m_testRecord)
        return m_codec.isNull(m_testRecord, column);
    if (m_current < 0)
        return true;
    return isNull(m_current, column);
}

void Query::setCurrentText(int column, const QString& value)
{
    checkActive("modify a field");
    const FieldDef& def = m_fields.at(std::size_t(column));
    if (def.readOnly())
        throw Error(QStringLiteral("Field '%1' cannot be modified").arg(def.name));

    bool null = false;
    const QString v = m_codec.typed(column, value, null);
    if (m_state == State::Browse)
        enterEditState();
    m_pending.write(m_codec, m_state == State::Insert ? nullptr : record(m_current), column, v, null);
    m_modified = m_pending.anyChanged();
    emit rowChanged(m_current);
}

void Query::checkText(int column, const QString& value) const
{
    checkActive("modify a field");
    const FieldDef& def = m_fields.at(std::size_t(column));
    if (def.isNumeric || value.isNull())
        return; // setCurrentText checks numbers
    m_codec.checked(column, value, storedText(column));
}

void Query::startNewRow(int position)
{
    checkActive("add a row");
    const int pending = pendingRow();
    if (settleDroppingRow() && pending < position)
        --position;
    // A row appended goes behind every row of the list. A list read in pages by its key needs no
    // rows for that: it joins the tail, and rows read later go in front of it.
    if (position < 0 && !m_buffer.keyRanged())
        fetchAll();
    m_pending.startNew(FieldCount());
    m_modified = false;
    // Settling may have dropped a row, so the place is worked out only now.
    position = position < 0 ? fetchedCount() : std::clamp(position, 0, fetchedCount());
    m_rowBeforeInsert = m_current;
    // The new row has no stored record until it is posted; its values live in the pending row.
    emit rowAboutToBeInserted(position);
    m_buffer.insertNew(position);
    m_current = position;
    m_state = State::Insert;
    emit rowInserted(position);
    emit currentChanged(m_current);
    emit stateChanged(m_state);
}

void Query::Append()
{
    startNewRow(-1);
}

void Query::Insert()
{
    startNewRow(m_current);
}

void Query::Edit()
{
    checkActive("edit");
    // A cell still open takes its text to the row first, so that the caller sees the row as typed.
    applyControls();
    enterEditState();
}

void Query::enterEditState()
{
    checkActive("edit");
    if (m_state == State::Insert || m_state == State::Edit)
        return;
    if (m_buffer.empty()) {
        Insert();
        return;
    }
    m_pending.startEdit(m_codec, record(m_current), FieldCount());
    m_modified = false;
    setState(State::Edit);
}

void Query::Post()
{
    checkActive("post");
    applyControls();
    if (m_state != State::Insert && m_state != State::Edit)
        return;
    // Pages ordered by a column go on after the last row read, found by its value on the server:
    // that row and the rows before it must not move meanwhile.
    if (m_buffer.anchoredOnRows())
        fetchAll();

    bool written = false;
    try {
        written = m_writer.write(*m_connection, m_current, m_pending, m_state == State::Insert);
    } catch (UncertainInsert& e) {
        e.setInsertAgain(whileAlive(this, [](Query& list) {
            if (list.m_state == State::Insert)
                list.m_pending.insert.forget();
        }));
        throw;
    } catch (UpdateConflict& e) {
        e.setResolvers(whileAlive(this, &Query::overwriteConflict), whileAlive(this, &Query::takeTheirs));
        throw;
    }
    if (!written) {
        // Another user had saved the very values of this change: the row is written again against
        // what is stored now.
        overwriteConflict();
        return;
    }
    m_modified = false;
    m_pending = {};
    m_writer.forgetConflict();
    setState(State::Browse);
    emit rowChanged(m_current);
}

void Query::adoptConflict(bool theirs)
{
    m_writer.adoptConflict(m_state == State::Edit ? m_current : -1, m_pending, theirs);
    m_modified = m_pending.anyChanged();
    emit rowChanged(m_current);
}

void Query::overwriteConflict()
{
    adoptConflict(false);
    Post();
}

void Query::takeTheirs()
{
    adoptConflict(true);
}

bool Query::RefreshRecord()
{
    checkActive("refresh");
    // Text typed into a control and not yet taken makes the row pending, which keeps what it holds.
    applyControls();
    if (m_state != State::Browse || m_current < 0 || !record(m_current) || keyColumn() < 0)
        return true;
    const RowStore::Record now = m_writer.readAgain(*m_connection, record(m_current));
    if (!now) {
        removeRow(m_current, m_current);
        return false;
    }
    m_buffer.replace(m_current, now);
    emit rowChanged(m_current);
    return true;
}

void Query::Cancel()
{
    if (m_state != State::Insert && m_state != State::Edit)
        return;
    const int row = m_current;
    const bool inserting = m_state == State::Insert;
    m_pending = {};
    m_writer.forgetConflict();
    m_modified = false;
    m_state = State::Browse;
    if (inserting) {
        removeRow(row, m_rowBeforeInsert);
    } else {
        emit rowChanged(row);
    }
    emit stateChanged(m_state);
}

void Query::Delete()
{
    checkActive("delete");
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    if (m_buffer.empty())
        throw Error(QStringLiteral("Cannot delete: the list is empty"));
    if (m_buffer.anchoredOnRows())
        fetchAll();
    m_writer.remove(*m_connection, record(m_current));

    if (m_state == State::Edit) {
        m_pending = {};
        m_writer.forgetConflict();
        m_modified = false;
        setState(State::Browse);
    }
    removeRow(m_current, m_current);
}

void Query::removeRow(int row, int current)
{
    emit rowAboutToBeRemoved(row);
    m_buffer.remove(row);
    m_current = std::min(current, fetchedCount() - 1);
    if (m_current < 0 && fetchedCount() > 0)
        m_current = 0;
    emit rowRemoved(row);
    emit currentChanged(m_current);
}

void Query::applyControls()
{
    // Controls applying their text write to the row, which must not ask them again.
    if (m_applyingControls || !m_beforeWrite)
        return;
    const QScopedValueRollback applying(m_applyingControls, true);
    m_beforeWrite();
}

void Query::settle()
{
    settleDroppingRow();
}

bool Query::settleDroppingRow()
{
    if (m_state != State::Insert && m_state != State::Edit)
        return false;
    applyControls();
    if (m_modified) {
        Post();
        return false;
    }
    const bool dropsRow = m_state == State::Insert;
    Cancel();
    return dropsRow;
}

void Query::setRecNo(int row)
{
    checkActive("move");
    while (row >= fetchedCount() && canFetchMore())
        fetchMore();
    if (m_buffer.empty())
        return;
    row = std::clamp(row, 0, fetchedCount() - 1);
    if (row == m_current)
        return;
    const int pending = pendingRow();
    // Dropping an untouched new row shifts the rows behind it.
    if (settleDroppingRow() && pending < row)
        --row;
    moveTo(row);
}

void Query::moveTo(int row)
{
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(m_current);
}

void Query::Next()
{
    checkActive("move");
    // The row after the last one read from the front is the next one not read yet, not the tail's first
    // nor the first row behind the hole.
    if (m_current >= 0 && m_current + 1 == m_buffer.head() && m_buffer.tail() > 0 && canFetchMore())
        fetchMore();
    if (m_current >= 0 && m_current + 1 == m_buffer.holeAt())
        m_buffer.fetchHole(RowsetSize, false);
    if (m_current >= 0 && !Eof())
        setRecNo(m_current + 1);
}

int Query::findRow(int column, const QString& wanted, qlonglong wantedNumber) const
{
    const bool integer = m_fields[std::size_t(column)].isInteger;
    for (int row = 0; row < fetchedCount(); ++row) {
        if (row == pendingRow() && m_state == State::Insert)
            continue;
        bool null = false;
        const std::string_view raw = RowStore::value(record(row), FieldCount(), column, &null);
        if (null)
            continue;
        bool match = false;
        if (integer) {
            qlonglong number = 0;
            const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
            match = ec == std::errc() && end == raw.data() + raw.size() && number == wantedNumber;
        } else {
            match = m_codec.decode(column, raw) == wanted;
        }
        if (match)
            return row;
    }
    return -1;
}

bool Query::Locate(const QString& fieldName, const QVariant& value)
{
    checkActive("locate");
    const int column = FieldByName(fieldName).index();
    const FieldDef& def = m_fields[std::size_t(column)];
    const QString wanted = value.toString();
    qlonglong wantedNumber = 0;
    if (def.isInteger) {
        // The value is converted to the column's type first; text that is no number matches nothing.
        bool ok = false;
        wantedNumber = wanted.trimmed().toLongLong(&ok);
        if (!ok)
            return false;
    }
    // In a list read in pages by its key, the rows around the key wanted are enough; and a key that
    // is not in the table needs no rows at all.
    const bool byKey = m_buffer.keyRanged() && column == m_buffer.keyField();
    if (!byKey)
        fetchAll();
    int row = findRow(column, wanted, wantedNumber);
    if (row < 0 && byKey) {
        if (m_buffer.farFromRowsRead(wantedNumber)) {
            // The list holds one hole of rows not read: it starts afresh, its first rows and those around the key.
            settle();
            resetRows([&] {
                startReading();
                m_current = -1;
                try {
                    fetchMore();
                    m_buffer.readMaxKey();
                    m_buffer.readAround(wantedNumber);
                } catch (...) {
                    m_current = m_buffer.empty() ? -1 : 0;
                    throw;
                }
                m_current = m_buffer.empty() ? -1 : 0;
            });
        } else {
            m_buffer.readAround(wantedNumber);
        }
        row = findRow(column, wanted, wantedNumber);
    }
    if (row < 0)
        return false;
    setRecNo(row);
    return true;
}

bool Query::locateReading(const QString& fieldName, const QVariant& value)
{
    if (Locate(fieldName, value))
        return true;
    Refresh();
    return Locate(fieldName, value);
}

void Query::Refresh()
{
    checkActive("refresh");
    settle();
    const int idColumn = identityColumn();
    const bool wasEmpty = m_buffer.empty();
    const int position = m_current;
    const QString id = idColumn >= 0 && m_current >= 0 ? currentText(idColumn) : QString();

    resetRows([&] {
        // A list read in pages reads its first page, and further only as far as the row that is to
        // be current; any other list reads every row.
        startReading();
        m_current = -1;
        try {
            if (m_buffer.keyField() >= 0) {
                fetchMore();
                m_buffer.readMaxKey();
            } else {
                fetchAll();
            }
        } catch (...) {
            // The rows that did arrive stay listed, the first of them current.
            m_current = m_buffer.empty() ? -1 : 0;
            throw;
        }
        int current = -1;
        if (idColumn >= 0 && !wasEmpty && !m_buffer.empty()) {
            bool numeric = false;
            const qlonglong key = id.toLongLong(&numeric);
            current = findRow(idColumn, id, key);
            // The row further on, if it is in the new list at all: the rows around it, or while filtering, every
            // row up to it.
            if (current < 0 && canFetchMore() && numeric && idColumn == m_buffer.keyField()) {
                if (m_buffer.keyRanged())
                    m_buffer.readAround(key);
                else if (m_buffer.rowPasses(key))
                    fetchAll();
                current = findRow(idColumn, id, key);
            }
        }
        if (current < 0 && !wasEmpty && position >= fetchedCount() && canFetchMore())
            fetchMore(position - fetchedCount() + 1);
        if (current < 0 && !m_buffer.empty())
            current = wasEmpty ? 0 : std::min(position, fetchedCount() - 1);
        m_current = current;
    });
}

void Query::setFiltered(bool filtered)
{
    if (filtered == m_buffer.filtered())
        return;
    if (Active()) {
        settle();
        // The tail stays behind every row, and the hole in front of its rows, only while nothing is filtered.
        if (m_buffer.tail() > 0 || m_buffer.holeAt() >= 0)
            fetchAll();
    }
    m_buffer.setFiltered(filtered);
    if (!Active())
        return;
    resetRows([this, filtered] {
        if (filtered) {
            m_buffer.filterHeld();
        } else if (m_buffer.serverFiltered()) {
            // The server left out rows that did not pass: they are read now.
            startReading();
            fetchMore();
        } else {
            m_buffer.unfilterHeld();
        }
        m_current = m_buffer.empty() ? -1 : 0;
    });
    // Rows still to come may hold the first one that passes.
    if (m_buffer.empty())
        fetchMore();
}

} // namespace db
