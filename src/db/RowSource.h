#pragma once

#include "db/FieldDef.h"
#include "db/ResultStream.h"

#include <functional>
#include <optional>
#include <vector>

namespace db {

// Where a list's rows come from. The list offers each row to its own store as it arrives; the
// source knows the statements that bring them.
class RowSource
{
public:
    // Offered each row as it arrives, valid for that call; true when the list took it (passed its filter).
    using Take = std::function<bool(const ResultStream::Row& row)>;

    virtual ~RowSource() = default;

    // The result's columns.
    virtual const std::vector<FieldDef>& fields() const = 0;
    // Rows remain to be read.
    virtual bool more() const = 0;
    // Reads until the list took `rows` rows or none remain (a source may read somewhat more).
    virtual void read(int rows, const Take& take) = 0;
    // Reads every row left.
    virtual void readAll(const Take& take) = 0;
    // The statement's rows are still arriving, and the connection can run nothing else meanwhile.
    virtual bool holdsConnection() const = 0;
    // Rows not read yet are not wanted.
    virtual void drop() = 0;

    // What a source read in pages by the table's key can do more.

    // The result's column that holds the table's key; -1 when the source does not read by it.
    virtual int keyField() const { return -1; }
    // Rows arrive in key order, so the rows not read yet are the keys between those read from the
    // front and those read from the end.
    virtual bool keyOrdered() const { return false; }
    // Pages go on after the last row read, found by its values on the server: writing a row may
    // move it, so a list reads the rest before it writes.
    virtual bool anchoredOnRows() const { return false; }
    // The server left out rows by the list's condition.
    virtual bool serverFiltered() const { return false; }
    // Key-ordered only: the rows not read yet can be read from their end now.
    virtual bool canReadFromEnd() const { return false; }
    // Key-ordered only: rows were read from the end.
    virtual bool endRead() const { return false; }
    // When canReadFromEnd(): reads up to `rows` rows from the end of the rows not read yet, the last first.
    virtual void readFromEnd(int rows, const Take& take) { read(rows, take); }
    // Key-ordered only: reads the rows up to the one with this key.
    virtual void readUpTo(qlonglong key, const Take& take)
    {
        (void)key;
        readAll(take);
    }
    // Key-ordered only: the rows read from the front stop before this key, so reading may bring it.
    virtual bool mayBring(qlonglong key) const
    {
        (void)key;
        return more();
    }
    // Key-ordered only: how many rows are not read yet, as far as the keys tell (0 when unknown).
    virtual qlonglong unreadEstimate() const { return 0; }
    // Key-ordered only: looks up the largest key, which unreadEstimate() needs.
    virtual void readMaxKey() {}
    // Whether the table holds a row with this key.
    virtual bool keyExists(qlonglong key)
    {
        (void)key;
        return false;
    }
    // Offers the row with this key, if it is in the list's result; false when it is not.
    virtual bool readRow(qlonglong key, const Take& take)
    {
        (void)key;
        (void)take;
        return false;
    }
    // The list inserted a row with this key itself: later pages must not bring it again.
    virtual void inserted(qlonglong key) { (void)key; }

    // A second range of rows not read yet (a hole), left behind the rows read from the front when a jump far
    // ahead read on from a key instead of reading every row up to it. Ordered by a column, the hole lies
    // between rows, not keys: only openHole, holeOpen, holeEstimate, readHole and rowsUpTo apply.

    // The rows from the front may go on at `key`, leaving the keys between as the hole.
    virtual bool canOpenHole(qlonglong key) const
    {
        (void)key;
        return false;
    }
    virtual void openHole(qlonglong key) { (void)key; }
    virtual bool holeOpen() const { return false; }
    // The key lies in the hole.
    virtual bool inHole(qlonglong key) const
    {
        (void)key;
        return false;
    }
    // How many keys the hole spans: at least as many as the rows in it (ordered by a column: as many rows as
    // it held when it opened, at least one while it is open).
    virtual qlonglong holeEstimate() const { return 0; }
    // Keys from the hole's first (or `backward`, its last) towards its other end: up to `rows` rows (0: all).
    virtual void readHole(int rows, bool backward, const Take& take)
    {
        (void)rows;
        (void)backward;
        (void)take;
    }
    // The hole's rows up to `key` from its first one, or `backward` from its last one down to `key`.
    virtual void readHoleTo(qlonglong key, bool backward, const Take& take)
    {
        (void)key;
        (void)backward;
        (void)take;
    }
    // How many keys lie between the rows read and `key`: from the last read from the front, or for a key in
    // the hole, from the hole's first key (or `backward`, its last).
    virtual qlonglong keysBefore(qlonglong key, bool backward = false) const
    {
        (void)key;
        (void)backward;
        return 0;
    }
    // Ordered by a column: counts the rows between the last one read from the front and the row with this
    // key, as the hole would hold them should it open there.
    virtual qlonglong rowsUpTo(qlonglong key)
    {
        (void)key;
        return 0;
    }
};

} // namespace db
