#pragma once

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace db {

// Rows as the server sent them (UTF-8 texts, the bytes of binary columns), packed into large blocks: a row costs its
// bytes plus a byte or two a column, so a million-row list stays small. Texts are decoded only when read. A record:
// for each column its length plus one as a variable-length number (0 for null: seven bits a byte, the high bit set
// on every byte but the last), then the columns' bytes.
class RowStore final
{
    Q_DISABLE_COPY(RowStore)

public:
    using Record = const char*;

    explicit RowStore(int columns = 0) : m_columns(columns) {}
    RowStore(RowStore&&) noexcept = default;
    RowStore& operator=(RowStore&&) noexcept = default;

    void reset(int columns);

    // values[i] may be null for a null column.
    Record add(const char* const* values, const unsigned long* lengths);

    // Column `column` of a record of `columns` columns; `isNull` tells a null apart from an empty text.
    static std::string_view value(Record record, int columns, int column, bool* isNull = nullptr);

private:
    char* allocate(std::size_t size);

    static constexpr std::size_t BlockSize = std::size_t(1) << 20;
    int m_columns = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_used = BlockSize;
};

} // namespace db
