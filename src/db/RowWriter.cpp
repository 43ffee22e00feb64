#include "db/RowWriter.h"

#include "db/Connection.h"
#include "db/ConnectionLost.h"
#include "db/DeleteConflict.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "db/RowBuffer.h"
#include "db/RowGone.h"
#include "db/Statement.h"
#include "db/UpdateConflict.h"
#include "db/ValueCodec.h"

#include <QStringList>

#include <algorithm>
#include <string_view>
#include <utility>

namespace db {

namespace {

QByteArray bytes(std::string_view value)
{
    return QByteArray(value.data(), qsizetype(value.size()));
}

std::string_view view(const QByteArray& value)
{
    return std::string_view(value.constData(), std::size_t(value.size()));
}

} // namespace

int RowWriter::keyColumn() const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].autoIncrement)
            return int(i);
    return -1;
}

QByteArray RowWriter::qualifiedTable() const
{
    const int key = keyColumn();
    if (key < 0 || m_fields[std::size_t(key)].table.isEmpty())
        throw Error(QStringLiteral("Cannot write the row: the list has no auto-increment key column of a table"));
    const FieldDef& k = m_fields[std::size_t(key)];
    return k.database.isEmpty() ? quoteIdentifier(k.table)
                                : quoteIdentifier(k.database) + '.' + quoteIdentifier(k.table);
}

QByteArray RowWriter::key(RowStore::Record held) const
{
    return bytes(RowStore::value(held, int(m_fields.size()), keyColumn()));
}

bool RowWriter::write(Connection& connection, int row, PendingRow& pending, bool inserting)
{
    const int key = keyColumn();
    const QByteArray table = qualifiedTable();
    // A new row has no record yet: nothing in it was stored before.
    const RowStore::Record read = m_buffer.at(row);
    // Encode every value once, first: a text the code page cannot hold stops the write before anything
    // is sent, and the row is stored as it was sent.
    std::vector<QByteArray> encoded(m_fields.size());
    std::vector<QByteArray> columns;
    Statement::Params params;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (int(i) == key)
            continue;
        const bool changed = pending.changed[i];
        if (!pending.isNull[i])
            encoded[i] = changed
                             ? m_codec.checked(int(i), pending.values[i], read ? m_codec.text(read, int(i)) : QString())
                             : m_codec.encode(int(i), pending.values[i]);
        if (!changed)
            continue;
        columns.push_back(quoteIdentifier(m_fields[i].originName));
        if (pending.isNull[i])
            params.emplace_back(std::nullopt);
        else
            params.emplace_back(encoded[i]);
    }

    if (inserting) {
        const FieldDef& k = m_fields[std::size_t(key)];
        const qlonglong id = pending.insert.run(connection, {table, k.database, k.table}, quoteIdentifier(k.originName),
                                                columns, params, QStringLiteral("Cannot insert the row"));
        const auto ki = std::size_t(key);
        pending.values[ki] = QString::number(id);
        pending.isNull[ki] = 0;
        m_buffer.inserted(id);
    } else if (!columns.empty() && !update(connection, row, pending, columns, std::move(params))) {
        return false;
    }

    const auto ki = std::size_t(key);
    if (!pending.isNull[ki])
        encoded[ki] = m_codec.encode(key, pending.values[ki]);
    Values values(m_fields.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!pending.isNull[i])
            values[i] = encoded[i];
    const RowStore::Record sent = storeRow(values);
    // The row shows what is stored: a new row's columns not sent hold the table's defaults, and an
    // edited row's columns left alone what other users saved since it was read. The write has happened
    // whatever reading it back meets: then the row shows what was sent over what was read.
    RowStore::Record stored = sent;
    if (inserting || !columns.empty()) {
        try {
            if (const RowStore::Record now = readAgain(connection, sent))
                stored = now;
        } catch (const Error&) {
        }
    }
    m_buffer.replace(row, stored);
    return true;
}

bool RowWriter::update(Connection& connection, int row, const PendingRow& pending,
                       const std::vector<QByteArray>& columns, Statement::Params params)
{
    const int key = keyColumn();
    const RowStore::Record read = m_buffer.at(row);
    params.emplace_back(this->key(read));
    // Each column written must still hold the value read: a colleague's change to it since then
    // makes the update match no row instead of being overwritten unseen.
    std::vector<QByteArray> checks;
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (int(i) != key && pending.changed[i])
            checkHolds(int(i), read, checks, params);
    const QByteArray sql =
        Statement::update(qualifiedTable(), columns, quoteIdentifier(m_fields[std::size_t(key)].originName), checks);
    const Statement::Result r = Statement::execute(connection, sql, params, QStringLiteral("Cannot update the row"));
    if (r.affected == 0) {
        // Returns only when another user had saved the very values of this change.
        raiseNoMatch(connection, row, pending);
        return false;
    }
    if (r.affected != 1)
        throw Error(QStringLiteral("Update command affected %1 records instead of 1").arg(r.affected));
    return true;
}

void RowWriter::checkHolds(int column, RowStore::Record read, std::vector<QByteArray>& checks,
                           Statement::Params& params) const
{
    const FieldDef& def = m_fields[std::size_t(column)];
    const QByteArray name = quoteIdentifier(def.originName);
    // Null-safe. Text is compared in the connection's Unicode by code point with no padding, so that
    // case, accents and trailing blanks count; bytes and numbers compare exactly as they are.
    checks.push_back(def.binary || def.isNumeric ? name + " <=> ?" : name + " <=> ? COLLATE utf8mb4_nopad_bin");
    bool null = false;
    const std::string_view before = RowStore::value(read, int(m_fields.size()), column, &null);
    params.push_back(null ? std::nullopt : std::optional<QByteArray>(bytes(before)));
}

bool RowWriter::ofTable(int column) const
{
    const FieldDef& def = m_fields[std::size_t(column)];
    return def.table == m_fields[std::size_t(keyColumn())].table && !def.originName.isEmpty();
}

bool RowWriter::checked(int column) const
{
    return ofTable(column) && !m_fields[std::size_t(column)].approximate;
}

RowWriter::Values RowWriter::valuesOf(RowStore::Record held) const
{
    const int count = int(m_fields.size());
    Values values(m_fields.size());
    for (int i = 0; i < count; ++i) {
        bool null = true;
        const std::string_view v = RowStore::value(held, count, i, &null);
        if (!null)
            values[std::size_t(i)] = bytes(v);
    }
    return values;
}

UpdateConflict::Column RowWriter::changedColumn(int column, std::string_view before, bool readNull,
                                                const std::optional<QByteArray>& theirs) const
{
    UpdateConflict::Column c;
    c.index = column;
    c.name = m_fields[std::size_t(column)].name;
    if (!readNull)
        c.read = m_codec.decode(column, before);
    if (theirs)
        c.theirs = m_codec.decode(column, view(*theirs));
    return c;
}

std::optional<RowWriter::Values> RowWriter::readRow(Connection& connection, RowStore::Record held)
{
    const int keyIndex = keyColumn();
    const QByteArray table = qualifiedTable();
    const int count = int(m_fields.size());
    // Columns of the table are read again; an expression keeps the value the list holds.
    QByteArray sql = "SELECT ";
    std::vector<int> read;
    for (int i = 0; i < count; ++i) {
        if (!ofTable(i))
            continue;
        sql += (read.empty() ? "" : ", ") + quoteIdentifier(m_fields[std::size_t(i)].originName);
        read.push_back(i);
    }
    sql += " FROM " + table + " WHERE " + quoteIdentifier(m_fields[std::size_t(keyIndex)].originName) + "=?";
    const Statement::Rows rows =
        Statement::rows(connection, sql, {key(held)}, QStringLiteral("Cannot read the row again"));
    if (rows.empty())
        return std::nullopt;
    Values values = valuesOf(held);
    for (std::size_t j = 0; j < read.size(); ++j)
        values[std::size_t(read[j])] = rows.front()[j];
    return values;
}

RowStore::Record RowWriter::storeRow(const Values& values)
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

RowStore::Record RowWriter::readAgain(Connection& connection, RowStore::Record held)
{
    const std::optional<Values> now = readRow(connection, held);
    return now ? storeRow(*now) : nullptr;
}

void RowWriter::raiseNoMatch(Connection& connection, int row, const PendingRow& pending)
{
    const RowStore::Record read = m_buffer.at(row);
    const std::optional<Values> now = readRow(connection, read);
    if (!now)
        throw RowGone(QStringLiteral("Položku %1 mezitím smazal jiný uživatel.").arg(m_codec.text(read, keyColumn())),
                      m_codec.text(read, keyColumn()));
    const int count = int(m_fields.size());
    Conflict conflict{row, read, nullptr, {}};
    QList<UpdateConflict::Column> columns;
    bool agreed = false; // another user saved what this change writes
    for (int i = 0; i < count; ++i) {
        const auto c = std::size_t(i);
        if (!pending.changed[c])
            continue;
        bool readNull = false;
        const std::string_view before = RowStore::value(read, count, i, &readNull);
        const std::optional<QByteArray>& theirs = (*now)[c];
        const std::string_view after = theirs ? view(*theirs) : std::string_view();
        if (m_codec.sameValue(i, before, readNull, after, !theirs))
            continue;
        const bool mineNull = pending.isNull[c] != 0;
        const QByteArray mine = mineNull ? QByteArray() : m_codec.encode(i, pending.values[c]);
        if (m_codec.sameValue(i, view(mine), mineNull, after, !theirs)) {
            agreed = true;
            continue;
        }
        conflict.columns.push_back(i);
        UpdateConflict::Column column = changedColumn(i, before, readNull, theirs);
        if (!pending.isNull[c])
            column.mine = pending.values[c];
        columns.append(column);
    }
    // Every column changed here still holds the value read, yet the row did not match: it was
    // changed and changed back in between, or the server compares a value otherwise.
    if (columns.isEmpty() && !agreed)
        throw Error(QStringLiteral("Update command affected 0 records instead of 1"));
    conflict.fresh = storeRow(*now);
    m_conflict = std::move(conflict);
    // Nothing to ask: the row is read anew, and what still differs from it is written.
    if (columns.isEmpty())
        return;
    QStringList names;
    for (const UpdateConflict::Column& c : columns)
        names << c.name;
    throw UpdateConflict(QStringLiteral("Another user changed %1 of this row since it was read; nothing was saved")
                             .arg(names.join(QStringLiteral(", "))),
                         m_codec.text(read, keyColumn()), std::move(columns));
}

void RowWriter::adoptConflict(int row, PendingRow& pending, bool theirs)
{
    if (!m_conflict || m_conflict->row != row || m_buffer.at(row) != m_conflict->read)
        throw Error(QStringLiteral("The row is no longer the one that met another user's change"));
    const Conflict conflict = *std::exchange(m_conflict, std::nullopt);
    m_buffer.replace(row, conflict.fresh);
    const auto conflicting = [&](int i) {
        return std::find(conflict.columns.begin(), conflict.columns.end(), i) != conflict.columns.end();
    };
    const int key = keyColumn();
    for (int i = 0; i < int(m_fields.size()); ++i) {
        const auto c = std::size_t(i);
        // Columns left alone here show what is stored now; the user's own values stay, unless taken over.
        if (!pending.changed[c] || (theirs && conflicting(i)))
            pending.take(m_codec, conflict.fresh, i);
        pending.changed[c] =
            i != key && m_codec.differs(conflict.fresh, i, pending.isNull[c] != 0, pending.values[c]) ? 1 : 0;
    }
}

void RowWriter::restate(int row, int column, const std::optional<QString>& value)
{
    const RowStore::Record held = m_buffer.at(row);
    if (!held)
        throw Error(QStringLiteral("A new row has no values read"));
    Values values = valuesOf(held);
    values[std::size_t(column)] = value ? std::optional<QByteArray>(m_codec.encode(column, *value)) : std::nullopt;
    m_conflict.reset();
    m_buffer.replace(row, storeRow(values));
}

void RowWriter::remove(Connection& connection, int row)
{
    const int key = keyColumn();
    const QByteArray table = qualifiedTable();
    const RowStore::Record read = m_buffer.at(row);
    const QByteArray id = this->key(read);
    const QString shownKey = m_codec.text(read, key);
    const int count = int(m_fields.size());
    // The row goes only as it was read: a colleague's change since then is shown before anything is
    // deleted. Columns that are no column of the table are no part of the row.
    std::vector<QByteArray> checks;
    Statement::Params params{id};
    for (int i = 0; i < count; ++i)
        if (i != key && checked(i))
            checkHolds(i, read, checks, params);
    Statement::Result r;
    try {
        r = Statement::execute(connection,
                               Statement::remove(table, quoteIdentifier(m_fields[std::size_t(key)].originName), checks),
                               params, QStringLiteral("Cannot delete the row"));
    } catch (const ConnectionLost& e) {
        if (e.statementSent())
            m_unansweredDelete = id;
        throw;
    }
    const bool unanswered = !m_unansweredDelete.isEmpty() && m_unansweredDelete == id;
    m_unansweredDelete.clear();
    if (r.affected == 1)
        return;
    if (r.affected != 0)
        throw Error(QStringLiteral("Delete command affected %1 records instead of 1").arg(r.affected));
    const std::optional<Values> now = readRow(connection, read);
    if (!now) {
        // A delete whose answer was lost may have run: the row gone now is the one it deleted.
        if (unanswered)
            return;
        throw RowGone(QStringLiteral("Položku %1 už mezitím smazal jiný uživatel.").arg(shownKey), shownKey);
    }
    QList<UpdateConflict::Column> columns;
    Conflict conflict{row, read, nullptr, {}};
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const auto c = std::size_t(i);
        if (i == key)
            continue;
        bool readNull = false;
        const std::string_view before = RowStore::value(read, count, i, &readNull);
        const std::optional<QByteArray>& theirs = (*now)[c];
        const std::string_view after = theirs ? view(*theirs) : std::string_view();
        if (m_codec.sameValue(i, before, readNull, after, !theirs))
            continue;
        columns.append(changedColumn(i, before, readNull, theirs));
        conflict.columns.push_back(i);
        names << columns.back().name;
    }
    // Every column still holds the value read, yet the row did not match.
    if (columns.isEmpty())
        throw Error(QStringLiteral("Delete command affected 0 records instead of 1"));
    conflict.fresh = storeRow(*now);
    m_conflict = std::move(conflict);
    throw DeleteConflict(QStringLiteral("Položku %1 mezitím změnil jiný uživatel (%2); nic nebylo smazáno.")
                             .arg(shownKey, names.join(QStringLiteral(", "))),
                         shownKey, std::move(columns));
}

void RowWriter::adoptFresh(int row)
{
    if (!m_conflict || m_conflict->row != row || m_buffer.at(row) != m_conflict->read)
        throw Error(QStringLiteral("The row is no longer the one that met another user's change"));
    m_buffer.replace(row, std::exchange(m_conflict, std::nullopt)->fresh);
}

} // namespace db
