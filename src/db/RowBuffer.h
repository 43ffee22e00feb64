#pragma once

#include "db/FieldDef.h"
#include "db/RowSource.h"
#include "db/RowStore.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace db {

class Connection;
class StreamingList;

// The rows a list holds, in order, and the reading of more of them through a row source: one stream, or
// pages by the table's key. Rows arrive in front of a tail (rows read from the end, and rows the list
// appended itself); while filtering is on, only the rows the list accepts are held, and every row read
// is kept aside for when filtering ends.
class RowBuffer final
{
    Q_DISABLE_COPY_MOVE(RowBuffer)

public:
    // The list the rows are held for: asked of each row while filtering is on, and told before and
    // after rows arrive, also when none did.
    class Owner
    {
    public:
        virtual bool acceptRecord(RowStore::Record record) = 0;
        // `hole`: the rows fill the hole, from its end when `fromEnd`.
        virtual void rowsArriving(int at, int count, bool fromEnd, bool hole) = 0;
        virtual void rowsArrived(int at, int count, bool fromEnd, bool hole) = 0;

    protected:
        ~Owner() = default;
    };
    // The rows a read brings where the caller names no number.
    static constexpr int Rowset = 1000;
    // A key this close to the rows read is reached by reading the rows up to it, not by leaving a hole.
    static constexpr qlonglong NearKeys = 4 * Rowset;
    // The condition the server applies while filtering is on (none when empty).
    using ServerCondition = std::function<QString()>;

    // `list` is what the connection is told is streaming while a stream holds it.
    RowBuffer(Owner& owner, StreamingList& list);
    ~RowBuffer();

    // Runs the statement: in pages by `pagingKey` where its form allows, as one stream otherwise; the
    // first page holds `firstRows` rows (0: all). The rows held so far are dropped only once the server
    // has answered. Returns the result's columns.
    const std::vector<FieldDef>& open(Connection& connection, const QString& sql, const QString& pagingKey,
                                      ServerCondition condition, int firstRows);
    // Drops every row and the way to read more.
    void clear();

    // Reading.
    bool more() const { return m_source && m_source->more(); }
    int fetch(int rows);
    void fetchAll();
    int fetchFromEnd(int rows = Rowset);
    void fetchEnd();
    void dropUnfetched();
    int unreadEstimate() const;
    // The rows not read yet are a range of keys, which can be read from either end.
    bool keyRanged() const { return m_source && m_source->keyOrdered() && !m_filtered; }
    int keyField() const { return m_source ? m_source->keyField() : -1; }
    void readMaxKey();
    // Read in pages by an order column and the key: the rows around a key are read as around a row's place
    // in that order, also while filtering.
    bool columnOrdered() const { return m_source && m_source->keyField() >= 0 && !m_source->keyOrdered(); }
    // Reads the rows around this key when the table holds it and the rows not read yet may bring it: far
    // ahead of the rows read from the front, the rows from the key on, leaving those before it unread as a
    // hole in front of them; false when it did not read. Ordered by a column, only while no hole is open
    // and only when the row passes the filter.
    bool readAround(qlonglong key);
    // A hole is open and the table holds this key far from every row read: reading around it would need a
    // second hole.
    bool farFromRowsRead(qlonglong key);
    // The hole: the row the rows not read yet go in front of (-1: none), and how many keys it spans.
    int holeAt() const { return m_holeAt; }
    int holeEstimate() const;
    // Reads up to `rows` rows of the hole from its first row, or `backward` from its last; returns how many.
    int fetchHole(int rows, bool backward);
    // True when the row with this key is in the list's result and passes the filter.
    bool rowPasses(qlonglong key);
    // Whether the table holds a row with this key.
    bool keyExists(qlonglong key);
    bool anchoredOnRows() const { return m_source && m_source->anchoredOnRows(); }
    bool serverFiltered() const { return m_source && m_source->serverFiltered(); }
    void inserted(qlonglong key);

    // Holding.
    int count() const { return int(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    RowStore::Record at(int row) const { return m_store.record(m_rows[std::size_t(row)]); }
    int tail() const { return m_tail; }
    int head() const { return count() - m_tail; }
    // A new row without a record, at `position`; behind the rows read from the front it joins the tail.
    void insertNew(int position);
    void remove(int row);
    void replace(int row, RowStore::Record fresh);
    RowStore::Record store(const char* const* values, const unsigned long* lengths);

    // Filtering.
    bool filtered() const { return m_filtered; }
    void setFiltered(bool filtered) { m_filtered = filtered; }
    // Keeps every held row aside and holds only those the list accepts.
    void filterHeld();
    // Holds again every row kept aside.
    void unfilterHeld();

private:
    // Where rows read go: in front of the tail, read from its front or end, or into the hole.
    enum class Into { Front, End, HoleFront, HoleEnd };
    int readRows(const std::function<void(const RowSource::Take& take)>& read, Into into = Into::Front);
    void addFetched(std::vector<RowStore::Ref> batch, Into into);
    // While filtering: every row read joins the rows kept aside, in the list's order.
    void keepUnfiltered(std::vector<RowStore::Ref> rows, Into into);
    // The source finished or dropped its stream: the connection is free again.
    void releaseConnection();

    Owner& m_owner;
    StreamingList& m_list;
    QPointer<Connection> m_connection;
    RowStore m_store;
    std::unique_ptr<RowSource> m_source; // where the rows not read yet come from; none while closed
    int m_tail = 0;                      // rows at the end that come after the rows not read yet
    int m_holeAt = -1;                   // the row the hole's rows go in front of; -1: no hole
    // Four bytes a row: a row's place in the store; NoRef for a new row not written yet.
    std::vector<RowStore::Ref> m_rows;
    bool m_filtered = false;
    std::vector<RowStore::Ref> m_unfiltered; // every row read, kept while filtering is on
    int m_unfilteredHoleAt = 0;              // ... the one the hole's rows go in front of
};

} // namespace db
