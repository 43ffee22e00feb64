/*
 * Streams a statement's result into a compact store and shows it as a list with one current row.
 * Opening reads a first rowset; later ones are read when a move, a count or a search needs them.
 * An edit or a new row lives in a pending buffer until it is posted, through the auto-increment
 * key, or cancelled, and moving away settles it first. With filtering on, a second list keeps the
 * rejected rows too, and insertions, posts and deletions must change both lists alike. Changes of
 * the whole list run inside one reset, which signals its start and end.
 */
#include "kb/Query.h"

#include "kb/Connection.h"
#include "kb/Cp1250.h"
#include "kb/Error.h"
#include "kb/Identifier.h"
#include "kb/MysqlHandles.h"
#include "kb/Statement.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kb {

namespace {

bool isIntegerType(int type)
{
    switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return true;
    default:
        return false;
    }
}

bool isNumericType(int type)
{
    return isIntegerType(type) || type == MYSQL_TYPE_DECIMAL || type == MYSQL_TYPE_NEWDECIMAL ||
           type == MYSQL_TYPE_FLOAT || type == MYSQL_TYPE_DOUBLE;
}

} // namespace

Query::Query(Connection* connection, QObject* parent) : QObject(parent), m_connection(connection) {}

Query::~Query()
{
    // Besides freeing the result, this withdraws the list from the connection, which would
    // otherwise keep a pointer to a dead object.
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
    m_state = state;
    emit stateChanged(state);
}

QString Query::recordText(RowStore::Record record, int column) const
{
    const std::string_view v = RowStore::value(record, FieldCount(), column);
    return Cp1250::decode(v.data(), qsizetype(v.size()));
}

bool Query::recordIsNull(RowStore::Record record, int column) const
{
    bool null = false;
    RowStore::value(record, FieldCount(), column, &null);
    return null;
}

// Asks the filter handler about a record that may not be in the list yet. While the handler runs,
// m_testRecord makes currentText and currentIsNull answer for that record instead of the current
// row, so it must be cleared on a throw as well.
bool Query::acceptRecord(RowStore::Record record)
{
    if (!m_filtered || !m_onFilterRecord)
        return true;
    m_testRecord = record;
    bool accept = true;
    try {
        m_onFilterRecord(*this, accept);
    } catch (...) {
        m_testRecord = nullptr;
        throw;
    }
    m_testRecord = nullptr;
    return accept;
}

void Query::startReading()
{
    if (!m_connection)
        throw Error(QStringLiteral("The database connection is not active"));
    if (m_sql.isEmpty())
        throw Error(QStringLiteral("Cannot open the list: it has no statement"));
    const QByteArray sql = Cp1250::encode(m_sql.text());
    // Rows of this list's previous statement are not wanted any more.
    dropUnfetched();
    // Had this list's old result not been dropped above, command() would make the list finish
    // reading it for nothing.
    MYSQL* mysql = m_connection->command();
    if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        m_connection->raise();
    // Rows are streamed straight into the compact store instead of being buffered by the client first.
    MysqlResultPtr result(mysql_use_result(mysql));
    if (!result) {
        // No result and no columns means a statement such as UPDATE, which has already run by now;
        // with columns expected, it is an error of the server or the connection.
        if (mysql_field_count(mysql) == 0)
            throw Error(QStringLiteral("Cannot open the list: the statement returns no rows"));
        m_connection->raise();
    }

    const unsigned int count = mysql_num_fields(result.get());
    const MYSQL_FIELD* defs = mysql_fetch_fields(result.get());
    std::vector<FieldDef> fields(count);
    for (unsigned int i = 0; i < count; ++i) {
        const MYSQL_FIELD& f = defs[i];
        FieldDef& d = fields[i];
        d.name = Cp1250::decode(f.name, f.name_length);
        // The name behind an alias: for `SELECT a AS b` the list finds the field as b, while a
        // write must name a.
        d.originName = QByteArray(f.org_name, f.org_name_length);
        d.table = QByteArray(f.org_table, f.org_table_length);
        d.database = QByteArray(f.db, f.db_length);
        d.type = f.type;
        d.autoIncrement = (f.flags & AUTO_INCREMENT_FLAG) != 0;
        d.isInteger = isIntegerType(f.type);
        d.isNumeric = isNumericType(f.type);
    }

    // The statement has been answered: the new rows replace the old ones.
    m_fields = std::move(fields);
    m_store.reset(int(count));
    m_rows.clear();
    m_unfiltered.clear();
    m_result = std::move(result);
    // From here until dropUnfetched, a new statement on the connection makes this list finish
    // reading first.
    m_connection->setStreaming(this);
}

// Reads until `rows` more rows are taken in or the result ends, and returns how many were. With a
// filter that passes one row in ten, 50 rows cost about 500 reads. Without an open result it
// returns 0.
int Query::fetchMore(int rows)
{
    if (!m_result)
        return 0;
    const int first = fetchedCount();
    std::vector<RowStore::Record> batch;
    // Whatever arrived is added and announced, also when reading breaks off.
    const auto announce = [this, first, &batch] {
        if (m_resetting) {
            // Part of a reset, which tells the whole change at its end.
            m_rows.insert(m_rows.end(), batch.begin(), batch.end());
            return;
        }
        if (!batch.empty()) {
            // With 50 rows held and 20 arriving, first is 50 and last 69.
            const int last = first + int(batch.size()) - 1;
            emit rowsAboutToBeFetched(first, last);
            m_rows.insert(m_rows.end(), batch.begin(), batch.end());
            emit rowsFetched(first, last);
        }
        // A list that had no row to show gets its first one as soon as one arrives.
        if (m_current < 0 && !m_rows.empty() && m_state == State::Browse) {
            m_current = 0;
            emit currentChanged(m_current);
        }
    };
    MYSQL_RES* result = m_result.get();
    // With filtering on, a rowset counts the rows the list takes, not the rows read.
    while (int(batch.size()) < rows) {
        MYSQL_ROW row = mysql_fetch_row(result);
        if (!row) {
            std::optional<Error> failure;
            // A null row means the end or a failure, and only the error number tells which. It is
            // taken before the result is freed, and thrown after the rows that did arrive are
            // announced.
            if (mysql_errno(m_connection->handle()) != 0)
                failure = m_connection->error(QStringLiteral("Cannot read the rows"));
            // Dropped before the announcement, so a slot that asks for more rows gets 0 instead of
            // reading an ended result.
            dropUnfetched();
            announce();
            if (failure)
                throw *failure;
            return int(batch.size());
        }
        const RowStore::Record rec = m_store.add(row, mysql_fetch_lengths(result));
        if (m_filtered) {
            // Kept before it is tested, so that a rejected row is there again when filtering is
            // turned off.
            m_unfiltered.push_back(rec);
            bool accepted = false;
            try {
                accepted = acceptRecord(rec);
            } catch (...) {
                announce();
                throw;
            }
            if (!accepted)
                continue;
        }
        batch.push_back(rec);
    }
    announce();
    return int(batch.size());
}

// Ends because fetchMore drops the result at its last row; a read error drops it too and leaves by
// the throw.
void Query::fetchAll()
{
    // In large rowsets: each is held twice for a moment while it is added.
    while (m_result)
        fetchMore(RowsetSize * 64);
}

void Query::dropUnfetched()
{
    if (!m_result)
        return;
    // Freeing an unfinished result reads and discards what the server still sends.
    m_result.reset();
    if (m_connection && m_connection->streaming() == this)
        m_connection->setStreaming(nullptr);
}

// Reads the whole result to count it. A new row not yet posted counts, a row the filter rejected
// does not.
int Query::RecordCount()
{
    fetchAll();
    return fetchedCount();
}

// True on the last row already, not behind it: with rows 0 to 2 and current 2, 2 + 1 >= 3 holds
// once fetchMore has found nothing more. Only the last fetched row causes a read.
bool Query::Eof()
{
    if (m_current < 0)
        return true;
    if (m_current + 1 >= fetchedCount())
        fetchMore();
    return m_current + 1 >= fetchedCount();
}

void Query::Last()
{
    fetchAll();
    setRecNo(fetchedCount() - 1);
}

// Runs a change of the whole list between the two reset signals. Meanwhile m_resetting keeps
// fetchMore from announcing rows one batch at a time. The closing signals go out after a throw
// too, since a listener told of the start waits for the end.
void Query::resetRows(const std::function<void()>& change)
{
    emit rowsAboutToBeReset();
    m_resetting = true;
    try {
        change();
    } catch (...) {
        m_resetting = false;
        emit rowsReset();
        emit currentChanged(m_current);
        throw;
    }
    m_resetting = false;
    emit rowsReset();
    emit currentChanged(m_current);
}

void Query::Open()
{
    if (Active())
        return;
    resetRows([this] {
        startReading();
        try {
            fetchMore();
        } catch (...) {
            // The state is set only after the first rowset, so a failed opening leaves the list
            // closed; the fields and rows taken in so far go, to match that.
            m_fields.clear();
            m_rows.clear();
            throw;
        }
        m_current = m_rows.empty() ? -1 : 0;
        m_modified = false;
        setState(State::Browse);
    });
}

// A pending edit is thrown away here, not posted; a caller who wants it saved settles first.
void Query::Close()
{
    if (!Active())
        return;
    resetRows([this] {
        dropUnfetched();
        m_rows.clear();
        // clear() alone would keep the vector's memory.
        m_rows.shrink_to_fit();
        m_unfiltered.clear();
        m_unfiltered.shrink_to_fit();
        m_store.reset(0);
        m_fields.clear();
        m_current = -1;
        m_pending = {};
        m_modified = false;
        setState(State::Closed);
    });
}

// When a join yields two columns of one name, the first is found.
int Query::fieldIndex(const QString& name) const
{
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

int Query::keyColumn() const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].autoIncrement)
            return int(i);
    return -1;
}

// Writes go to the table that the first auto-increment column comes from. A key without a table
// name gives no target, so it is refused like a missing one.
QByteArray Query::qualifiedTable() const
{
    const int key = keyColumn();
    if (key < 0 || m_fields[std::size_t(key)].table.isEmpty())
        throw Error(QStringLiteral("Cannot write the row: the list has no auto-increment key column of a table"));
    const FieldDef& k = m_fields[std::size_t(key)];
    return k.database.isEmpty() ? quoteIdentifier(k.table)
                                : quoteIdentifier(k.database) + '.' + quoteIdentifier(k.table);
}

// The pending row answers from the buffer, since a new row has only a null record and an edited
// one still has its old values there.
QString Query::text(int row, int column) const
{
    if (row == pendingRow())
        return m_pending.values[std::size_t(column)];
    return recordText(record(row), column);
}

bool Query::isNull(int row, int column) const
{
    if (row == pendingRow())
        return m_pending.isNull[std::size_t(column)] != 0;
    return recordIsNull(record(row), column);
}

QString Query::currentText(int column) const
{
    if (m_testRecord)
        return recordText(m_testRecord, column);
    if (m_current < 0)
        return {};
    return text(m_current, column);
}

bool Query::currentIsNull(int column) const
{
    if (m_testRecord)
        return recordIsNull(m_testRecord, column);
    if (m_current < 0)
        return true;
    return isNull(m_current, column);
}

// Checks the value completely before an edit begins, so a refused one leaves the state and the
// pending row as they were. A null QString stands for NULL; an empty one stays an empty text,
// except in a numeric column.
void Query::setCurrentText(int column, const QString& value)
{
    checkActive("modify a field");
    const FieldDef& def = m_fields.at(std::size_t(column));
    if (def.readOnly())
        throw Error(QStringLiteral("Field '%1' cannot be modified").arg(def.name));

    QString v = value;
    bool null = value.isNull();
    if (def.isNumeric && !null) {
        v = value.trimmed();
        // In a numeric column " 12 " becomes "12" and a blank text becomes NULL.
        if (v.isEmpty()) {
            null = true;
        } else {
            bool ok = false;
            if (def.isInteger)
                v.toLongLong(&ok);
            else
                v.toDouble(&ok);
            if (!ok)
                throw Error(
                    QStringLiteral("'%1' is not a valid %2 value for field '%3'")
                        .arg(value, def.isInteger ? QStringLiteral("integer") : QStringLiteral("numeric"), def.name));
        }
    }
    // Not Edit(), which first asks the open editors for their text: this write may come from one
    // of them.
    if (m_state == State::Browse)
        beginEdit();
    const auto i = std::size_t(column);
    m_pending.values[i] = null ? QString() : v;
    m_pending.isNull[i] = null ? 1 : 0;
    // Post sends the columns marked here, even when the value set equals the old one.
    m_pending.changed[i] = 1;
    m_modified = true;
    emit rowChanged(m_current);
}

// Puts an empty pending row at `position`, or behind all rows when it is negative, after settling
// the row pending before.
void Query::startNewRow(int position)
{
    checkActive("add a row");
    // Noted first, because settling clears it. With an untouched new row at 2 and a position of 5,
    // dropping row 2 moves the place to 4.
    const int pending = pendingRow();
    if (settleDroppingRow() && pending < position)
        --position;
    if (position < 0)
        fetchAll(); // a row appended goes behind every row of the list
    const std::size_t n = m_fields.size();
    m_pending.values.assign(n, QString());
    m_pending.isNull.assign(n, 1);
    // Nothing is marked as changed, so a column left alone is not sent and the server fills in its
    // default.
    m_pending.changed.assign(n, 0);
    m_modified = false;
    // Settling may have dropped a row, so the place is worked out only now.
    position = position < 0 ? fetchedCount() : std::clamp(position, 0, fetchedCount());
    m_rowBeforeInsert = m_current;
    // The new row has no stored record until it is posted; its values live in the pending row.
    emit rowAboutToBeInserted(position);
    m_rows.insert(m_rows.begin() + position, nullptr);
    if (m_filtered) {
        // The place in the full list is just before the row that follows in the filtered one: with
        // A, B, C, D kept, B and D shown and position 1, the full list becomes A, B, C, new, D.
        const auto at = position < fetchedCount() - 1
                            ? std::find(m_unfiltered.begin(), m_unfiltered.end(), m_rows[std::size_t(position) + 1])
                            : m_unfiltered.end();
        m_unfiltered.insert(at, nullptr);
    }
    m_current = position;
    // Set directly rather than by setState, so that stateChanged goes out last, when the row is in
    // the list and current.
    m_state = State::Insert;
    emit rowInserted(position);
    emit currentChanged(m_current);
    emit stateChanged(m_state);
}

void Query::Append()
{
    startNewRow(-1);
}

void Query::Insert()
{
    // On an empty list the current row is -1, which makes this an append.
    startNewRow(m_current);
}

void Query::Edit()
{
    checkActive("edit");
    // A cell still open takes its text to the row first, so that the caller sees the row as typed.
    applyControls();
    beginEdit();
}

// Copies the current row into the pending buffer with no column marked as changed. An edit already
// going on keeps its buffer, and an empty list gets a new row instead.
void Query::beginEdit()
{
    checkActive("edit");
    if (m_state == State::Insert || m_state == State::Edit)
        return;
    if (m_rows.empty()) {
        Insert();
        return;
    }
    const std::size_t n = m_fields.size();
    m_pending.values.resize(n);
    m_pending.isNull.resize(n);
    m_pending.changed.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        m_pending.isNull[i] = recordIsNull(record(m_current), int(i)) ? 1 : 0;
        m_pending.values[i] = m_pending.isNull[i] ? QString() : recordText(record(m_current), int(i));
    }
    m_modified = false;
    setState(State::Edit);
}

RowStore::Record Query::storePending()
{
    const std::size_t n = m_fields.size();
    // Holds the encoded texts until the store has taken them, as `values` only points into them; a
    // null pointer there marks NULL.
    std::vector<QByteArray> bytes(n);
    std::vector<const char*> values(n);
    std::vector<unsigned long> lengths(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (m_pending.isNull[i]) {
            values[i] = nullptr;
            continue;
        }
        bytes[i] = Cp1250::encode(m_pending.values[i]);
        values[i] = bytes[i].constData();
        lengths[i] = static_cast<unsigned long>(bytes[i].size());
    }
    return m_store.add(values.data(), lengths.data());
}

void Query::Post()
{
    checkActive("post");
    // Comes before the state check, because an editor's text may be what starts the edit.
    applyControls();
    if (m_state != State::Insert && m_state != State::Edit)
        return;

    const int key = keyColumn();
    const QByteArray table = qualifiedTable();
    // Encode every value first: a text the code page cannot hold stops the write before anything is sent.
    std::vector<QByteArray> columns;
    std::vector<std::optional<QByteArray>> params;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        // The key is never sent: the server gives a new row its id, and an existing row keeps the
        // one it has.
        if (!m_pending.changed[i] || int(i) == key)
            continue;
        columns.push_back(quoteIdentifier(m_fields[i].originName));
        if (m_pending.isNull[i])
            params.emplace_back(std::nullopt);
        else
            params.emplace_back(Cp1250::encode(m_pending.values[i]));
    }

    if (m_state == State::Insert) {
        const Statement::Result r = Statement::execute(*m_connection, Statement::insert(table, columns), params,
                                                       QStringLiteral("Cannot insert the row"));
        const auto k = std::size_t(key);
        // The stored row needs its id for a later update or deletion. Columns the server filled by
        // itself still show as null until the list is read again.
        m_pending.values[k] = QString::number(r.insertId);
        m_pending.isNull[k] = 0;
    } else if (!columns.empty()) {
        const std::string_view id = RowStore::value(record(m_current), FieldCount(), key);
        // Last among the parameters, since the key's condition follows the assigned columns in the
        // statement.
        params.emplace_back(QByteArray(id.data(), qsizetype(id.size())));
        const QByteArray sql =
            Statement::update(table, columns, quoteIdentifier(m_fields[std::size_t(key)].originName));
        const Statement::Result r =
            Statement::execute(*m_connection, sql, params, QStringLiteral("Cannot update the row"));
        // Matched rows are counted, so writing an unchanged value still gives 1, while 0 means
        // that the row is gone. The throw comes before the buffer is cleared, so what was typed
        // stays.
        if (r.affected != 1)
            throw Error(QStringLiteral("Update command affected %1 records instead of 1").arg(r.affected));
    }

    // Null for a new row, which lets std::replace below find its placeholder just as it finds an
    // edited row's old record. The filter is not asked again, so the row stays listed.
    const RowStore::Record old = m_rows[std::size_t(m_current)];
    const RowStore::Record fresh = storePending();
    m_rows[std::size_t(m_current)] = fresh;
    if (m_filtered)
        std::replace(m_unfiltered.begin(), m_unfiltered.end(), old, fresh);
    m_modified = false;
    m_pending = {};
    setState(State::Browse);
    emit rowChanged(m_current);
}

void Query::Cancel()
{
    if (m_state != State::Insert && m_state != State::Edit)
        return;
    const int row = m_current;
    const bool inserting = m_state == State::Insert;
    m_pending = {};
    m_modified = false;
    m_state = State::Browse;
    if (inserting) {
        emit rowAboutToBeRemoved(row);
        m_rows.erase(m_rows.begin() + row);
        if (m_filtered)
            m_unfiltered.erase(std::find(m_unfiltered.begin(), m_unfiltered.end(), nullptr));
        // Returns to the row that was current before the insertion: appending behind rows 0 to 4
        // with row 4 current comes back to 4. Only a list that was empty then and has received
        // rows since starts at 0.
        m_current = std::min(m_rowBeforeInsert, fetchedCount() - 1);
        if (m_current < 0 && fetchedCount() > 0)
            m_current = 0;
        emit rowRemoved(row);
        emit currentChanged(m_current);
    } else {
        emit rowChanged(row);
    }
    emit stateChanged(m_state);
}

void Query::Delete()
{
    checkActive("delete");
    // A new row is unknown to the server, so dropping it from the list is all there is to do.
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    if (m_rows.empty())
        throw Error(QStringLiteral("Cannot delete: the list is empty"));
    const int key = keyColumn();
    const QByteArray table = qualifiedTable();
    const std::string_view id = RowStore::value(record(m_current), FieldCount(), key);
    const QByteArray sql = Statement::remove(table, quoteIdentifier(m_fields[std::size_t(key)].originName));
    const Statement::Result r = Statement::execute(*m_connection, sql, {QByteArray(id.data(), qsizetype(id.size()))},
                                                   QStringLiteral("Cannot delete the row"));
    // Thrown before the list is touched: a row the server did not delete stays listed.
    if (r.affected != 1)
        throw Error(QStringLiteral("Delete command affected %1 records instead of 1").arg(r.affected));

    // Typed changes are given up only now that the server has deleted the row.
    if (m_state == State::Edit) {
        m_pending = {};
        m_modified = false;
        setState(State::Browse);
    }
    const int row = m_current;
    const RowStore::Record gone = m_rows[std::size_t(row)];
    emit rowAboutToBeRemoved(row);
    m_rows.erase(m_rows.begin() + row);
    if (m_filtered)
        m_unfiltered.erase(std::find(m_unfiltered.begin(), m_unfiltered.end(), gone));
    // The row behind moves up and becomes current. Of five rows, deleting 2 leaves 2 current,
    // deleting 4 leaves 3, and deleting an only row leaves -1.
    m_current = std::min(row, fetchedCount() - 1);
    emit rowRemoved(row);
    emit currentChanged(m_current);
}

void Query::addEditor(QObject* owner, std::function<void()> apply)
{
    // An owner has one entry at most; registering again replaces its function.
    removeEditor(owner);
    m_editors.emplace_back(owner, std::move(apply));
}

void Query::removeEditor(QObject* owner)
{
    std::erase_if(m_editors, [owner](const auto& e) { return e.first == owner || !e.first; });
}

void Query::applyControls()
{
    // An editor applying its text writes to the row, which must not ask it again.
    if (m_applyingControls)
        return;
    m_applyingControls = true;
    // A copy: an editor may close, and so unregister, while it applies its text.
    const auto editors = m_editors;
    try {
        for (const auto& [owner, apply] : editors)
            if (owner)
                apply();
    } catch (...) {
        m_applyingControls = false;
        throw;
    }
    m_applyingControls = false;
}

void Query::settle()
{
    settleDroppingRow();
}

// Posts a pending row that was modified and cancels one that was not. Returns true only when an
// untouched new row left the list, so that callers holding a row number can shift it. A failing
// Post throws through, which stops the caller's move.
bool Query::settleDroppingRow()
{
    if (m_state != State::Insert && m_state != State::Edit)
        return false;
    // An editor's open text sets m_modified, so it must arrive before the test.
    applyControls();
    if (m_modified) {
        Post();
        return false;
    }
    // Read before Cancel, which resets the state.
    const bool dropsRow = m_state == State::Insert;
    Cancel();
    return dropsRow;
}

// Fetches until the row has arrived, or takes the last row when the result ends sooner. A negative
// number gives the first row, and an empty list is left as it is.
void Query::setRecNo(int row)
{
    checkActive("move");
    while (row >= fetchedCount() && canFetchMore())
        fetchMore();
    if (m_rows.empty())
        return;
    row = std::clamp(row, 0, fetchedCount() - 1);
    if (row == m_current)
        return;
    const int pending = pendingRow();
    // Dropping an untouched new row shifts the rows behind it.
    if (settleDroppingRow() && pending < row)
        --row;
    moveTo(row);
}

void Query::moveTo(int row)
{
    // Asked again because settling may already have made this row the current one.
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(m_current);
}

void Query::Next()
{
    checkActive("move");
    // Eof reads the next rowset when the current row is the last one fetched, so stepping goes on
    // over the whole result.
    if (m_current >= 0 && !Eof())
        setRecNo(m_current + 1);
}

void Query::Prior()
{
    checkActive("move");
    if (m_current > 0)
        setRecNo(m_current - 1);
}

// Searches from the first row, over the whole result, and moves to the first match. Integers
// compare as numbers, so "007" finds 7; texts must be equal to the letter, and NULL matches
// nothing.
bool Query::Locate(const QString& fieldName, const QVariant& value)
{
    checkActive("locate");
    const int column = FieldByName(fieldName).index();
    const FieldDef& def = m_fields[std::size_t(column)];
    const QString wanted = value.toString();
    qlonglong wantedNumber = 0;
    if (def.isInteger) {
        // The value is converted to the column's type first; text that is no number matches nothing.
        bool ok = false;
        wantedNumber = wanted.trimmed().toLongLong(&ok);
        if (!ok)
            return false;
    }
    fetchAll();
    for (int row = 0; row < fetchedCount(); ++row) {
        // A new row has no stored record to compare.
        if (row == pendingRow() && m_state == State::Insert)
            continue;
        bool null = false;
        const std::string_view raw = RowStore::value(record(row), FieldCount(), column, &null);
        if (null)
            continue;
        bool match = false;
        if (def.isInteger) {
            bool ok = false;
            // toLongLong gives 0 for what it cannot read, so without `ok` such a value would match
            // a wanted 0.
            match = QByteArray(raw.data(), qsizetype(raw.size())).toLongLong(&ok) == wantedNumber && ok;
        } else {
            match = Cp1250::decode(raw.data(), qsizetype(raw.size())) == wanted;
        }
        if (match) {
            setRecNo(row);
            return true;
        }
    }
    return false;
}

// Runs the statement again and returns to the same entry, found by its key or else by a column
// called id.
void Query::Refresh()
{
    checkActive("refresh");
    // Before anything is sent: a pending row that cannot be posted stops the refresh instead of
    // being lost.
    settle();
    int idColumn = keyColumn();
    if (idColumn < 0)
        idColumn = fieldIndex(QStringLiteral("id"));
    const bool wasEmpty = m_rows.empty();
    const int position = m_current;
    const QString id = idColumn >= 0 && m_current >= 0 ? currentText(idColumn) : QString();

    resetRows([&] {
        startReading();
        // Set only after startReading, so a statement the server refuses leaves the old rows and
        // their current one in place.
        m_current = -1;
        try {
            fetchAll();
        } catch (...) {
            // The rows that did arrive stay listed, the first of them current.
            m_current = m_rows.empty() ? -1 : 0;
            throw;
        }
        int current = -1;
        if (!m_rows.empty()) {
            if (idColumn >= 0 && !wasEmpty) {
                for (int row = 0; row < fetchedCount(); ++row)
                    if (recordText(record(row), idColumn) == id) {
                        current = row;
                        break;
                    }
            }
            if (current < 0)
                current = wasEmpty ? 0 : std::min(position, fetchedCount() - 1);
        }
        m_current = current;
    });
}

void Query::setFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    if (Active())
        settle();
    m_filtered = filtered;
    if (!Active())
        return;
    resetRows([this, filtered] {
        if (filtered) {
            // Covers the rows fetched so far; fetchMore tests the later ones as they arrive.
            m_unfiltered = m_rows;
            std::vector<RowStore::Record> rows;
            for (RowStore::Record rec : m_unfiltered)
                if (acceptRecord(rec))
                    rows.push_back(rec);
            m_rows = std::move(rows);
        } else {
            m_rows = std::move(m_unfiltered);
            m_unfiltered.clear();
        }
        m_current = m_rows.empty() ? -1 : 0;
    });
    // Rows still to come may hold the first one that passes.
    if (m_rows.empty())
        fetchMore();
}

} // namespace kb
