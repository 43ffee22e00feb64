#include "db/RowStore.h"

#include <cstring>

namespace db {

void RowStore::reset(int columns)
{
    m_columns = columns;
    m_blocks.clear();
    m_used = BlockSize;
}

char* RowStore::allocate(std::size_t size)
{
    size = (size + 3) & ~std::size_t(3); // keep the length words aligned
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
    std::size_t size = sizeof(std::uint32_t) * std::size_t(m_columns);
    for (int i = 0; i < m_columns; ++i)
        if (values[i])
            size += lengths[i];
    char* record = allocate(size);
    auto* lens = reinterpret_cast<std::uint32_t*>(record);
    char* data = record + sizeof(std::uint32_t) * std::size_t(m_columns);
    for (int i = 0; i < m_columns; ++i) {
        if (!values[i]) {
            lens[i] = NullLength;
            continue;
        }
        lens[i] = std::uint32_t(lengths[i]);
        std::memcpy(data, values[i], lengths[i]);
        data += lengths[i];
    }
    return record;
}

std::string_view RowStore::value(Record record, int columns, int column, bool* isNull)
{
    const auto* lens = reinterpret_cast<const std::uint32_t*>(record);
    const char* data = record + sizeof(std::uint32_t) * std::size_t(columns);
    for (int i = 0; i < column; ++i)
        if (lens[i] != NullLength)
            data += lens[i];
    const bool null = lens[column] == NullLength;
    if (isNull)
        *isNull = null;
    return null ? std::string_view() : std::string_view(data, lens[column]);
}

} // namespace db
