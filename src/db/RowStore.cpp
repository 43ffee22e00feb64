#include "db/RowStore.h"

#include <cstring>

namespace db {

namespace {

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
    m_blocks.clear();
    m_used = BlockSize;
}

char* RowStore::allocate(std::size_t size)
{
    if (size > BlockSize / 4) {
        // A large row gets a block of its own and leaves the current block open for small rows.
        auto block = std::make_unique_for_overwrite<char[]>(size);
        char* p = block.get();
        m_blocks.insert(m_blocks.end() - (m_blocks.empty() ? 0 : 1), std::move(block));
        return p;
    }
    if (m_used + size > BlockSize) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(BlockSize));
        m_used = 0;
    }
    char* p = m_blocks.back().get() + m_used;
    m_used += size;
    return p;
}

RowStore::Record RowStore::add(const char* const* values, const unsigned long* lengths)
{
    std::size_t size = 0;
    for (int i = 0; i < m_columns; ++i)
        size += values[i] ? numberSize(std::uint64_t(lengths[i]) + 1) + lengths[i] : 1;
    char* record = allocate(size);
    char* out = record;
    for (int i = 0; i < m_columns; ++i)
        out = writeNumber(out, values[i] ? std::uint64_t(lengths[i]) + 1 : 0);
    for (int i = 0; i < m_columns; ++i) {
        if (values[i] && lengths[i] > 0) {
            std::memcpy(out, values[i], lengths[i]);
            out += lengths[i];
        }
    }
    return record;
}

std::string_view RowStore::value(Record record, int columns, int column, bool* isNull)
{
    // The lengths come first, so the bytes begin behind the last of them.
    std::size_t offset = 0;
    std::uint64_t wanted = 0;
    const char* in = record;
    for (int i = 0; i < columns; ++i) {
        std::uint64_t n = 0;
        in = readNumber(in, n);
        if (i < column && n > 0)
            offset += std::size_t(n - 1);
        if (i == column)
            wanted = n;
    }
    const bool null = wanted == 0;
    if (isNull)
        *isNull = null;
    return null ? std::string_view() : std::string_view(in + offset, std::size_t(wanted - 1));
}

} // namespace db
