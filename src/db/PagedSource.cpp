#include "db/PagedSource.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace db {

namespace {

// The key of a row as the server sent it (decimal digits).
qlonglong parseKey(const char* data, unsigned long length)
{
    qlonglong key = 0;
    if (!data || std::from_chars(data, data + length, key).ptr != data + length || length == 0)
        throw Error(QStringLiteral("Cannot read the rows: a row has no valid key"));
    return key;
}

// A rowset: a page asks for at least this many rows.
constexpr int PageRows = 1000;
// Ordered by a column: the rows kept to find where a range of rows not read yet begins or ends.
constexpr std::size_t AnchorRows = 32;

} // namespace

PagedSource::PagedSource(Connection& connection, const PageSql& sql, Condition condition)
    : m_connection(connection), m_sql(sql), m_condition(std::move(condition))
{}

PagedSource::~PagedSource() = default;

std::unique_ptr<PagedSource> PagedSource::open(Connection& connection, const PageSql& sql, const QString& key,
                                               Condition condition, int firstRows)
{
    std::unique_ptr<PagedSource> source(new PagedSource(connection, sql, std::move(condition)));
    source->runPage(firstRows);
    source->m_fields = source->m_page->fields();
    for (std::size_t i = 0; i < source->m_fields.size(); ++i)
        if (source->m_fields[i].name.compare(key, Qt::CaseInsensitive) == 0)
            source->m_keyField = int(i);
    const int k = source->m_keyField;
    if (k < 0 || !source->m_fields[std::size_t(k)].autoIncrement || !source->m_fields[std::size_t(k)].isInteger)
        return nullptr;
    return source;
}

void PagedSource::runPage(qlonglong limit, std::optional<qlonglong> upTo, Reading reading,
                          std::optional<qlonglong> from)
{
    const bool hole = reading == Reading::HoleFront || reading == Reading::HoleEnd;
    PageSql::Page page;
    page.condition = condition();
    if (!page.condition.isEmpty())
        m_serverFiltered = true;
    page.after = hole ? m_holeAfter : m_lastKey;
    page.before = hole ? m_holeBefore : m_endKey;
    if (from)
        page.after = *from - 1;
    page.upTo = upTo;
    page.backward = reading == Reading::End || reading == Reading::HoleEnd;
    if (!m_sql.byKey()) {
        if (hole) {
            page.from = placeOf(m_holeAfterKeys, page);
            page.until = placeOf(m_holeUntil, page);
        } else if (m_from) {
            page.from = placeOf({*m_from}, page);
            page.fromIncluded = true;
        } else {
            page.from = placeOf(m_recent, page);
        }
    }
    page.limit = limit;
    m_page = std::make_unique<ResultStream>(m_connection, m_sql.page(page).toUtf8());
    m_limit = limit;
    m_bounded = upTo.has_value() || from.has_value();
    m_reading = reading;
}

void PagedSource::readPage(const Take& take)
{
    if (!m_page)
        return;
    const auto key = std::size_t(m_keyField);
    const bool byKey = m_sql.byKey();
    qlonglong served = 0;
    // Whatever arrived before a failure is the list's; the rest of the page comes with the next one.
    std::unique_ptr<ResultStream> page = std::move(m_page);
    ResultStream::Row row;
    while (page->next(row)) {
        ++served;
        const qlonglong k = parseKey(row.values[key], row.lengths[key]);
        if (byKey) {
            switch (m_reading) {
            case Reading::Front:
                m_lastKey = k;
                break;
            case Reading::End:
                m_endKey = k;
                break;
            case Reading::HoleFront:
                m_holeAfter = k;
                break;
            case Reading::HoleEnd:
                m_holeBefore = k;
                break;
            }
            if (std::find(m_ownKeys.begin(), m_ownKeys.end(), k) != m_ownKeys.end())
                continue;
        } else {
            // Each end of a range not read yet is kept as several rows, in case the nearest is deleted.
            const auto remember = [k](std::deque<qlonglong>& keys, bool nearest) {
                if (nearest)
                    keys.push_front(k);
                else if (keys.size() < AnchorRows && keys.back() != k)
                    keys.push_back(k);
                if (keys.size() > AnchorRows)
                    keys.pop_back();
            };
            switch (m_reading) {
            case Reading::Front:
                m_from.reset();
                remember(m_recent, true);
                // The first rows read after the hole are its end.
                if (!m_holeUntil.empty())
                    remember(m_holeUntil, false);
                break;
            case Reading::HoleFront:
                remember(m_holeAfterKeys, true);
                break;
            case Reading::HoleEnd:
                remember(m_holeUntil, true);
                break;
            case Reading::End:
                break;
            }
        }
        take(row);
    }
    page.reset();
    // A page that brought fewer rows than it asked for met the other end of the rows not read.
    const bool full = m_limit > 0 && served >= m_limit;
    if (m_reading == Reading::HoleFront || m_reading == Reading::HoleEnd) {
        if (!byKey) {
            // The hole ends once it gave as many rows as it held when counted: a row added to it since is
            // no more listed than one added among the rows read before.
            m_holeRows = std::max<qlonglong>(m_holeRows - served, 0);
            if (!m_bounded && (!full || m_holeRows == 0))
                fillHole();
        } else if ((!m_bounded && !full) || (m_holeAfter && *m_holeBefore - *m_holeAfter <= 1)) {
            fillHole();
        }
    } else if (!m_bounded && (m_reading == Reading::Front || !full)) {
        m_more = full;
    }
    // Every row has been read: none of them can come again.
    if (!m_more)
        m_ownKeys.clear();
}

void PagedSource::read(int rows, const Take& take)
{
    int taken = 0;
    const Take counting = [&](const ResultStream::Row& row) {
        const bool took = take(row);
        taken += took ? 1 : 0;
        return took;
    };
    readPage(counting);
    // Each page of a list the server filters and sorts costs the server a scan of the whole table:
    // after the first page, the rest comes in one.
    const bool rest = m_serverFiltered && !m_sql.byKey();
    while (m_more && taken < rows) {
        runPage(rest ? 0 : std::max(rows - taken, PageRows));
        readPage(counting);
    }
}

void PagedSource::readAll(const Take& take)
{
    // The rest in one statement.
    readPage(take);
    if (m_more) {
        runPage(0);
        readPage(take);
    }
}

void PagedSource::drop()
{
    m_page.reset();
}

void PagedSource::readFromEnd(int rows, const Take& take)
{
    if (!canReadFromEnd()) {
        read(rows, take);
        return;
    }
    runPage(std::max(rows, 1), {}, Reading::End);
    readPage(take);
}

void PagedSource::readUpTo(qlonglong key, const Take& take)
{
    readPage(take);
    if (m_more && (!m_lastKey || key > *m_lastKey)) {
        runPage(0, key);
        readPage(take);
    }
}

bool PagedSource::mayBring(qlonglong key) const
{
    return m_more && (!m_lastKey || key > *m_lastKey);
}

qlonglong PagedSource::unreadEstimate() const
{
    if (!keyOrdered() || !m_more || !m_lastKey || m_page)
        return 0;
    if (!m_endKey && !m_maxKey)
        return 0;
    const qlonglong end = m_endKey ? *m_endKey : *m_maxKey + 1;
    return std::max<qlonglong>(end - *m_lastKey - 1, 0);
}

void PagedSource::readMaxKey()
{
    ResultStream result(m_connection, m_sql.maxKey().toUtf8());
    ResultStream::Row row;
    if (result.next(row) && row.values[0])
        m_maxKey = parseKey(row.values[0], row.lengths[0]);
}

bool PagedSource::keyExists(qlonglong key)
{
    return Statement::returnsRows(m_connection, m_sql.keyExists().toUtf8(), {QByteArray::number(key)});
}

bool PagedSource::readRow(qlonglong key, const Take& take)
{
    ResultStream result(m_connection, m_sql.row(key, condition()).toUtf8());
    ResultStream::Row row;
    if (!result.next(row))
        return false;
    return take(row);
}

void PagedSource::inserted(qlonglong key)
{
    // The new row is in the table now, beyond every key read so far.
    if (m_more)
        m_ownKeys.push_back(key);
}

void PagedSource::fillHole()
{
    m_holeAfter.reset();
    m_holeBefore.reset();
    m_holeAfterKeys.clear();
    m_holeUntil.clear();
    m_holeRows = 0;
}

std::optional<PageSql::Place> PagedSource::placeOf(const std::deque<qlonglong>& keys, PageSql::Page& page)
{
    if (keys.empty())
        return std::nullopt;
    ResultStream result(m_connection, m_sql.place({keys.begin(), keys.end()}).toUtf8());
    ResultStream::Row row;
    if (!result.next(row)) {
        page.nowhere = true;
        return std::nullopt;
    }
    PageSql::Place place;
    place.key = parseKey(row.values[1], row.lengths[1]);
    if (row.values[0]) {
        const QByteArray hex(row.values[0], qsizetype(row.lengths[0]));
        if (!std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            throw Error(QStringLiteral("Cannot read the rows: a row's place in the order is not valid"));
        place.weight = hex;
    }
    return place;
}

qlonglong PagedSource::rowsUpTo(qlonglong key)
{
    PageSql::Page page;
    page.condition = condition();
    page.from = placeOf(m_recent, page);
    page.until = placeOf({key}, page);
    ResultStream result(m_connection, m_sql.count(page).toUtf8());
    ResultStream::Row row;
    m_holeRows = result.next(row) ? parseKey(row.values[0], row.lengths[0]) : 0;
    return m_holeRows;
}

bool PagedSource::canOpenHole(qlonglong key) const
{
    if (!keyOrdered())
        return m_more && !m_page && !holeOpen() && !m_recent.empty();
    return m_more && !m_page && !holeOpen() && m_lastKey && key > *m_lastKey + 1 && (!m_endKey || key < *m_endKey);
}

void PagedSource::openHole(qlonglong key)
{
    if (!keyOrdered()) {
        // The rows from the front go on at the row with the key; the rows between stay unread.
        m_holeAfterKeys = std::move(m_recent);
        m_recent.clear();
        m_holeUntil = {key};
        m_from = key;
        return;
    }
    m_holeAfter = m_lastKey;
    m_holeBefore = key;
    m_lastKey = key - 1;
}

bool PagedSource::inHole(qlonglong key) const
{
    return m_holeBefore && (!m_holeAfter || key > *m_holeAfter) && key < *m_holeBefore;
}

qlonglong PagedSource::holeEstimate() const
{
    if (!holeOpen())
        return 0;
    if (!keyOrdered())
        return std::max<qlonglong>(m_holeRows, 1);
    return std::max<qlonglong>(*m_holeBefore - (m_holeAfter ? *m_holeAfter : 0) - 1, 0);
}

void PagedSource::readHole(int rows, bool backward, const Take& take)
{
    if (!holeOpen())
        return;
    runPage(std::max(rows, 0), {}, backward ? Reading::HoleEnd : Reading::HoleFront);
    readPage(take);
}

void PagedSource::readHoleTo(qlonglong key, bool backward, const Take& take)
{
    if (!inHole(key))
        return;
    if (backward)
        runPage(0, {}, Reading::HoleEnd, key);
    else
        runPage(0, key, Reading::HoleFront);
    readPage(take);
    // Every key up to this one is read now, whether the table still held it or not.
    if (!holeOpen())
        return;
    (backward ? m_holeBefore : m_holeAfter) = key;
    if (*m_holeBefore - (m_holeAfter ? *m_holeAfter : 0) <= 1)
        fillHole();
}

qlonglong PagedSource::keysBefore(qlonglong key, bool backward) const
{
    if (inHole(key))
        return backward ? *m_holeBefore - key - 1 : key - (m_holeAfter ? *m_holeAfter : 0) - 1;
    return m_lastKey ? std::max<qlonglong>(key - *m_lastKey - 1, 0) : key;
}

} // namespace db
