#pragma once

#include "db/FieldDef.h"
#include "db/RowBuffer.h"
#include "db/RowStore.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

namespace db {

class Connection;
class SqlText;
class StreamingList;
class ValueCodec;

// The reading half of a list: runs its statement, holds the rows read (RowBuffer) and the current row
// among them, and moves that row: to a row number, to a value (reading around a key where the rows read
// do not hold it), to the same row once the rows are read anew, and as filtering starts or ends. The list
// keeps its states and its pending row, and settles that row before the current row moves or the rows
// are read anew.
class ListReader final : private RowBuffer::Owner
{
    Q_DISABLE_COPY_MOVE(ListReader)

public:
    // The list the rows are read for.
    class List
    {
    public:
        // Posts or drops the pending row; true when it dropped an untouched new row.
        virtual bool settleRow() = 0;
        // Open, with no row pending.
        virtual bool browsing() const = 0;
        // Rows arriving outside a reset, before and after they are added; by the second, a current row at
        // or behind `at` has moved down by `count`.
        virtual void rowsArriving(int at, int count, bool fromEnd, bool hole) = 0;
        virtual void rowsArrived(int at, int count, bool fromEnd, bool hole) = 0;
        // Reading rows changed how many rows are thought to be left.
        virtual void unreadEstimateChanged() = 0;
        // The rows are replaced as a whole between these two (the second also when that failed).
        virtual void rowsResetting() = 0;
        virtual void rowsWereReset() = 0;
        // current() changed (after a reset: may have).
        virtual void currentMoved() = 0;

    protected:
        ~List() = default;
    };
    // Asked of each row while filtering is on; the row under test is rowUnderTest().
    using Filter = std::function<bool()>;

    // The list's connection and statement; the columns, which reading sets, and their codec.
    ListReader(List& list, StreamingList& streaming, const QPointer<Connection>& connection, const SqlText& sql,
               std::vector<FieldDef>& fields, const ValueCodec& codec);

    RowBuffer& buffer() { return m_buffer; }
    const RowBuffer& buffer() const { return m_buffer; }

    // The current row from 0, or -1. setCurrent() moves it without telling: for the list, which tells.
    int current() const { return m_current; }
    void setCurrent(int row) { m_current = row; }
    // The row the filter is looking at, or none.
    RowStore::Record rowUnderTest() const { return m_rowUnderTest; }

    void setPagingKey(const QString& key) { m_pagingKey = key; }
    const QString& pagingKey() const { return m_pagingKey; }
    void setServerFilter(RowBuffer::ServerCondition condition) { m_serverFilter = std::move(condition); }
    void setFilter(Filter accepts) { m_accepts = std::move(accepts); }

    // Runs a change that replaces the rows as a whole, announced before and after (also when it fails).
    void resetRows(const std::function<void()>& change);
    // Within resetRows: reads the first rows, or drops everything; the first row becomes current.
    void open();
    void close();

    // Moves the current row, reading up to it and settling the pending row first.
    void move(int row);
    void next();
    void last();
    // True on the last row (or with none); the next rowset is fetched to tell.
    bool eof();

    // Moves to the first row whose column holds the value; false, not moving, when no row does.
    bool locate(int column, const QVariant& value);
    // Reads the rows anew and makes current the row whose `idColumn` holds `id` (-1: none), or the row
    // at the same place.
    void refresh(int idColumn, const QString& id);
    // `open`: the list is open, and its rows are filtered or held again at once.
    void setFiltered(bool filtered, bool open);

private:
    // Runs the statement; `firstRows` is the first page's size for a list read in pages (0: all).
    void startReading(int firstRows = RowBuffer::Rowset);
    // The first row read (not a new one) whose column holds the value.
    // The row nearest to a key gone from a list ordered by its key: the first after it, else the last
    // before it; -1 when there is none. Reads further rows where needed.
    int nearestByKey(int column, qlonglong key);
    int findRow(int column, const QString& wanted, qlonglong wantedNumber) const;
    void moveTo(int row);
    // The keys of up to 16 rows read after `row`, in order.
    std::vector<qlonglong> keysAfter(int row, int keyColumn) const;
    // The row with this key, reading around it where it is not read yet; -1 when the list does not hold it.
    int readAroundRow(int keyColumn, qlonglong key);
    // RowBuffer::Owner
    bool acceptRecord(RowStore::Record record) override;
    void rowsArriving(int at, int count, bool fromEnd, bool hole) override;
    void rowsArrived(int at, int count, bool fromEnd, bool hole) override;

    List& m_list;
    const QPointer<Connection>& m_connection;
    const SqlText& m_sql;
    std::vector<FieldDef>& m_fields;
    const ValueCodec& m_codec;
    RowBuffer m_buffer;
    int m_current = -1;
    QString m_pagingKey;
    RowBuffer::ServerCondition m_serverFilter;
    Filter m_accepts;
    RowStore::Record m_rowUnderTest = nullptr;
    bool m_resetting = false;
};

} // namespace db
