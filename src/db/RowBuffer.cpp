#include "db/RowBuffer.h"

#include "db/Connection.h"
#include "db/ConnectionLost.h"
#include "db/PageSql.h"
#include "db/PagedSource.h"
#include "db/ResultStream.h"
#include "db/StreamSource.h"
#include "db/StreamingList.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace db {

RowBuffer::RowBuffer(Owner& owner, StreamingList& list) : m_owner(owner), m_list(list) {}

RowBuffer::~RowBuffer() = default;

const std::vector<FieldDef>& RowBuffer::open(Connection& connection, const QString& sql, const QString& pagingKey,
                                             ServerCondition condition, int firstRows)
{
    // Rows of the previous statement are not wanted any more.
    dropUnfetched();
    std::unique_ptr<RowSource> source;
    // A failed start keeps the rows held so far, and the way to read the rest of them.
    if (const std::optional<PageSql> pages = PageSql::parse(sql, pagingKey))
        source = PagedSource::open(connection, *pages, pagingKey, std::move(condition), firstRows);
    // No key to continue pages by: the list is read as one stream.
    if (!source)
        source = std::make_unique<StreamSource>(connection, sql.toUtf8());
    // The statement has been answered: the new rows replace the old ones.
    m_store.reset(int(source->fields().size()));
    m_rows.clear();
    m_unfiltered.clear();
    m_source = std::move(source);
    m_connection = &connection;
    m_tail = 0;
    m_holeAt = -1;
    // Read by the caller's fetch at once; a stream keeps the connection until its last row.
    if (m_source->holdsConnection())
        connection.setStreaming(&m_list);
    return m_source->fields();
}

void RowBuffer::clear()
{
    dropUnfetched();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_unfiltered.clear();
    m_unfiltered.shrink_to_fit();
    m_store.reset(0);
    m_source.reset();
    m_tail = 0;
    m_holeAt = -1;
}

int RowBuffer::unreadEstimate() const
{
    if (!keyRanged())
        return 0;
    const qlonglong limit = std::numeric_limits<int>::max() - qlonglong(count());
    return int(std::clamp<qlonglong>(m_source->unreadEstimate(), 0, limit));
}

int RowBuffer::fetchFromEnd(int rows)
{
    if (!keyRanged() || !m_source->canReadFromEnd())
        return fetch(rows);
    return readRows([&](const RowSource::Take& take) { m_source->readFromEnd(std::max(rows, 1), take); }, Into::End);
}

void RowBuffer::fetchEnd()
{
    if (keyRanged() && m_source->canReadFromEnd()) {
        // The last rows are read once; what lies between comes as it is looked at.
        if (!m_source->endRead())
            fetchFromEnd(Rowset);
        return;
    }
    fetchAll();
}

int RowBuffer::readRows(const std::function<void(const RowSource::Take& take)>& read, Into into)
{
    std::vector<RowStore::Ref> batch;
    std::vector<RowStore::Ref> all; // while filtering: every row read
    const RowSource::Take take = [&](const ResultStream::Row& row) {
        const RowStore::Ref rec = m_store.append(row.values, row.lengths);
        if (m_filtered) {
            // With filtering on, a rowset counts the rows the list takes, not the rows read.
            all.push_back(rec);
            if (!m_owner.acceptRecord(m_store.record(rec)))
                return false;
        }
        batch.push_back(rec);
        return true;
    };
    // Whatever arrived is added and announced, also when reading breaks off.
    const auto announce = [&] {
        const int n = int(batch.size());
        releaseConnection();
        keepUnfiltered(std::move(all), into);
        addFetched(std::move(batch), into);
        return n;
    };
    try {
        read(take);
    } catch (const ConnectionLost& e) {
        announce();
        if (m_source->more())
            throw; // the rest comes with the next read
        // The server's words stay with the administrator's details.
        throw ConnectionLost(e.message() + QStringLiteral(" Seznam ponechal řádky přečtené předtím (%1); ostatní "
                                                          "přečte znovu „Obnovit“ (F5).")
                                               .arg(count()),
                             false, e.details(), e.code());
    } catch (...) {
        announce();
        throw;
    }
    return announce();
}

void RowBuffer::keepUnfiltered(std::vector<RowStore::Ref> rows, Into into)
{
    if (rows.empty())
        return;
    if (into != Into::HoleFront && into != Into::HoleEnd) {
        m_unfiltered.insert(m_unfiltered.end(), rows.begin(), rows.end());
        return;
    }
    // The hole's rows go where the hole is among every row read, too.
    if (into == Into::HoleEnd)
        std::reverse(rows.begin(), rows.end());
    m_unfiltered.insert(m_unfiltered.begin() + m_unfilteredHoleAt, rows.begin(), rows.end());
    if (into == Into::HoleFront)
        m_unfilteredHoleAt += int(rows.size());
}

void RowBuffer::releaseConnection()
{
    if ((!m_source || !m_source->holdsConnection()) && m_connection && m_connection->streaming() == &m_list)
        m_connection->setStreaming(nullptr);
}

void RowBuffer::addFetched(std::vector<RowStore::Ref> batch, Into into)
{
    // Rows from the server go in front of the tail, or where the hole is.
    const bool hole = into == Into::HoleFront || into == Into::HoleEnd;
    const bool fromEnd = into == Into::End || into == Into::HoleEnd;
    const int at = hole ? m_holeAt : head();
    const int n = int(batch.size());
    if (fromEnd)
        std::reverse(batch.begin(), batch.end());
    m_owner.rowsArriving(at, n, fromEnd, hole);
    m_rows.insert(m_rows.begin() + at, batch.begin(), batch.end());
    if (into == Into::End)
        m_tail += n;
    if (into == Into::HoleFront)
        m_holeAt += n;
    // Every row has been read: the tail's rows are simply the last ones.
    if (!more())
        m_tail = 0;
    if (!m_source->holeOpen())
        m_holeAt = -1;
    m_owner.rowsArrived(at, n, fromEnd, hole);
}

int RowBuffer::fetch(int rows)
{
    if (!more())
        return 0;
    return readRows([&](const RowSource::Take& take) { m_source->read(rows, take); });
}

void RowBuffer::fetchAll()
{
    if (m_holeAt >= 0)
        readRows([&](const RowSource::Take& take) { m_source->readHole(0, false, take); }, Into::HoleFront);
    if (!more())
        return;
    // A list read in pages reads the rest in one statement; a stream comes in large rowsets, each held
    // twice for a moment while it is added.
    if (m_source->keyField() >= 0)
        readRows([&](const RowSource::Take& take) { m_source->readAll(take); });
    while (more())
        fetch(Rowset * 64);
}

void RowBuffer::dropUnfetched()
{
    if (!m_source || !m_source->holdsConnection())
        return;
    m_source->drop();
    releaseConnection();
}

void RowBuffer::readMaxKey()
{
    // The largest key tells how many rows are left to read, as well as the keys can.
    if (keyRanged() && more())
        m_source->readMaxKey();
}

bool RowBuffer::readAround(qlonglong key)
{
    if (columnOrdered()) {
        // The server counts the rows up to the key's row; far ahead, the rows from that row on are read, and
        // those before it left unread in front of them.
        if (m_holeAt >= 0 || !more() || !rowPasses(key))
            return false;
        const qlonglong before = m_source->rowsUpTo(key);
        if (before <= NearKeys || !m_source->canOpenHole(key)) {
            fetch(int(std::min<qlonglong>(before + 1, std::numeric_limits<int>::max())));
            return true;
        }
        m_source->openHole(key);
        m_holeAt = head();
        m_unfilteredHoleAt = int(m_unfiltered.size());
        fetch(Rowset);
        return true;
    }
    if (!keyRanged())
        return false;
    if (m_source->inHole(key)) {
        if (!m_source->keyExists(key))
            return false;
        const bool backward = m_source->keysBefore(key, true) <= m_source->keysBefore(key, false);
        readRows([&](const RowSource::Take& take) { m_source->readHoleTo(key, backward, take); },
                 backward ? Into::HoleEnd : Into::HoleFront);
        return true;
    }
    if (!m_source->mayBring(key) || !m_source->keyExists(key))
        return false;
    if (m_source->keysBefore(key) <= NearKeys || !m_source->canOpenHole(key)) {
        readRows([&](const RowSource::Take& take) { m_source->readUpTo(key, take); });
        return true;
    }
    // The rows from the key on come in front of the tail, the keys between stay unread in front of them.
    m_source->openHole(key);
    m_holeAt = head();
    fetch(Rowset);
    return true;
}

bool RowBuffer::farFromRowsRead(qlonglong key)
{
    if (m_holeAt < 0 || !keyRanged())
        return false;
    const bool far = m_source->inHole(key)
                         ? std::min(m_source->keysBefore(key, true), m_source->keysBefore(key, false)) > NearKeys
                         : m_source->mayBring(key) && m_source->keysBefore(key) > NearKeys;
    // A key the table does not hold leaves the list as it is.
    return far && m_source->keyExists(key);
}

int RowBuffer::holeEstimate() const
{
    if (m_holeAt < 0)
        return 0;
    const qlonglong limit = std::numeric_limits<int>::max() - qlonglong(count());
    return int(std::clamp<qlonglong>(m_source->holeEstimate(), 0, limit));
}

int RowBuffer::fetchHole(int rows, bool backward)
{
    if (m_holeAt < 0)
        return 0;
    // A rowset at least: scrolling row by row through the hole runs a statement only now and then.
    return readRows([&](const RowSource::Take& take) { m_source->readHole(std::max(rows, Rowset), backward, take); },
                    backward ? Into::HoleEnd : Into::HoleFront);
}

bool RowBuffer::keyExists(qlonglong key)
{
    return m_source && m_source->keyExists(key);
}

bool RowBuffer::rowPasses(qlonglong key)
{
    return m_source->readRow(key, [this](const ResultStream::Row& row) {
        return m_owner.acceptRecord(m_store.add(row.values, row.lengths));
    });
}

void RowBuffer::inserted(qlonglong key)
{
    if (m_source)
        m_source->inserted(key);
}

void RowBuffer::insertNew(int position)
{
    // A row added behind the rows read from the front, while rows remain, belongs to the tail.
    const bool inTail = keyRanged() && more() && position >= head();
    m_rows.insert(m_rows.begin() + position, RowStore::NoRef);
    if (inTail)
        ++m_tail;
    if (position < m_holeAt)
        ++m_holeAt;
    if (m_filtered) {
        const auto at = position < count() - 1
                            ? std::find(m_unfiltered.begin(), m_unfiltered.end(), m_rows[std::size_t(position) + 1])
                            : m_unfiltered.end();
        if (m_holeAt >= 0 && at - m_unfiltered.begin() < m_unfilteredHoleAt)
            ++m_unfilteredHoleAt;
        m_unfiltered.insert(at, RowStore::NoRef);
    }
}

void RowBuffer::remove(int row)
{
    // A new row has no record: it is the null one among the unfiltered rows.
    const RowStore::Ref gone = m_rows[std::size_t(row)];
    const bool inTail = row >= head();
    m_rows.erase(m_rows.begin() + row);
    if (inTail)
        --m_tail;
    if (row < m_holeAt)
        --m_holeAt;
    if (m_filtered) {
        const auto at = std::find(m_unfiltered.begin(), m_unfiltered.end(), gone);
        if (m_holeAt >= 0 && at - m_unfiltered.begin() < m_unfilteredHoleAt)
            --m_unfilteredHoleAt;
        m_unfiltered.erase(at);
    }
}

void RowBuffer::replace(int row, RowStore::Record fresh)
{
    const RowStore::Ref old = m_rows[std::size_t(row)];
    m_rows[std::size_t(row)] = m_store.refOf(fresh);
    if (m_filtered)
        std::replace(m_unfiltered.begin(), m_unfiltered.end(), old, m_rows[std::size_t(row)]);
}

RowStore::Record RowBuffer::store(const char* const* values, const unsigned long* lengths)
{
    return m_store.add(values, lengths);
}

void RowBuffer::filterHeld()
{
    m_unfiltered = m_rows;
    std::vector<RowStore::Ref> rows;
    for (RowStore::Ref rec : m_unfiltered)
        if (m_owner.acceptRecord(m_store.record(rec)))
            rows.push_back(rec);
    m_rows = std::move(rows);
}

void RowBuffer::unfilterHeld()
{
    m_rows = std::move(m_unfiltered);
    m_unfiltered.clear();
}

} // namespace db
