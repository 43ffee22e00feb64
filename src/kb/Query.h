#pragma once

#include "kb/Connection.h"
#include "kb/Error.h"
#include "kb/Field.h"
#include "kb/FieldDef.h"
#include "kb/InsertOnce.h"
#include "kb/RowStore.h"
#include "kb/SqlText.h"
#include "kb/StreamingList.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kb {

class ResultStream;

// A list of rows read by a statement, with one current row and a pending row while inserting or
// editing. Changes are written back to the row's table by its auto-increment key, one row at a time.
class Query final : public QObject, public StreamingList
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
    void beginEdit();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();

    // Posts the pending row when a value was written to it, cancels it otherwise. Every move
    // of the current row does this first; a failed post stops the move.
    void settle();
    // True when a value was written to the pending row since it entered insert or edit state.
    bool Modified() const { return m_modified; }

    // A control that can hold text not yet applied to the row (an open grid cell) registers the call
    // that applies it. Post, Edit and every settling run these first; what one throws reaches the
    // caller and stops the post or the move, and the row stays pending.
    void addEditor(QObject* owner, std::function<void()> apply);
    void removeEditor(QObject* owner);

    bool Locate(const QString& fieldName, const QVariant& value);

    Field FieldByName(const QString& name);
    int fieldIndex(const QString& name) const;
    int FieldCount() const { return int(m_fields.size()); }
    const FieldDef& fieldDef(int index) const { return m_fields.at(std::size_t(index)); }

    bool Filtered() const { return m_filtered; }
    void setFiltered(bool filtered);
    void setOnFilterRecord(FilterRecord handler) { m_onFilterRecord = std::move(handler); }

    // A condition the server applies while filtering is on, so that it sorts and sends only the rows
    // that may pass: it must let through every row that the filter accepts. It is asked for anew for
    // every statement, and used only by a list read in pages (setPagingKey).
    using ServerFilter = std::function<QString()>;
    void setServerFilter(ServerFilter condition) { m_serverFilter = std::move(condition); }

    // Reads the list in pages, each a complete statement, ordered by the statement's order column and
    // then by `key` (by `key` alone when the statement has no order). The list then never keeps the
    // connection between calls, a row appended or located by key does not need the rows after it, and
    // rows written or deleted by the list itself are not read twice. For a statement of the form
    // "select ... from <table> [order by <column>]" whose result holds `key` as the table's
    // auto-increment key; any other list is read as one stream. The owner vouches that the server
    // returns an unordered statement's rows in key order.
    void setPagingKey(const QString& key) { m_pagingKey = key; }

    // Rows arrive on demand, a rowset at a time, as the list is walked or a grid scrolls; until the
    // last one of a streamed list has come, the connection runs another statement only after
    // fetching the rest.
    static constexpr int RowsetSize = 1000;
    bool canFetchMore() const { return static_cast<bool>(m_result) || m_paging.more; }
    // True while the current row is one the list appended itself in front of rows not read yet: it
    // stays the last row, and a view showing it at its end need not read on to keep it there.
    bool currentRowAppended() const { return m_paging.appended > 0 && m_current >= fetchedCount() - m_paging.appended; }
    // Fetches up to `rows` more rows; returns how many the list took.
    int fetchMore(int rows = RowsetSize);
    void fetchAll();
    // Drops the rows not fetched yet (before the connection closes).
    void dropUnfetched();
    // The rows fetched so far.
    int fetchedCount() const { return int(m_rows.size()); }

    // The number of rows of the list: the rest is fetched first.
    int RecordCount();
    bool IsEmpty() const { return m_rows.empty(); }
    // The current row from 0, or -1 when the list has none.
    int RecNo() const { return m_current; }
    // Moves the current row, settling the pending row first.
    void setRecNo(int row);
    void First() { setRecNo(0); }
    void Last();
    void Next();
    void Prior();
    // True on the last row (or with none); the next rowset is fetched to tell.
    bool Eof();

    // The row being inserted or edited, or -1.
    int pendingRow() const { return m_state == State::Insert || m_state == State::Edit ? m_current : -1; }

    // Any row's value as text, the pending row's as written so far.
    QString text(int row, int column) const;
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
    void stateChanged(kb::Query::State state);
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
    // Rows first..last were fetched and are added at the end (in front of the rows that the list
    // appended itself while more rows remained to be read).
    void rowsAboutToBeFetched(int first, int last);
    void rowsFetched(int first, int last);

private:
    struct Pending
    {
        std::vector<QString> values;
        std::vector<char> isNull;
        std::vector<char> changed;
        InsertOnce insert; // a new row's insert, also across attempts whose answer was lost
    };

    // The state of a list read in pages.
    struct Paging
    {
        bool active = false;
        QString select; // "select ... from <table>"
        QString table;
        QString orderColumn; // as the statement names it; empty when the list is ordered by the key
        int keyField = -1;
        bool more = false; // rows remain on the server
        bool haveLast = false;
        qlonglong lastKey = 0;          // ordered by the key: the last key read
        std::deque<qlonglong> recent;   // ordered by a column: the keys last read, the newest first
        std::vector<qlonglong> ownKeys; // rows the list inserted, which later pages would bring again
        int appended = 0;               // rows at the end that the list added itself while rows remained
        bool serverFiltered = false;    // the server left out rows that did not pass
        qlonglong limit = 0;            // the page being read: its row limit (0: none)
        bool bounded = false;           // ... ends at a key, not at the end of the rows
        qlonglong served = 0;           // ... rows it brought so far
    };

    void checkActive(const char* operation) const;
    // Runs the statement; `firstRows` is the first page's size for a list read in pages (0: all).
    void startReading(int firstRows = RowsetSize);
    bool preparePaging();
    bool pagedByKeyAlone() const { return m_paging.active && m_paging.orderColumn.isEmpty(); }
    QString pageStatement(qlonglong limit, std::optional<qlonglong> upTo);
    std::unique_ptr<ResultStream> runPage(qlonglong limit, std::optional<qlonglong> upTo = {});
    // Reads a page to its end; returns how many rows the list took.
    int readPage(std::unique_ptr<ResultStream> page);
    int fetchPages(int rows);
    // Reads the rows up to the one with this key (ordered by the key alone).
    void fetchUpTo(qlonglong key);
    bool keyExists(qlonglong key);
    // Adds rows that arrived from the server and announces them.
    void addFetched(const std::vector<RowStore::Record>& batch);
    void replaceFields(const std::vector<FieldDef>& fields);
    // StreamingList: another statement is about to run, or the connection closes.
    void finishReading() override { fetchAll(); }
    void dropUnread() override { dropUnfetched(); }
    int findRow(int column, const QString& wanted, qlonglong wantedNumber) const;
    void startNewRow(int position);
    // settle(); true when it dropped an untouched new row.
    bool settleDroppingRow();
    // Runs the registered editors; raises what one could not apply.
    void applyControls();
    // Runs a change that replaces the rows as a whole, announced before and after (also when it fails).
    void resetRows(const std::function<void()>& change);
    void setState(State state);
    void moveTo(int row);
    RowStore::Record record(int row) const { return m_rows[std::size_t(row)]; }
    int keyColumn() const;
    QByteArray qualifiedTable() const;
    RowStore::Record storePending();
    bool acceptRecord(RowStore::Record record);
    QString recordText(RowStore::Record record, int column) const;
    QString decodeValue(int column, std::string_view bytes) const;
    QByteArray encodeValue(int column, const QString& value) const;
    bool differsFromStored(int column, bool null, const QString& value) const;
    // The pending value as sent to the server; raises for text the user may not write.
    QByteArray checkedValue(int column, const QString& value) const;
    bool recordIsNull(RowStore::Record record, int column) const;

    QPointer<Connection> m_connection;
    SqlText m_sql{[this] {
        if (Active())
            throw Error(QStringLiteral("Cannot change the statement of an open list"));
    }};
    State m_state = State::Closed;
    std::vector<FieldDef> m_fields;
    RowStore m_store;
    std::unique_ptr<ResultStream> m_result; // the statement's rows not fetched yet
    std::vector<RowStore::Record> m_rows;   // the rows that the list holds, in order
    int m_current = -1;
    int m_rowBeforeInsert = -1;
    Pending m_pending;
    bool m_modified = false;
    bool m_filtered = false;
    FilterRecord m_onFilterRecord;
    ServerFilter m_serverFilter;
    QString m_pagingKey;
    Paging m_paging;
    std::vector<RowStore::Record> m_unfiltered; // every row read, kept while filtering is on
    RowStore::Record m_testRecord = nullptr;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_editors;
    bool m_applyingControls = false;
    bool m_resetting = false;
    // The key of a row whose delete was sent when the connection broke: found gone, it was deleted.
    QByteArray m_unansweredDelete;
};

} // namespace kb
