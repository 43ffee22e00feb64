#pragma once

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Field.h"
#include "db/FieldDef.h"
#include "db/ListReader.h"
#include "db/PendingRow.h"
#include "db/RowBuffer.h"
#include "db/RowStore.h"
#include "db/RowWriter.h"
#include "db/SqlText.h"
#include "db/StreamingList.h"
#include "db/ValueCodec.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

// A list of rows read by a statement, with one current row and a pending row while inserting or
// editing. Changes are written back to the row's table by its auto-increment key, one row at a time.
class Query final : public QObject, public StreamingList, private ListReader::List
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Query)

public:
    enum class State { Closed, Browse, Insert, Edit };
    Q_ENUM(State)

    // Offered every row while filtering is on; the fields read the row under test.
    using FilterRecord = std::function<void(Query& query, bool& accept)>;

    explicit Query(Connection* connection = nullptr, QObject* parent = nullptr);
    ~Query() override;

    void setConnection(Connection* connection) { m_connection = connection; }
    Connection* connection() const { return m_connection; }

    // The statement; changing it on an open list raises.
    SqlText& SQL();

    void Open();
    void Close();
    bool Active() const { return m_state != State::Closed; }
    State state() const { return m_state; }

    void Append();
    void Insert();
    void Edit();
    // Edit() without first applying the controls' open text: for the control whose typing starts the edit.
    void enterEditState();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    // Reads the current row again from the server when it is browsing (a pending row keeps what was
    // written into it). False when the row is gone from the table: it then leaves the list.
    bool RefreshRecord();

    // After Post raised UpdateConflict, the row read again in its place becomes the row as read:
    // overwriteConflict() posts the user's values checked against it, takeTheirs() puts the other
    // user's values of the conflicting columns into the pending row and leaves it pending. Both raise
    // when the row was posted, cancelled or left since.
    void overwriteConflict();
    void takeTheirs();
    // After Post raised RowGone (another user deleted the row being edited): saveAsNew() inserts the
    // user's values as a new row, dropGone() drops the row from the list. Both raise when the row was
    // posted, cancelled or left since.
    void saveAsNew();
    void dropGone();
    // After Delete raised DeleteConflict, the row read again becomes the row read: keepChanged() shows
    // it, deleteAnyway() deletes it as it is stored now.
    void keepChanged();
    void deleteAnyway();

    // The value the user saw in the current row's column (none for null) stands for the value read, so
    // that a write is checked against what the user saw, not against what was read later. Only while
    // browsing.
    void assumeRead(int column, const std::optional<QString>& value);

    // Posts the pending row when a value was written to it, cancels it otherwise. Every move
    // of the current row does this first; a failed post stops the move.
    void settle();
    // True when a value was written to the pending row since it entered insert or edit state.
    bool Modified() const { return m_modified; }

    // Runs first whenever the row is written, edited or left: where the views apply text their controls
    // hold and the row does not yet (an open grid cell). What it throws reaches the caller and stops
    // the post or the move, and the row stays pending.
    void setBeforeWrite(std::function<void()> hook) { m_beforeWrite = std::move(hook); }
    // Runs when the pending row is about to be written, once the controls' text is in it: what only the
    // program knows of the values (a link to an entry gone meanwhile). What it raises stops the post,
    // and the row stays pending.
    void setWriteCheck(std::function<void(const Query&)> check) { m_writeCheck = std::move(check); }
    // True when the pending row's column is written when it is posted.
    bool columnChanged(int column) const { return pendingRow() >= 0 && m_pending.changed.at(std::size_t(column)) != 0; }

    bool Locate(const QString& fieldName, const QVariant& value);
    // Locate; where the rows read hold no such row, the list is read again (another user may have
    // added it since) and searched once more. False leaves the current row where Refresh put it.
    bool locateReading(const QString& fieldName, const QVariant& value);

    Field FieldByName(const QString& name);
    int fieldIndex(const QString& name) const;
    int FieldCount() const { return int(m_fields.size()); }
    const FieldDef& fieldDef(int index) const { return m_fields.at(std::size_t(index)); }

    bool Filtered() const { return m_buffer.filtered(); }
    void setFiltered(bool filtered);
    void setOnFilterRecord(FilterRecord handler);

    // A condition the server applies while filtering is on, so that it sorts and sends only the rows
    // that may pass: it must let through every row that the filter accepts. It is asked for anew for
    // every statement, and used only by a list read in pages (setPagingKey).
    using ServerFilter = std::function<QString()>;
    void setServerFilter(ServerFilter condition) { m_reader.setServerFilter(std::move(condition)); }

    // Reads the list in pages (PagedSource), each a complete statement, ordered by the statement's order
    // column and then by `key` (by `key` alone when the statement has no order). The list then never
    // keeps the connection between calls, a row appended or located by key does not need the rows after
    // it, and rows written or deleted by the list itself are not read twice. For a statement of the
    // form "select ... from <table> [order by <column>]" whose result holds `key` as the table's
    // auto-increment key; any other list is read as one stream. The owner vouches that the server
    // returns an unordered statement's rows in key order. Refresh finds the current row again by this
    // key when the result has no auto-increment column.
    void setPagingKey(const QString& key) { m_reader.setPagingKey(key); }

    // Rows arrive on demand, a rowset at a time, as the list is walked or a grid scrolls; until the
    // last one of a streamed list has come, the connection runs another statement only after
    // fetching the rest.
    static constexpr int RowsetSize = RowBuffer::Rowset;
    bool canFetchMore() const { return m_buffer.more(); }
    // Fetches up to `rows` more rows; returns how many the list took.
    int fetchMore(int rows = RowsetSize) { return m_buffer.fetch(rows); }
    void fetchAll() { m_buffer.fetchAll(); }
    // The rows at the end of the list that come after rows not read yet: the table's last rows, read
    // from its end, and rows the list appended itself. Rows read later go in front of them.
    int tailCount() const { return m_buffer.tail(); }
    // How many rows are not read yet, as far as the keys of a list read in pages by its key tell
    // (deleted rows make it too high); 0 for any other list and when nothing is left.
    int unreadEstimate() const { return m_buffer.unreadEstimate(); }
    // Reads up to `rows` of the rows not read yet from their end, where those are a range of keys
    // (unreadEstimate()); any other list reads a rowset or more from the front. Returns how many the
    // list took.
    int fetchFromEnd(int rows = RowsetSize) { return m_buffer.fetchFromEnd(rows); }
    // Reads what the list's last rows need: the table's last rows where the rows not read yet are a
    // range of keys, otherwise the rest of the rows.
    void fetchEnd() { m_buffer.fetchEnd(); }
    // Drops the rows not fetched yet (before the connection closes).
    void dropUnfetched() { m_buffer.dropUnfetched(); }
    // The rows fetched so far.
    int fetchedCount() const { return m_buffer.count(); }
    // A Locate far ahead in a list read in pages by its key reads the rows from the key on and leaves the
    // rows before it unread, as a hole in front of that row (-1: none). The hole spans about
    // holeEstimate() rows (as unreadEstimate() tells), and its rows are read from either of its ends.
    int holeAt() const { return m_buffer.holeAt(); }
    int holeEstimate() const { return m_buffer.holeEstimate(); }
    int fetchHole(int rows, bool backward) { return m_buffer.fetchHole(rows, backward); }

    // The number of rows of the list: the rest is fetched first.
    int RecordCount();
    bool IsEmpty() const { return m_buffer.empty(); }
    // The current row from 0, or -1 when the list has none.
    int RecNo() const { return m_reader.current(); }
    // Moves the current row, settling the pending row first.
    void setRecNo(int row);
    void First() { setRecNo(0); }
    void Last();
    void Next();
    // True on the last row (or with none); the next rowset is fetched to tell.
    bool Eof();

    // The row being inserted or edited, or -1.
    int pendingRow() const { return m_state == State::Insert || m_state == State::Edit ? RecNo() : -1; }

    // Any row's value as text, the pending row's as written so far.
    QString text(int row, int column) const;
    // At most the first `limit` characters of the same, and "…" when there are more: a list may hold
    // texts of many megabytes that a view shows only the start of.
    QString textPrefix(int row, int column, qsizetype limit) const;
    bool isNull(int row, int column) const;

    // Value access of the current row (or the row under test while filtering).
    QString currentText(int column) const;
    bool currentIsNull(int column) const;
    // Writes a value into the current row; a browsing row enters edit state first. Text that the
    // column's type cannot take is refused here. A null QString writes null.
    void setCurrentText(int column, const QString& value);
    // The current row's value as read from the server, before any change written into the pending
    // row (the empty text for a new row).
    QString storedText(int column) const;
    // Raises what posting would refuse of this text in the current row: a character the code page
    // cannot hold that the value read does not hold already. For a control that refuses at once.
    void checkText(int column, const QString& value) const;

signals:
    void stateChanged(db::Query::State state);
    void currentChanged(int row);
    // A row's values changed (written into the pending row, posted, or cancelled).
    void rowChanged(int row);
    // Rows are announced before and after they are added or removed, as item views need.
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // The list's rows (and perhaps its columns) are replaced as a whole between these two.
    void rowsAboutToBeReset();
    void rowsReset();
    // Rows first..last were fetched and are added in front of the tail (tailCount()); `fromEnd`: they
    // are the last of the rows not read yet and join the tail, otherwise the first of them.
    void rowsAboutToBeFetched(int first, int last, bool fromEnd);
    void rowsFetched(int first, int last, bool fromEnd);
    // Rows first..last were read into the hole, in front of it, or `fromEnd` behind it.
    void holeRowsAboutToBeFetched(int first, int last, bool fromEnd);
    void holeRowsFetched(int first, int last, bool fromEnd);
    // Reading rows changed how many rows are thought to be left (unreadEstimate()).
    void unreadChanged();

private:
    void checkActive(const char* operation) const;
    // ListReader::List: settling and the state the reading asks for, and what it tells.
    bool settleRow() override { return settleDroppingRow(); }
    bool browsing() const override { return m_state == State::Browse; }
    void rowsArriving(int at, int count, bool fromEnd, bool hole) override;
    void rowsArrived(int at, int count, bool fromEnd, bool hole) override;
    void unreadEstimateChanged() override { emit unreadChanged(); }
    void rowsResetting() override { emit rowsAboutToBeReset(); }
    void rowsWereReset() override { emit rowsReset(); }
    void currentMoved() override { emit currentChanged(RecNo()); }
    // StreamingList: another statement is about to run, or the connection closes.
    void finishReading() override { fetchAll(); }
    void dropUnread() override { dropUnfetched(); }
    void startNewRow(int position);
    // Takes a row out of the list and makes the row at `current` the current one.
    void removeRow(int row, int current);
    // settle(); true when it dropped an untouched new row.
    bool settleDroppingRow();
    // Runs the hook that applies the controls' text; raises what it could not apply.
    void applyControls();
    void setState(State state);
    RowStore::Record record(int row) const { return m_buffer.at(row); }
    int keyColumn() const { return m_writer.keyColumn(); }
    // The column that tells rows apart: the auto-increment key, or the paging key's column.
    int identityColumn() const;
    // The row read again after a conflict becomes the row read (RowWriter::adoptConflict).
    void adoptConflict(bool theirs);

    QPointer<Connection> m_connection;
    SqlText m_sql{[this] {
        if (Active())
            throw Error(QStringLiteral("Cannot change the statement of an open list"));
    }};
    State m_state = State::Closed;
    std::vector<FieldDef> m_fields;
    ValueCodec m_codec{m_fields};
    // Reading, the rows read and the current row; this class keeps the states and the pending row.
    ListReader m_reader{*this, *this, m_connection, m_sql, m_fields, m_codec};
    RowBuffer& m_buffer = m_reader.buffer(); // the rows read, which a new row joins and a deleted one leaves
    int m_rowBeforeInsert = -1;
    PendingRow m_pending;
    RowWriter m_writer{m_fields, m_codec, m_buffer};
    bool m_modified = false;
    std::function<void()> m_beforeWrite;
    std::function<void(const Query&)> m_writeCheck;
    bool m_applyingControls = false;
};

} // namespace db
