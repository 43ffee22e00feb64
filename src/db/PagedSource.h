#pragma once

#include "db/PageSql.h"
#include "db/RowSource.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace db {

class Connection;

// A statement's rows read in pages, each a complete statement, ordered by the table's key, or by the
// statement's order column and then the key. The connection is never kept between calls, a row can be
// found by key without the rows before it, and the rows not read yet can be read from either end.
class PagedSource final : public RowSource
{
    Q_DISABLE_COPY_MOVE(PagedSource)

public:
    // The condition the server applies to every page, asked anew for each; empty for none.
    using Condition = std::function<QString()>;

    // Runs the first page of `firstRows` rows (0: all). Nothing when the result has no auto-increment
    // integer column named `key` to continue pages by.
    static std::unique_ptr<PagedSource> open(Connection& connection, const PageSql& sql, const QString& key,
                                             Condition condition, int firstRows);
    ~PagedSource() override;

    const std::vector<FieldDef>& fields() const override { return m_fields; }
    bool more() const override { return m_more; }
    void read(int rows, const Take& take) override;
    void readAll(const Take& take) override;
    bool holdsConnection() const override { return false; }
    void drop() override;

    int keyField() const override { return m_keyField; }
    bool keyOrdered() const override { return m_sql.byKey(); }
    bool anchoredOnRows() const override { return !m_sql.byKey(); }
    bool serverFiltered() const override { return m_serverFiltered; }
    bool canReadFromEnd() const override { return keyOrdered() && m_more && !m_page; }
    bool endRead() const override { return m_endKey.has_value(); }
    void readFromEnd(int rows, const Take& take) override;
    void readUpTo(qlonglong key, const Take& take) override;
    bool mayBring(qlonglong key) const override;
    qlonglong unreadEstimate() const override;
    void readMaxKey() override;
    bool keyExists(qlonglong key) override;
    bool readRow(qlonglong key, const Take& take) override;
    void inserted(qlonglong key) override;

    bool canOpenHole(qlonglong key) const override;
    void openHole(qlonglong key) override;
    bool holeOpen() const override { return m_holeBefore.has_value() || !m_holeUntil.empty(); }
    bool inHole(qlonglong key) const override;
    qlonglong holeEstimate() const override;
    void readHole(int rows, bool backward, const Take& take) override;
    void readHoleTo(qlonglong key, bool backward, const Take& take) override;
    qlonglong keysBefore(qlonglong key, bool backward) const override;
    qlonglong rowsUpTo(qlonglong key) override;

private:
    // Which of the ranges of keys not read yet a page reads, and from which of its ends.
    enum class Reading { Front, End, HoleFront, HoleEnd };

    PagedSource(Connection& connection, const PageSql& sql, Condition condition);

    // Runs a page; with `upTo` it ends at that key, with `from` it starts there.
    void runPage(qlonglong limit, std::optional<qlonglong> upTo = {}, Reading reading = Reading::Front,
                 std::optional<qlonglong> from = {});
    // Reads the page that runs to its end.
    void readPage(const Take& take);
    // Ordered by a column: the place of the first of these rows that still exists; none found makes the page
    // bring no row.
    std::optional<PageSql::Place> placeOf(const std::deque<qlonglong>& keys, PageSql::Page& page);
    // The hole has been read: no row is left unread between the rows before it and those after it.
    void fillHole();
    // The condition for the next statement; empty for none.
    QString condition() const { return m_condition ? m_condition() : QString(); }

    Connection& m_connection;
    PageSql m_sql;
    Condition m_condition;
    std::vector<FieldDef> m_fields;
    int m_keyField = -1;
    bool m_more = true;
    std::optional<qlonglong> m_lastKey;    // ordered by the key: the last key read from the front
    std::optional<qlonglong> m_endKey;     // ... the first key read from the end; pages stop before it
    std::optional<qlonglong> m_maxKey;     // ... the largest key when the list was opened
    std::optional<qlonglong> m_holeAfter;  // ... the hole: the keys after this one (none: from the first)
    std::optional<qlonglong> m_holeBefore; // ... and before this one; none while there is no hole
    std::deque<qlonglong> m_recent;        // ordered by a column: the keys last read, the newest first
    std::optional<qlonglong> m_from;       // ... the next page starts at this key, its row included
    std::deque<qlonglong> m_holeAfterKeys; // ... the hole: after the first of these rows that exists
    std::deque<qlonglong> m_holeUntil;     // ... and before the first of these; empty while there is no hole
    qlonglong m_holeRows = 0;              // ... how many rows it held when counted, less those read
    std::vector<qlonglong> m_ownKeys;      // rows the list inserted, which later pages would bring again
    bool m_serverFiltered = false;
    std::unique_ptr<ResultStream> m_page; // the page being read
    qlonglong m_limit = 0;                // ... its row limit (0: none)
    bool m_bounded = false;               // ... ends at a key, not at the end of the rows
    Reading m_reading = Reading::Front;   // ... which rows not read yet it reads
};

} // namespace db
