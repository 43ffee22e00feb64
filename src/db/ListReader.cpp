#include "db/ListReader.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/SqlText.h"
#include "db/ValueCodec.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <string_view>

namespace db {

ListReader::ListReader(List& list, StreamingList& streaming, const QPointer<Connection>& connection, const SqlText& sql,
                       std::vector<FieldDef>& fields, const ValueCodec& codec)
    : m_list(list), m_connection(connection), m_sql(sql), m_fields(fields), m_codec(codec), m_buffer(*this, streaming)
{}

void ListReader::startReading(int firstRows)
{
    if (!m_connection)
        throw Error(QStringLiteral("The database connection is not active"));
    if (m_sql.isEmpty())
        throw Error(QStringLiteral("Cannot open the list: it has no statement"));
    m_fields = m_buffer.open(
        *m_connection, m_sql.text(), m_pagingKey,
        [this] { return m_buffer.filtered() && m_serverFilter ? m_serverFilter() : QString(); }, firstRows);
}

bool ListReader::acceptRecord(RowStore::Record record)
{
    if (!m_buffer.filtered() || !m_accepts)
        return true;
    const QScopedValueRollback testing(m_rowUnderTest, record);
    return m_accepts();
}

void ListReader::rowsArriving(int at, int count, bool fromEnd, bool hole)
{
    // A reset tells the whole change at its end.
    if (m_resetting || count == 0)
        return;
    m_list.rowsArriving(at, count, fromEnd, hole);
}

void ListReader::rowsArrived(int at, int count, bool fromEnd, bool hole)
{
    if (m_resetting)
        return;
    if (count > 0) {
        const bool shifted = m_current >= at;
        if (shifted)
            m_current += count;
        m_list.rowsArrived(at, count, fromEnd, hole);
        if (shifted)
            m_list.currentMoved();
    }
    // A list that had no row to show gets its first one as soon as one arrives.
    if (m_current < 0 && !m_buffer.empty() && m_list.browsing()) {
        m_current = 0;
        m_list.currentMoved();
    }
    m_list.unreadEstimateChanged();
}

void ListReader::resetRows(const std::function<void()>& change)
{
    m_list.rowsResetting();
    m_resetting = true;
    try {
        change();
    } catch (...) {
        m_resetting = false;
        m_list.rowsWereReset();
        m_list.currentMoved();
        throw;
    }
    m_resetting = false;
    m_list.rowsWereReset();
    m_list.currentMoved();
}

void ListReader::open()
{
    startReading();
    try {
        m_buffer.fetch(RowBuffer::Rowset);
        m_buffer.readMaxKey();
    } catch (...) {
        m_buffer.clear();
        m_fields.clear();
        throw;
    }
    m_current = m_buffer.empty() ? -1 : 0;
}

void ListReader::close()
{
    m_buffer.clear();
    m_fields.clear();
    m_current = -1;
}

bool ListReader::eof()
{
    if (m_current < 0)
        return true;
    // The tail's last row is the last row; rows still to read go in front of it.
    if (m_current + 1 >= m_buffer.count() && m_buffer.tail() == 0)
        m_buffer.fetch(RowBuffer::Rowset);
    return m_current + 1 >= m_buffer.count();
}

void ListReader::last()
{
    m_buffer.fetchEnd();
    move(m_buffer.count() - 1);
}

void ListReader::move(int row)
{
    while (row >= m_buffer.count() && m_buffer.more())
        m_buffer.fetch(RowBuffer::Rowset);
    if (m_buffer.empty())
        return;
    row = std::clamp(row, 0, m_buffer.count() - 1);
    if (row == m_current)
        return;
    const int pending = m_current;
    // Dropping an untouched new row (the current one) shifts the rows behind it.
    if (m_list.settleRow() && pending < row)
        --row;
    moveTo(row);
}

void ListReader::moveTo(int row)
{
    if (row == m_current)
        return;
    m_current = row;
    m_list.currentMoved();
}

void ListReader::next()
{
    // The row after the last one read from the front is the next one not read yet, not the tail's first
    // nor the first row behind the hole.
    if (m_current >= 0 && m_current + 1 == m_buffer.head() && m_buffer.tail() > 0 && m_buffer.more())
        m_buffer.fetch(RowBuffer::Rowset);
    if (m_current >= 0 && m_current + 1 == m_buffer.holeAt())
        m_buffer.fetchHole(RowBuffer::Rowset, false);
    if (m_current >= 0 && !eof())
        move(m_current + 1);
}

int ListReader::findRow(int column, const QString& wanted, qlonglong wantedNumber) const
{
    const bool integer = m_fields[std::size_t(column)].isInteger;
    const int columns = int(m_fields.size());
    for (int row = 0; row < m_buffer.count(); ++row) {
        // A new row has no record until it is posted, and nothing to find in it.
        if (!m_buffer.at(row))
            continue;
        bool null = false;
        const std::string_view raw = RowStore::value(m_buffer.at(row), columns, column, &null);
        if (null)
            continue;
        if (integer ? ValueCodec::number(raw) == wantedNumber : m_codec.decode(column, raw) == wanted)
            return row;
    }
    return -1;
}

int ListReader::nearestByKey(int column, qlonglong key)
{
    const int columns = int(m_fields.size());
    int before = -1;
    for (int row = 0;; ++row) {
        // The rows after the key may not be read yet.
        if (row == m_buffer.count() && (!m_buffer.more() || m_buffer.fetch(RowBuffer::Rowset) == 0))
            break;
        const RowStore::Record held = m_buffer.at(row);
        if (!held)
            continue;
        bool null = false;
        const std::optional<qlonglong> n = ValueCodec::number(RowStore::value(held, columns, column, &null));
        if (null || !n)
            continue;
        if (*n > key)
            return row;
        before = row;
    }
    return before;
}

bool ListReader::locate(int column, const QVariant& value)
{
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
    // Ordered by a column, the rows around the key's row; with a hole open already, every row.
    const bool aroundRow = !byKey && m_buffer.columnOrdered() && column == m_buffer.keyField();
    if (!byKey && !aroundRow)
        m_buffer.fetchAll();
    int row = findRow(column, wanted, wantedNumber);
    if (row < 0 && aroundRow) {
        if (!m_buffer.readAround(wantedNumber) && m_buffer.holeAt() >= 0)
            m_buffer.fetchAll();
        row = findRow(column, wanted, wantedNumber);
    } else if (row < 0 && byKey) {
        if (m_buffer.farFromRowsRead(wantedNumber)) {
            // The list holds one hole of rows not read: it starts afresh, its first rows and those around the key.
            m_list.settleRow();
            resetRows([&] {
                startReading();
                m_current = -1;
                try {
                    m_buffer.fetch(RowBuffer::Rowset);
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
    move(row);
    return true;
}

std::vector<qlonglong> ListReader::keysAfter(int row, int keyColumn) const
{
    std::vector<qlonglong> keys;
    if (row < 0 || keyColumn < 0 || !m_fields[std::size_t(keyColumn)].isInteger)
        return keys;
    const int columns = int(m_fields.size());
    for (int r = row + 1; r < m_buffer.head() && r != m_buffer.holeAt() && keys.size() < 16; ++r) {
        if (!m_buffer.at(r))
            continue;
        bool null = false;
        const std::string_view raw = RowStore::value(m_buffer.at(r), columns, keyColumn, &null);
        if (const std::optional<qlonglong> key = ValueCodec::number(raw); !null && key)
            keys.push_back(*key);
    }
    return keys;
}

int ListReader::readAroundRow(int keyColumn, qlonglong key)
{
    const QString wanted = QString::number(key);
    int row = findRow(keyColumn, wanted, key);
    if (row < 0 && m_buffer.readAround(key))
        row = findRow(keyColumn, wanted, key);
    return row;
}

void ListReader::refresh(int idColumn, const QString& id)
{
    const bool wasEmpty = m_buffer.empty();
    const int position = m_current;
    // Should the current row be gone from the table, the nearest row after it that is still there takes its place.
    const std::vector<qlonglong> following = m_buffer.columnOrdered() && idColumn == m_buffer.keyField()
                                                 ? keysAfter(position, idColumn)
                                                 : std::vector<qlonglong>();
    resetRows([&] {
        // A list read in pages reads its first page, and further only as far as the row that is to
        // be current; any other list reads every row.
        startReading();
        m_current = -1;
        try {
            if (m_buffer.keyField() >= 0) {
                m_buffer.fetch(RowBuffer::Rowset);
                m_buffer.readMaxKey();
            } else {
                m_buffer.fetchAll();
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
            // The row further on, if it is in the new list at all: the rows around it (a list ordered by its key
            // while not filtering, or by a column), else every row up to it.
            if (current < 0 && m_buffer.more() && numeric && idColumn == m_buffer.keyField()) {
                if (m_buffer.columnOrdered()) {
                    // Around the row's place in the order, not every row up to it.
                    current = readAroundRow(idColumn, key);
                    if (current < 0 && !m_buffer.keyExists(key))
                        for (auto k = following.begin(); current < 0 && k != following.end(); ++k)
                            current = readAroundRow(idColumn, *k);
                } else {
                    if (m_buffer.keyRanged())
                        m_buffer.readAround(key);
                    else if (m_buffer.rowPasses(key))
                        m_buffer.fetchAll();
                    current = findRow(idColumn, id, key);
                }
            }
        }
        // Gone from the table: in a list ordered by its key, the nearest row by key takes its place, not
        // the row at its old number, which deletions above it would move further down.
        if (current < 0 && !wasEmpty && idColumn >= 0 && idColumn == m_buffer.keyField() && !m_buffer.columnOrdered()) {
            bool numeric = false;
            const qlonglong key = id.toLongLong(&numeric);
            if (numeric)
                current = nearestByKey(idColumn, key);
        }
        if (current < 0 && !wasEmpty && position >= m_buffer.count() && m_buffer.more())
            m_buffer.fetch(position - m_buffer.count() + 1);
        if (current < 0 && !m_buffer.empty())
            current = wasEmpty ? 0 : std::min(position, m_buffer.count() - 1);
        m_current = current;
    });
}

void ListReader::setFiltered(bool filtered, bool open)
{
    if (filtered == m_buffer.filtered())
        return;
    if (open) {
        m_list.settleRow();
        // The tail stays behind every row, and the hole in front of its rows, only while nothing is filtered.
        if (m_buffer.tail() > 0 || m_buffer.holeAt() >= 0)
            m_buffer.fetchAll();
    }
    m_buffer.setFiltered(filtered);
    if (!open)
        return;
    resetRows([this, filtered] {
        if (filtered) {
            m_buffer.filterHeld();
        } else if (m_buffer.serverFiltered()) {
            // The server left out rows that did not pass: they are read now.
            startReading();
            m_buffer.fetch(RowBuffer::Rowset);
        } else {
            m_buffer.unfilterHeld();
        }
        m_current = m_buffer.empty() ? -1 : 0;
    });
    // Rows still to come may hold the first one that passes.
    if (m_buffer.empty())
        m_buffer.fetch(RowBuffer::Rowset);
}

} // namespace db
