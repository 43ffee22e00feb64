#include "db/Query.h"

#include "db/Connection.h"
#include "db/ConnectionLost.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "db/Statement.h"
#include "db/UncertainInsert.h"
#include "db/UpdateConflict.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace db {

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
    m_testRecord = record;
    bool accept = true;
    try {
        m_onFilterRecord(*this, accept);
    } catch (...) {
        m_testRecord = nullptr;
        throw;
    }
    m_testRecord = nullptr;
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
        m_conflict.reset();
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

int Query::keyColumn() const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].autoIncrement)
            return int(i);
    return -1;
}

QByteArray Query::qualifiedTable() const
{
    const int key = keyColumn();
    if (key < 0 || m_fields[std::size_t(key)].table.isEmpty())
        throw Error(QStringLiteral("Cannot write the row: the list has no auto-increment key column of a table"));
    const FieldDef& k = m_fields[std::size_t(key)];
    return k.database.isEmpty() ? quoteIdentifier(k.table)
                                : quoteIdentifier(k.database) + '.' + quoteIdentifier(k.table);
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
    const auto i = std::size_t(column);
    m_pending.values[i] = null ? QString() : v;
    m_pending.isNull[i] = null ? 1 : 0;
    if (m_state == State::Insert) {
        m_pending.changed[i] = 1;
        m_modified = true;
    } else {
        // A column counts as changed only while it differs from the value read: writing back a value
        // the user merely retyped would undo what another user saved meanwhile.
        m_pending.changed[i] = m_codec.differs(record(m_current), column, null, v) ? 1 : 0;
        m_modified = std::find(m_pending.changed.begin(), m_pending.changed.end(), 1) != m_pending.changed.end();
    }
    emit rowChanged(m_current);
}

QByteArray Query::checkedValue(int column, const QString& value) const
{
    // Characters another program stored pass through; the user may add only what the code page holds.
    // A new row has no stored value, so everything in it is the user's.
    return m_codec.checked(column, value, storedText(column));
}

void Query::checkText(int column, const QString& value) const
{
    checkActive("modify a field");
    const FieldDef& def = m_fields.at(std::size_t(column));
    if (def.isNumeric || value.isNull())
        return; // setCurrentText checks numbers
    checkedValue(column, value);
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
    const std::size_t n = m_fields.size();
    m_pending.values.assign(n, QString());
    m_pending.isNull.assign(n, 1);
    m_pending.changed.assign(n, 0);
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
    const std::size_t n = m_fields.size();
    m_pending.values.resize(n);
    m_pending.isNull.resize(n);
    m_pending.changed.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        m_pending.isNull[i] = m_codec.isNull(record(m_current), int(i)) ? 1 : 0;
        m_pending.values[i] = m_pending.isNull[i] ? QString() : m_codec.text(record(m_current), int(i));
    }
    m_modified = false;
    setState(State::Edit);
}

RowStore::Record Query::storePending(const std::vector<QByteArray>& encoded)
{
    std::vector<std::optional<QByteArray>> values(m_fields.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!m_pending.isNull[i])
            values[i] = encoded[i];
    return storeRow(values);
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

    const int key = keyColumn();
    const QByteArray table = qualifiedTable();
    // Encode every value once, first: a text the code page cannot hold stops the write before anything
    // is sent, and the row is stored as it was sent.
    std::vector<QByteArray> encoded(m_fields.size());
    std::vector<QByteArray> columns;
    std::vector<std::optional<QByteArray>> params;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (int(i) == key)
            continue;
        const bool changed = m_pending.changed[i];
        if (!m_pending.isNull[i])
            encoded[i] =
                changed ? checkedValue(int(i), m_pending.values[i]) : m_codec.encode(int(i), m_pending.values[i]);
        if (!changed)
            continue;
        columns.push_back(quoteIdentifier(m_fields[i].originName));
        if (m_pending.isNull[i])
            params.emplace_back(std::nullopt);
        else
            params.emplace_back(encoded[i]);
    }

    if (m_state == State::Insert) {
        qlonglong id = 0;
        try {
            const FieldDef& k = m_fields[std::size_t(key)];
            id = m_pending.insert.run(*m_connection, {table, k.database, k.table}, quoteIdentifier(k.originName),
                                      columns, params, QStringLiteral("Cannot insert the row"));
        } catch (UncertainInsert& e) {
            e.setInsertAgain([self = QPointer<Query>(this)] {
                if (self && self->m_state == State::Insert)
                    self->m_pending.insert.forget();
            });
            throw;
        }
        const auto k = std::size_t(key);
        m_pending.values[k] = QString::number(id);
        m_pending.isNull[k] = 0;
        m_buffer.inserted(id);
    } else if (!columns.empty()) {
        const RowStore::Record read = record(m_current);
        const std::string_view id = RowStore::value(read, FieldCount(), key);
        const QByteArray idBytes(id.data(), qsizetype(id.size()));
        params.emplace_back(idBytes);
        // Each column written must still hold the value read: a colleague's change to it since then
        // makes the update match no row instead of being overwritten unseen.
        std::vector<QByteArray> checks;
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (int(i) == key || !m_pending.changed[i])
                continue;
            checks.push_back(stillHolds(int(i)));
            bool null = false;
            const std::string_view before = RowStore::value(read, FieldCount(), int(i), &null);
            if (null)
                params.emplace_back(std::nullopt);
            else
                params.emplace_back(QByteArray(before.data(), qsizetype(before.size())));
        }
        const QByteArray sql =
            Statement::update(table, columns, quoteIdentifier(m_fields[std::size_t(key)].originName), checks);
        const Statement::Result r =
            Statement::execute(*m_connection, sql, params, QStringLiteral("Cannot update the row"));
        if (r.affected == 0) {
            // Returns only when another user had saved the very values of this change: the row is
            // then written again against what is stored now.
            raiseNoMatch(idBytes);
            return;
        }
        if (r.affected != 1)
            throw Error(QStringLiteral("Update command affected %1 records instead of 1").arg(r.affected));
    }

    if (!m_pending.isNull[std::size_t(key)])
        encoded[std::size_t(key)] = m_codec.encode(key, m_pending.values[std::size_t(key)]);
    m_buffer.replace(m_current, storePending(encoded));
    m_modified = false;
    m_pending = {};
    m_conflict.reset();
    setState(State::Browse);
    emit rowChanged(m_current);
}

QByteArray Query::stillHolds(int column) const
{
    const FieldDef& def = m_fields[std::size_t(column)];
    const QByteArray name = quoteIdentifier(def.originName);
    // Null-safe. Text is compared in the connection's Unicode by code point with no padding, so that
    // case, accents and trailing blanks count; bytes and numbers compare exactly as they are.
    if (def.binary || def.isNumeric)
        return name + " <=> ?";
    return name + " <=> ? COLLATE utf8mb4_nopad_bin";
}

std::optional<std::vector<std::optional<QByteArray>>> Query::readRow(const QByteArray& key)
{
    const int keyIndex = keyColumn();
    const QByteArray table = qualifiedTable();
    const QByteArray& ownTable = m_fields[std::size_t(keyIndex)].table;
    // Columns of the table are read again; an expression keeps the value the list holds.
    QByteArray sql = "SELECT ";
    std::vector<int> read;
    for (int i = 0; i < FieldCount(); ++i) {
        const FieldDef& def = m_fields[std::size_t(i)];
        if (def.table != ownTable || def.originName.isEmpty())
            continue;
        sql += (read.empty() ? "" : ", ") + quoteIdentifier(def.originName);
        read.push_back(i);
    }
    sql += " FROM " + table + " WHERE " + quoteIdentifier(m_fields[std::size_t(keyIndex)].originName) + "=?";
    const Statement::Rows rows =
        Statement::rows(*m_connection, sql, {key}, QStringLiteral("Cannot read the row again"));
    if (rows.empty())
        return std::nullopt;
    std::vector<std::optional<QByteArray>> values(m_fields.size());
    const RowStore::Record held = m_current >= 0 ? record(m_current) : nullptr;
    for (int i = 0; i < FieldCount(); ++i) {
        bool null = true;
        if (held) {
            const std::string_view v = RowStore::value(held, FieldCount(), i, &null);
            if (!null)
                values[std::size_t(i)] = QByteArray(v.data(), qsizetype(v.size()));
        }
    }
    for (std::size_t j = 0; j < read.size(); ++j)
        values[std::size_t(read[j])] = rows.front()[j];
    return values;
}

RowStore::Record Query::storeRow(const std::vector<std::optional<QByteArray>>& values)
{
    std::vector<const char*> data(values.size());
    std::vector<unsigned long> lengths(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        data[i] = values[i]->constData();
        lengths[i] = static_cast<unsigned long>(values[i]->size());
    }
    return m_buffer.store(data.data(), lengths.data());
}

void Query::replaceCurrentRecord(RowStore::Record fresh)
{
    m_buffer.replace(m_current, fresh);
}

bool Query::sameValue(int column, std::string_view a, bool aNull, std::string_view b, bool bNull) const
{
    if (aNull || bNull)
        return aNull == bNull;
    // A number the list wrote is held as typed ("007"); the server sends it as it stores it.
    if (m_fields[std::size_t(column)].isInteger) {
        qlonglong x = 0;
        qlonglong y = 0;
        const auto [ea, ca] = std::from_chars(a.data(), a.data() + a.size(), x);
        const auto [eb, cb] = std::from_chars(b.data(), b.data() + b.size(), y);
        if (ca == std::errc() && cb == std::errc() && ea == a.data() + a.size() && eb == b.data() + b.size())
            return x == y;
    }
    return a == b;
}

void Query::raiseNoMatch(const QByteArray& key)
{
    const std::optional<std::vector<std::optional<QByteArray>>> now = readRow(key);
    if (!now)
        throw Error(QStringLiteral("Update command affected 0 records instead of 1"));
    const RowStore::Record read = record(m_current);
    Conflict conflict{m_current, read, nullptr, {}};
    QList<UpdateConflict::Column> columns;
    bool agreed = false; // another user saved what this change writes
    for (int i = 0; i < FieldCount(); ++i) {
        if (!m_pending.changed[std::size_t(i)])
            continue;
        bool readNull = false;
        const std::string_view before = RowStore::value(read, FieldCount(), i, &readNull);
        const std::optional<QByteArray>& theirs = (*now)[std::size_t(i)];
        const std::string_view after =
            theirs ? std::string_view(theirs->constData(), std::size_t(theirs->size())) : std::string_view();
        if (sameValue(i, before, readNull, after, !theirs))
            continue;
        const bool mineNull = m_pending.isNull[std::size_t(i)] != 0;
        const QByteArray mine = mineNull ? QByteArray() : m_codec.encode(i, m_pending.values[std::size_t(i)]);
        if (sameValue(i, std::string_view(mine.constData(), std::size_t(mine.size())), mineNull, after, !theirs)) {
            agreed = true;
            continue;
        }
        conflict.columns.push_back(i);
        UpdateConflict::Column c;
        c.index = i;
        c.name = m_fields[std::size_t(i)].name;
        if (!readNull)
            c.read = m_codec.decode(i, before);
        if (theirs)
            c.theirs = m_codec.decode(i, after);
        if (!m_pending.isNull[std::size_t(i)])
            c.mine = m_pending.values[std::size_t(i)];
        columns.append(c);
    }
    // Every column changed here still holds the value read, yet the row did not match: it was
    // changed and changed back in between, or the server compares a value otherwise.
    if (columns.isEmpty() && !agreed)
        throw Error(QStringLiteral("Update command affected 0 records instead of 1"));
    conflict.fresh = storeRow(*now);
    m_conflict = std::move(conflict);
    if (columns.isEmpty()) {
        // Nothing to ask: the row is read anew, and what still differs from it is written.
        overwriteConflict();
        return;
    }
    QStringList names;
    for (const UpdateConflict::Column& c : columns)
        names << c.name;
    UpdateConflict e(QStringLiteral("Another user changed %1 of this row since it was read; nothing was saved")
                         .arg(names.join(QStringLiteral(", "))),
                     m_codec.text(read, keyColumn()), std::move(columns));
    const QPointer<Query> self(this);
    e.setResolvers(
        [self] {
            if (self)
                self->overwriteConflict();
        },
        [self] {
            if (self)
                self->takeTheirs();
        });
    throw e;
}

void Query::adoptConflict(bool theirs)
{
    if (!m_conflict || m_state != State::Edit || m_conflict->row != m_current || record(m_current) != m_conflict->read)
        throw Error(QStringLiteral("The row is no longer the one that met another user's change"));
    const Conflict conflict = *std::exchange(m_conflict, std::nullopt);
    replaceCurrentRecord(conflict.fresh);
    const auto conflicting = [&](int i) {
        return std::find(conflict.columns.begin(), conflict.columns.end(), i) != conflict.columns.end();
    };
    for (int i = 0; i < FieldCount(); ++i) {
        const auto c = std::size_t(i);
        // Columns left alone here show what is stored now; the user's own values stay, unless taken over.
        if (!m_pending.changed[c] || (theirs && conflicting(i))) {
            m_pending.isNull[c] = m_codec.isNull(conflict.fresh, i) ? 1 : 0;
            m_pending.values[c] = m_pending.isNull[c] ? QString() : m_codec.text(conflict.fresh, i);
        }
        m_pending.changed[c] =
            i != keyColumn() && m_codec.differs(record(m_current), i, m_pending.isNull[c] != 0, m_pending.values[c])
                ? 1
                : 0;
    }
    m_modified = std::find(m_pending.changed.begin(), m_pending.changed.end(), 1) != m_pending.changed.end();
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
    const std::string_view id = RowStore::value(record(m_current), FieldCount(), keyColumn());
    const std::optional<std::vector<std::optional<QByteArray>>> now =
        readRow(QByteArray(id.data(), qsizetype(id.size())));
    if (!now) {
        removeRow(m_current, m_current);
        return false;
    }
    replaceCurrentRecord(storeRow(*now));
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
    m_conflict.reset();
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
    const int key = keyColumn();
    const QByteArray table = qualifiedTable();
    const std::string_view id = RowStore::value(record(m_current), FieldCount(), key);
    const QByteArray sql = Statement::remove(table, quoteIdentifier(m_fields[std::size_t(key)].originName));
    const QByteArray idBytes(id.data(), qsizetype(id.size()));
    Statement::Result r;
    try {
        r = Statement::execute(*m_connection, sql, {idBytes}, QStringLiteral("Cannot delete the row"));
    } catch (const ConnectionLost& e) {
        if (e.statementSent())
            m_unansweredDelete = idBytes;
        throw;
    }
    // A delete whose answer was lost may have run: the row gone now is the one it deleted.
    if (r.affected == 0 && !m_unansweredDelete.isEmpty() && m_unansweredDelete == idBytes)
        r.affected = 1;
    m_unansweredDelete.clear();
    if (r.affected != 1)
        throw Error(QStringLiteral("Delete command affected %1 records instead of 1").arg(r.affected));

    if (m_state == State::Edit) {
        m_pending = {};
        m_conflict.reset();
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
    m_applyingControls = true;
    try {
        m_beforeWrite();
    } catch (...) {
        m_applyingControls = false;
        throw;
    }
    m_applyingControls = false;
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
