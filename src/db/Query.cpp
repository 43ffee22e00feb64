/*
 * Runs a list through four states: closed, browsing, inserting and editing. Reading, filtering and
 * the current row are handed to m_reader, whose buffer m_buffer refers to, while the values of a
 * row in Insert or Edit come from m_pending. A field write enters Edit if needed and marks columns
 * in m_pending; Post passes that row to m_writer and returns to Browse. On an update or delete
 * conflict the exception gets callbacks and is rethrown with the row still in place, so the choice
 * can be made later. Refresh and starting a new row first go through settleDroppingRow, which
 * posts or cancels a pending row.
 */
#include "db/Query.h"

#include "db/Connection.h"
#include "db/DeleteConflict.h"
#include "db/Error.h"
#include "db/RowGone.h"
#include "db/UncertainInsert.h"
#include "db/UpdateConflict.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <functional>
#include <utility>

namespace db {

namespace {

// What the user may choose after an exception, which may outlive the list: it then does nothing.
template <typename Command> std::function<void()> whileAlive(Query* list, Command command)
{
    // The pointer is tested when the callback runs, not when it is made. std::invoke accepts both
    // a lambda taking Query& and a pointer to a member function.
    return [self = QPointer<Query>(list), command] {
        if (self)
            std::invoke(command, *self);
    };
}

} // namespace

Query::Query(Connection* connection, QObject* parent) : QObject(parent), m_connection(connection) {}

Query::~Query()
{
    dropUnfetched();
}

SqlText& Query::SQL()
{
    return m_sql;
}

void Query::checkActive(const char* operation) const
{
    if (m_state == State::Closed)
        throw Error(QStringLiteral("Cannot %1: the list is closed").arg(QLatin1String(operation)));
}

void Query::setState(State state)
{
    if (m_state == state)
        return;
    // The state is set before the signal, so slots see the new one. Paths that also add or remove
    // a row assign m_state directly and emit stateChanged at their end.
    m_state = state;
    emit stateChanged(state);
}

QString Query::storedText(int column) const
{
    if (RecNo() < 0 || !record(RecNo()))
        return {};
    return m_codec.text(record(RecNo()), column);
}

void Query::setOnFilterRecord(FilterRecord handler)
{
    if (!handler) {
        m_reader.setFilter({});
        return;
    }
    m_reader.setFilter([this, handler = std::move(handler)] {
        // A handler that leaves accept alone keeps the row.
        bool accept = true;
        handler(*this, accept);
        return accept;
    });
}

void Query::rowsArriving(int at, int count, bool fromEnd, bool hole)
{
    if (hole)
        emit holeRowsAboutToBeFetched(at, at + count - 1, fromEnd);
    else
        emit rowsAboutToBeFetched(at, at + count - 1, fromEnd);
}

void Query::rowsArrived(int at, int count, bool fromEnd, bool hole)
{
    // Keeps the remembered row pointing at the same record: with 5 remembered, 100 rows arriving
    // at 3 make it 105, while rows arriving at 8 leave it at 5. The value -1 is never shifted.
    if (m_rowBeforeInsert >= at)
        m_rowBeforeInsert += count;
    if (hole)
        emit holeRowsFetched(at, at + count - 1, fromEnd);
    else
        emit rowsFetched(at, at + count - 1, fromEnd);
}

int Query::RecordCount()
{
    fetchAll();
    return fetchedCount();
}

bool Query::Eof()
{
    return m_reader.eof();
}

void Query::Last()
{
    checkActive("move");
    m_reader.last();
}

void Query::Open()
{
    if (Active())
        return;
    m_reader.resetRows([this] {
        m_reader.open();
        m_modified = false;
        // Reached only when the reader has opened, so an exception from it leaves the state
        // Closed.
        setState(State::Browse);
    });
}

void Query::Close()
{
    if (!Active())
        return;
    m_reader.resetRows([this] {
        m_reader.close();
        // Closing discards a pending row; it is neither posted nor settled.
        m_pending = {};
        m_writer.forgetConflict();
        m_modified = false;
        setState(State::Closed);
    });
}

int Query::fieldIndex(const QString& name) const
{
    // With duplicate names the first column wins.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Field Query::FieldByName(const QString& name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, index);
}

int Query::identityColumn() const
{
    const int key = keyColumn();
    // The result can still be -1, when there is no key column and the paging key is unset or not
    // among the fields.
    return key >= 0 || m_reader.pagingKey().isEmpty() ? key : fieldIndex(m_reader.pagingKey());
}

QString Query::text(int row, int column) const
{
    if (row == pendingRow())
        return m_pending.values[std::size_t(column)];
    return m_codec.text(record(row), column);
}

QString Query::textPrefix(int row, int column, qsizetype limit) const
{
    if (row == pendingRow()) {
        const QString& value = m_pending.values[std::size_t(column)];
        // With a limit of 3, "abcdef" gives "abc…" and "abc" stays whole, so a cut text is one
        // character longer than the limit.
        return value.size() > limit ? value.left(limit) + QChar(0x2026) : value;
    }
    return m_codec.textPrefix(record(row), column, limit);
}

bool Query::isNull(int row, int column) const
{
    if (row == pendingRow())
        return m_pending.isNull[std::size_t(column)] != 0;
    return m_codec.isNull(record(row), column);
}

QString Query::currentText(int column) const
{
    // While a filter handler runs, its fields must read the candidate row and not the current one,
    // so this test comes first.
    if (m_reader.rowUnderTest())
        return m_codec.text(m_reader.rowUnderTest(), column);
    if (RecNo() < 0)
        return {};
    return text(RecNo(), column);
}

bool Query::currentIsNull(int column) const
{
    if (m_reader.rowUnderTest())
        return m_codec.isNull(m_reader.rowUnderTest(), column);
    if (RecNo() < 0)
        return true;
    return isNull(RecNo(), column);
}

void Query::setCurrentText(int column, const QString& value)
{
    checkActive("modify a field");
    const FieldDef& def = m_fields.at(std::size_t(column));
    if (def.readOnly())
        throw Error(QStringLiteral("Field '%1' cannot be modified").arg(def.name));

    bool null = false;
    // Converted before the state changes: text refused here leaves a browsing row browsing.
    const QString v = m_codec.typed(column, value, null);
    // Entering edit state also sizes m_pending. On an empty list it starts an insert instead, so
    // the state must be looked at again for the write below.
    if (m_state == State::Browse)
        enterEditState();
    m_pending.write(m_codec, m_state == State::Insert ? nullptr : record(RecNo()), column, v, null);
    // Recomputed rather than set to true: an edit whose values are all back to those read counts
    // as unmodified, and settling then cancels it instead of posting.
    m_modified = m_pending.anyChanged();
    emit rowChanged(RecNo());
}

void Query::checkText(int column, const QString& value) const
{
    checkActive("modify a field");
    const FieldDef& def = m_fields.at(std::size_t(column));
    if (def.isNumeric || value.isNull())
        return; // setCurrentText checks numbers
    m_codec.checked(column, value, storedText(column));
}

void Query::startNewRow(int position)
{
    checkActive("add a row");
    // Taken before settling, after which pendingRow() is -1. If an untouched new row at 2 is
    // dropped, a target of 5 becomes 4, while a target of 2 stays.
    const int pending = pendingRow();
    if (settleDroppingRow() && pending < position)
        --position;
    // A row appended goes behind every row of the list. A list read in pages by its key needs no
    // rows for that: it joins the tail, and rows read later go in front of it.
    if (position < 0 && !m_buffer.keyRanged())
        fetchAll();
    m_pending.startNew(FieldCount());
    m_modified = false;
    // Settling may have dropped a row, so the place is worked out only now.
    position = position < 0 ? fetchedCount() : std::clamp(position, 0, fetchedCount());
    // Cancel returns to this row, so it is saved before the new row becomes current.
    m_rowBeforeInsert = RecNo();
    // The new row has no stored record until it is posted; its values live in the pending row.
    emit rowAboutToBeInserted(position);
    m_buffer.insertNew(position);
    m_reader.setCurrent(position);
    // Assigned without setState so that stateChanged goes out only after the row has been
    // announced as inserted.
    m_state = State::Insert;
    emit rowInserted(position);
    emit currentChanged(RecNo());
    emit stateChanged(m_state);
}

void Query::Append()
{
    startNewRow(-1);
}

void Query::Insert()
{
    // Without a current row this passes -1, which startNewRow takes as an append.
    startNewRow(RecNo());
}

void Query::Edit()
{
    checkActive("edit");
    // A cell still open takes its text to the row first, so that the caller sees the row as typed.
    applyControls();
    enterEditState();
}

void Query::enterEditState()
{
    checkActive("edit");
    if (m_state == State::Insert || m_state == State::Edit)
        return;
    // There is no row to edit in an empty list, so the edit becomes an insert.
    if (m_buffer.empty()) {
        Insert();
        return;
    }
    m_pending.startEdit(m_codec, record(RecNo()), FieldCount());
    m_modified = false;
    setState(State::Edit);
}

void Query::Post()
{
    checkActive("post");
    // The hook may write through setCurrentText and so turn a browsing row into an edited one,
    // hence the state is tested only afterwards.
    applyControls();
    if (m_state != State::Insert && m_state != State::Edit)
        return;
    if (m_writeCheck)
        m_writeCheck(*this);
    // Pages ordered by a column go on after the last row read, found by its value on the server:
    // that row and the rows before it must not move meanwhile.
    if (m_buffer.anchoredOnRows())
        fetchAll();

    bool written = false;
    try {
        written = m_writer.write(*m_connection, RecNo(), m_pending, m_state == State::Insert);
    } catch (UncertainInsert& e) {
        // Running this callback does not post; it only calls forget() on the pending insert, and
        // only if the list is still in Insert.
        e.setInsertAgain(whileAlive(this, [](Query& list) {
            if (list.m_state == State::Insert)
                list.m_pending.insert.forget();
        }));
        throw;
    } catch (UpdateConflict& e) {
        e.setResolvers(whileAlive(this, &Query::overwriteConflict), whileAlive(this, &Query::takeTheirs));
        throw;
    } catch (RowGone& e) {
        e.setResolvers(whileAlive(this, &Query::saveAsNew), whileAlive(this, &Query::dropGone));
        throw;
    }
    if (!written) {
        // Another user had saved the very values of this change: the row is written again against
        // what is stored now.
        overwriteConflict();
        return;
    }
    m_modified = false;
    // The arrays are emptied while the state still names a pending row, so text() must not be
    // called before setState: it would index empty vectors.
    m_pending = {};
    m_writer.forgetConflict();
    setState(State::Browse);
    emit rowChanged(RecNo());
}

void Query::adoptConflict(bool theirs)
{
    m_writer.adoptConflict(m_state == State::Edit ? RecNo() : -1, m_pending, theirs);
    // Columns may stop or start differing from the new base, so the flag is worked out again.
    m_modified = m_pending.anyChanged();
    emit rowChanged(RecNo());
}

void Query::overwriteConflict()
{
    adoptConflict(false);
    Post();
}

void Query::takeTheirs()
{
    adoptConflict(true);
}

void Query::saveAsNew()
{
    if (m_state != State::Edit)
        throw Error(QStringLiteral("The row is no longer the one that another user deleted"));
    // The user's values go in as a new row, the key the server's: every column it may write is written.
    const int key = keyColumn();
    for (int i = 0; i < FieldCount(); ++i) {
        const auto c = std::size_t(i);
        // For a key, a writable name and a read-only total the flags become 0, 1, 0.
        m_pending.changed[c] = i != key && !m_fields[c].readOnly() ? 1 : 0;
    }
    if (key >= 0) {
        m_pending.values[std::size_t(key)].clear();
        m_pending.isNull[std::size_t(key)] = 1;
    }
    m_pending.insert = {};
    m_writer.forgetConflict();
    // The row keeps its place in the list. If the insert is cancelled later, this index names the
    // row that followed it.
    m_rowBeforeInsert = RecNo();
    // Should the Post below fail, settling must try to post the row again, not drop it as
    // untouched.
    m_modified = true;
    // Must precede Post, which tells the writer to insert or update according to the state.
    setState(State::Insert);
    Post();
}

void Query::dropGone()
{
    if (m_state != State::Edit)
        throw Error(QStringLiteral("The row is no longer the one that another user deleted"));
    const int row = RecNo();
    m_pending = {};
    m_writer.forgetConflict();
    m_modified = false;
    // Set before removeRow emits its signals, so that slots reading the list no longer reach for
    // the emptied pending row.
    m_state = State::Browse;
    removeRow(row, row);
    emit stateChanged(m_state);
}

void Query::assumeRead(int column, const std::optional<QString>& value)
{
    checkActive("take the values seen");
    if (m_state != State::Browse || RecNo() < 0)
        throw Error(QStringLiteral("Only a row being browsed takes the values seen"));
    m_writer.restate(RecNo(), column, value);
    emit rowChanged(RecNo());
}

void Query::keepChanged()
{
    const int row = RecNo();
    m_writer.adoptFresh(row);
    // A pending edit keeps what the user wrote; the columns left alone show what is stored now.
    if (m_state == State::Edit) {
        for (int i = 0; i < FieldCount(); ++i) {
            const auto c = std::size_t(i);
            if (!m_pending.changed[c])
                m_pending.take(m_codec, record(row), i);
            else
                m_pending.changed[c] = m_codec.differs(record(row), i, m_pending.isNull[c] != 0, m_pending.values[c]);
        }
        m_modified = m_pending.anyChanged();
    }
    emit rowChanged(row);
}

void Query::deleteAnyway()
{
    // The row read again must become the base first, since Delete works against the row as the
    // list holds it.
    keepChanged();
    Delete();
}

bool Query::RefreshRecord()
{
    checkActive("refresh");
    // Text typed into a control and not yet taken makes the row pending, which keeps what it holds.
    applyControls();
    // True is also returned when nothing was read: for a pending row, no current row, or a list
    // without a key column.
    if (m_state != State::Browse || RecNo() < 0 || !record(RecNo()) || keyColumn() < 0)
        return true;
    const RowStore::Record now = m_writer.readAgain(*m_connection, record(RecNo()));
    if (!now) {
        // Passing the same index twice makes the following row current.
        removeRow(RecNo(), RecNo());
        return false;
    }
    m_buffer.replace(RecNo(), now);
    emit rowChanged(RecNo());
    return true;
}

void Query::Cancel()
{
    if (m_state != State::Insert && m_state != State::Edit)
        return;
    const int row = RecNo();
    // Remembered because the state is reset before the row is removed.
    const bool inserting = m_state == State::Insert;
    m_pending = {};
    m_writer.forgetConflict();
    m_modified = false;
    m_state = State::Browse;
    if (inserting) {
        // A row appended at 10 while row 3 was current brings the list back to 3.
        removeRow(row, m_rowBeforeInsert);
    } else {
        emit rowChanged(row);
    }
    emit stateChanged(m_state);
}

void Query::Delete()
{
    checkActive("delete");
    // A new row is not deleted on the server; cancelling takes it out of the list.
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    if (m_buffer.empty())
        throw Error(QStringLiteral("Cannot delete: the list is empty"));
    if (m_buffer.anchoredOnRows())
        fetchAll();
    // Runs only once the row is gone from the table, so a delete that fails otherwise keeps a
    // pending edit.
    const auto leave = [this] {
        if (m_state == State::Edit) {
            m_pending = {};
            m_writer.forgetConflict();
            m_modified = false;
            setState(State::Browse);
        }
        removeRow(RecNo(), RecNo());
    };
    try {
        m_writer.remove(*m_connection, RecNo());
    } catch (RowGone&) {
        // Another user deleted it already: the list drops it as well, and the user is told.
        leave();
        throw;
    } catch (DeleteConflict& e) {
        e.setResolvers(whileAlive(this, &Query::deleteAnyway), whileAlive(this, &Query::keepChanged));
        throw;
    }
    leave();
}

void Query::removeRow(int row, int current)
{
    emit rowAboutToBeRemoved(row);
    m_buffer.remove(row);
    // The count is read after the removal: deleting row 4 of 5 leaves 4 rows, so row 3 becomes
    // current. A negative index becomes 0 while rows remain and -1 in an empty list.
    current = std::min(current, fetchedCount() - 1);
    m_reader.setCurrent(current < 0 && fetchedCount() > 0 ? 0 : current);
    emit rowRemoved(row);
    emit currentChanged(RecNo());
}

void Query::applyControls()
{
    // Controls applying their text write to the row, which must not ask them again.
    if (m_applyingControls || !m_beforeWrite)
        return;
    // The flag is restored on an exception too, so a refused text does not disable later calls.
    const QScopedValueRollback applying(m_applyingControls, true);
    m_beforeWrite();
}

void Query::settle()
{
    settleDroppingRow();
}

bool Query::settleDroppingRow()
{
    if (m_state != State::Insert && m_state != State::Edit)
        return false;
    applyControls();
    if (m_modified) {
        // An exception from here passes through to the caller, which stops the move or refresh
        // with the row still pending.
        Post();
        return false;
    }
    // Read before Cancel, which resets the state.
    const bool dropsRow = m_state == State::Insert;
    Cancel();
    return dropsRow;
}

void Query::setRecNo(int row)
{
    checkActive("move");
    m_reader.move(row);
}

void Query::Next()
{
    checkActive("move");
    m_reader.next();
}

bool Query::Locate(const QString& fieldName, const QVariant& value)
{
    checkActive("locate");
    // An unknown field name raises in FieldByName instead of counting as not found.
    return m_reader.locate(FieldByName(fieldName).index(), value);
}

bool Query::locateReading(const QString& fieldName, const QVariant& value)
{
    if (Locate(fieldName, value))
        return true;
    // Settles first, so a pending row may be posted here and its failure ends the search.
    Refresh();
    return Locate(fieldName, value);
}

void Query::Refresh()
{
    checkActive("refresh");
    settle();
    const int idColumn = identityColumn();
    // The identifying text is taken after settling, so it belongs to a stored row, and before the
    // reader replaces the rows.
    m_reader.refresh(idColumn, idColumn >= 0 && RecNo() >= 0 ? currentText(idColumn) : QString());
}

void Query::setFiltered(bool filtered)
{
    m_reader.setFiltered(filtered, Active());
}

} // namespace db
