#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace db {

// The statements that read a list in pages: each page a complete statement over the list's own,
// ordered by the key, or by an order column and then the key. Built from values alone, without a
// connection.
class PageSql final
{
public:
    // The page reading of a statement of the form "select ... from <table> [order by <column>]";
    // nothing for any other statement. `key` names the table's auto-increment key as the result
    // holds it.
    static std::optional<PageSql> parse(const QString& statement, const QString& key);

    const QString& table() const { return m_table; }
    // Ordered by the key alone, not by another column first.
    bool byKey() const { return m_orderColumn.isEmpty(); }

    // Ordered by a column: a row's place in the order, its sort bytes (as hex digits; none for a null) and key.
    struct Place
    {
        std::optional<QByteArray> weight;
        qlonglong key = 0;
    };
    // Where the page starts and stops, and which rows it leaves out.
    struct Page
    {
        QString condition;               // the server's filter; empty for none
        std::optional<qlonglong> after;  // ordered by the key: past the last key read from the front
        std::optional<qlonglong> before; // ... before the first key read from the end
        std::optional<qlonglong> upTo;   // ... up to this key
        bool backward = false;           // from the end
        std::optional<Place> from;       // ordered by a column: after this place
        bool fromIncluded = false;       // ... or at it
        std::optional<Place> until;      // ... before this place
        bool nowhere = false;            // a place it was to start or stop at was not found: no row
        qlonglong limit = 0;             // rows at most; 0 for no limit
    };
    QString page(const Page& page) const;
    // How many rows the page would read without its limit.
    QString count(const Page& page) const;

    // Ordered by a column: the place of the first of these rows that still exists, found once before a page
    // rather than for every row the page looks at.
    QString place(const std::vector<qlonglong>& keys) const;
    // The largest key.
    QString maxKey() const;
    // Whether a key is in the table, with the key as its one parameter.
    QString keyExists() const;
    // The row with this key, if it passes the condition.
    QString row(qlonglong key, const QString& condition) const;

private:
    PageSql() = default;
    QString where(const Page& page) const;

    QString m_select; // "select ... from <table>"
    QString m_table;
    QString m_key;         // quoted
    QString m_orderColumn; // as the statement names it; empty when ordered by the key
};

} // namespace db
