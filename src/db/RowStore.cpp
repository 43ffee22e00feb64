#include "db/RowStore.h"

#include "db/Error.h"

#include <algorithm>
#include <cstring>

namespace db {

namespace {

// Nibbles: 0 null, 1 + length for a length up to ShortMax, Repeat for a value held by an earlier record of the
// page, Long for a longer one.
constexpr std::uint8_t Null = 0;
constexpr std::uint8_t Repeat = 14;
constexpr std::uint8_t Long = 15;
constexpr std::uint64_t ShortMax = Repeat - 2;
// A shorter value is held as it is: its distance back would take about as many bytes.
constexpr unsigned long MinRepeated = 4;

std::size_t numberSize(std::uint64_t n)
{
    std::size_t size = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++size;
    }
    return size;
}

char* writeNumber(char* out, std::uint64_t n)
{
    while (n >= 0x80) {
        *out++ = char(std::uint8_t(n) | 0x80);
        n >>= 7;
    }
    *out++ = char(n);
    return out;
}

// The bytes a value of this length takes in its record: the value, and the number of a long one's length.
std::size_t heldSize(unsigned long length)
{
    return (length > ShortMax ? numberSize(length - ShortMax - 1) : 0) + length;
}

const char* readNumber(const char* in, std::uint64_t& n)
{
    n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = std::uint8_t(*in++);
        n |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return in;
    }
}

} // namespace

void RowStore::reset(int columns)
{
    m_columns = columns;
    m_pages.clear();
    m_pages.shrink_to_fit();
    m_current = 0;
    m_used = PageSize;
    m_recent.assign(std::size_t(columns) * RecentValues, Recent());
    m_recentNext.assign(std::size_t(columns), 0);
}

bool RowStore::fitsCurrentPage(std::size_t size) const
{
    // An offset must stay within the page, also for a record of no bytes.
    return m_current > 0 && m_used + size <= PageSize && m_used < PageSize;
}

RowStore::Ref RowStore::allocate(std::size_t size)
{
    if (size > LargeRecord) {
        // A large record gets a block of its own, numbered as the pages it spans, and leaves the current page open
        // for small records.
        const std::size_t spans = (size + PageSize - 1) / PageSize;
        if (m_pages.size() + spans > MaxPages)
            throw Error(QStringLiteral("Cannot hold more rows: the rows read take 4 GiB"));
        const std::size_t number = m_pages.size() + 1;
        m_pages.push_back({std::make_unique_for_overwrite<char[]>(size), size});
        m_pages.resize(m_pages.size() + spans - 1);
        return Ref(number << PageBits);
    }
    if (!fitsCurrentPage(size)) {
        if (m_pages.size() >= MaxPages)
            throw Error(QStringLiteral("Cannot hold more rows: the rows read take 4 GiB"));
        m_pages.push_back({std::make_unique_for_overwrite<char[]>(PageSize), PageSize});
        m_current = m_pages.size();
        m_used = 0;
        // Values are repeated only from records of the same page.
        std::fill(m_recent.begin(), m_recent.end(), Recent());
    }
    const Ref ref = Ref((m_current << PageBits) | m_used);
    m_used += size;
    return ref;
}

std::size_t RowStore::repeatOf(int column, const char* value, unsigned long length) const
{
    const Recent* recent = m_recent.data() + std::size_t(column) * RecentValues;
    for (std::size_t k = 0; k < RecentValues; ++k) {
        const Recent& r = recent[k];
        // The last byte first: it tells most values of the same length apart (numbers counting up).
        if (r.length == length && r.bytes && r.bytes[length - 1] == value[length - 1] &&
            std::memcmp(r.bytes, value, length - 1) == 0)
            return m_used - r.record;
    }
    return 0;
}

RowStore::Ref RowStore::append(const char* const* values, const unsigned long* lengths)
{
    const std::size_t nibbles = std::size_t(m_columns + 1) / 2;
    // What each column takes: its bytes, or the distance back to an earlier record of the page that holds the
    // same value (many rows share a few values, such as an animal's name).
    std::vector<std::size_t>& repeats = m_repeats;
    repeats.assign(std::size_t(m_columns), 0);
    std::size_t size = nibbles;
    for (int i = 0; i < m_columns; ++i)
        if (values[i])
            size += heldSize(lengths[i]);
    if (size <= LargeRecord && fitsCurrentPage(size)) {
        for (int i = 0; i < m_columns; ++i) {
            if (!values[i] || lengths[i] < MinRepeated)
                continue;
            const std::size_t distance = repeatOf(i, values[i], lengths[i]);
            const std::size_t held = heldSize(lengths[i]);
            if (distance && numberSize(distance) < held) {
                repeats[std::size_t(i)] = distance;
                size -= held - numberSize(distance);
            }
        }
    }
    const Ref ref = allocate(size);
    char* const out = const_cast<char*>(record(ref));
    std::memset(out, 0, nibbles);
    char* numbers = out + nibbles;
    for (int i = 0; i < m_columns; ++i) {
        std::uint8_t code = Null;
        if (repeats[std::size_t(i)]) {
            code = Repeat;
            numbers = writeNumber(numbers, repeats[std::size_t(i)]);
        } else if (values[i] && lengths[i] > ShortMax) {
            code = Long;
            numbers = writeNumber(numbers, lengths[i] - ShortMax - 1);
        } else if (values[i]) {
            code = std::uint8_t(lengths[i] + 1);
        }
        out[i / 2] = char(std::uint8_t(out[i / 2]) | (i % 2 ? code << 4 : code));
    }
    char* bytes = numbers;
    const bool inPage = size <= LargeRecord;
    for (int i = 0; i < m_columns; ++i) {
        if (!values[i] || repeats[std::size_t(i)])
            continue;
        if (inPage && lengths[i] >= MinRepeated) {
            // Held here, the value can be repeated by the records after this one.
            const std::size_t column = std::size_t(i);
            Recent& r = m_recent[column * RecentValues + m_recentNext[column]];
            r = {bytes, std::uint32_t(lengths[i]), std::uint32_t(ref & (PageSize - 1))};
            m_recentNext[column] = (m_recentNext[column] + 1) % RecentValues;
        }
        if (lengths[i] > 0) {
            std::memcpy(bytes, values[i], lengths[i]);
            bytes += lengths[i];
        }
    }
    return ref;
}

RowStore::Ref RowStore::refOf(Record record) const
{
    if (!record)
        return NoRef;
    // A row written back was most likely just stored.
    if (m_current > 0) {
        const char* start = m_pages[m_current - 1].data.get();
        if (record >= start && record < start + PageSize)
            return Ref((m_current << PageBits) | std::size_t(record - start));
    }
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        const char* start = m_pages[i].data.get();
        if (start && record >= start && record < start + m_pages[i].size)
            return Ref(((i + 1) << PageBits) | std::size_t(record - start));
    }
    return NoRef;
}

std::string_view RowStore::value(Record record, int columns, int column, bool* isNull)
{
    // The lengths come first, and the numbers of long and repeated values behind the nibbles in column order, so
    // the bytes begin behind the last of them.
    const auto* header = reinterpret_cast<const std::uint8_t*>(record);
    const char* in = record + (columns + 1) / 2;
    std::size_t offset = 0;
    std::uint64_t wanted = 0;
    std::uint8_t code = Null;
    for (int i = 0; i < columns; ++i) {
        const std::uint8_t c = (header[i / 2] >> (i % 2 * 4)) & 0x0F;
        std::uint64_t length = c - (c != Null);
        if (c >= Repeat) {
            std::uint64_t number = 0;
            in = readNumber(in, number);
            // A repeated value takes no bytes here; for it, `wanted` is the distance back.
            length = c == Long ? number + ShortMax + 1 : i == column ? number : 0;
        }
        if (i < column)
            offset += std::size_t(length);
        else if (i == column) {
            wanted = length;
            code = c;
        }
    }
    // A repeated value is held by an earlier record of the same page, which holds it itself.
    if (code == Repeat)
        return value(record - wanted, columns, column, isNull);
    const bool null = code == Null;
    if (isNull)
        *isNull = null;
    return null ? std::string_view() : std::string_view(in + offset, std::size_t(wanted));
}

} // namespace db
