#pragma once

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace db {

// Rows as the server sent them (UTF-8 texts, the bytes of binary columns), packed into pages of 64 KiB: a row costs
// its bytes plus half a byte a column, and a list refers to it by four bytes (a Ref), so a million-row list stays
// small. A value of four bytes or more that an earlier record of the same page holds as well (the name of an animal
// many rows share) costs a byte or two. Texts are decoded only when read. A record: a nibble a column (0 for null, 1
// to 13 for a length of 0 to 12, 14 for a repeated value, 15 for a longer one), then a variable-length number (seven
// bits a byte, the high bit set on every byte but the last) for each repeated value, the distance back to the record
// holding it, and for each longer one, its length less 13, in column order; then the bytes of the values held.
class RowStore final
{
    Q_DISABLE_COPY(RowStore)

public:
    using Record = const char*;
    // A record's place: its page's number (from 1) in the high 16 bits, its offset within the page in the low ones.
    using Ref = std::uint32_t;
    static constexpr Ref NoRef = 0;

    explicit RowStore(int columns = 0) { reset(columns); }
    RowStore(RowStore&&) noexcept = default;
    RowStore& operator=(RowStore&&) noexcept = default;

    void reset(int columns);

    // values[i] may be null for a null column. Raises when the store is full (4 GiB).
    Ref append(const char* const* values, const unsigned long* lengths);
    Record add(const char* const* values, const unsigned long* lengths) { return record(append(values, lengths)); }

    // Null for NoRef.
    Record record(Ref ref) const
    {
        return ref == NoRef ? nullptr : m_pages[(ref >> PageBits) - 1].data.get() + (ref & (PageSize - 1));
    }
    // The place of a record this store holds; NoRef for null. Looks through the pages: for the rare record that
    // comes back as a pointer, not for every row.
    Ref refOf(Record record) const;

    // How many page numbers the records take (a large record takes those it spans).
    std::size_t pages() const { return m_pages.size(); }

    // Column `column` of a record of `columns` columns; `isNull` tells a null apart from an empty text.
    static std::string_view value(Record record, int columns, int column, bool* isNull = nullptr);

private:
    bool fitsCurrentPage(std::size_t size) const;
    Ref allocate(std::size_t size);
    // How far back in the current page a record holds this value of the column itself; 0 for none.
    std::size_t repeatOf(int column, const char* value, unsigned long length) const;

    static constexpr int PageBits = 16;
    static constexpr std::size_t PageSize = std::size_t(1) << PageBits;
    static constexpr std::size_t MaxPages = (std::size_t(1) << (32 - PageBits)) - 1;
    // A record larger than this gets pages of its own, so that it leaves little of a page unused.
    static constexpr std::size_t LargeRecord = PageSize / 8;
    // The values of a column that the next records of the page may repeat.
    static constexpr std::size_t RecentValues = 8;

    // A value held in the current page.
    struct Recent
    {
        const char* bytes = nullptr;
        std::uint32_t length = 0;
        std::uint32_t record = 0; // the record's offset in the page
    };

    struct Page
    {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };

    int m_columns = 0;
    // By page number less one; a large record's block takes as many numbers as it spans, the first holding it.
    std::vector<Page> m_pages;
    std::size_t m_current = 0; // the page small records go into, plus one (0: none yet)
    std::size_t m_used = PageSize;
    std::vector<Recent> m_recent;          // RecentValues a column, the oldest replaced first
    std::vector<std::size_t> m_recentNext; // by column: the one replaced next
    std::vector<std::size_t> m_repeats;    // while adding a record: by column, the distance back to its value
};

} // namespace db
