#include "history/EntryHistory.h"

#include "db/Identifier.h"
#include "db/Statement.h"
#include "history/AlreadyRestored.h"
#include "history/IdTaken.h"
#include "history/Restores.h"
#include "schema/Schema.h"

#include <charconv>

namespace history {

namespace {

// The server's errors for a refused privilege, a key already held, and a function a cluster lacks.
constexpr unsigned int TableAccessDenied = 1142; // ER_TABLEACCESS_DENIED_ERROR
constexpr unsigned int DbAccessDenied = 1044;    // ER_DBACCESS_DENIED_ERROR
constexpr unsigned int SpecificDenied = 1227;    // ER_SPECIFIC_ACCESS_DENIED_ERROR
constexpr unsigned int DuplicateKey = 1062;      // ER_DUP_ENTRY
constexpr unsigned int NotSupportedYet = 1235;   // ER_NOT_SUPPORTED_YET

qint64 number(const std::optional<QByteArray>& value)
{
    qint64 result = 0;
    if (value)
        std::from_chars(value->constData(), value->constData() + value->size(), result);
    return result;
}

// unix_timestamp() of a TIMESTAMP(6), "1766040000.123456", as microseconds.
qint64 microseconds(const std::optional<QByteArray>& value)
{
    if (!value)
        return 0;
    const qsizetype dot = value->indexOf('.');
    const QByteArray whole = dot < 0 ? *value : value->left(dot);
    QByteArray fraction = dot < 0 ? QByteArray() : value->mid(dot + 1).left(6);
    fraction += QByteArray(6 - fraction.size(), '0');
    return number(whole) * 1000000 + number(fraction);
}

QByteArray quoted(const QString& name)
{
    return db::quoteIdentifier(name).toUtf8();
}

QString table()
{
    return db::quoteIdentifier(QString(schema::table));
}

QByteArray tableName()
{
    return QByteArray(schema::table.data(), schema::table.size());
}

// "id, ZVIRE, ..., VOLATLEKARE" with `prefix` before each name.
QString columnList(const QString& prefix = {})
{
    QStringList names;
    for (const QLatin1String& c : schema::columns)
        names << prefix + db::quoteIdentifier(QString(c));
    return names.join(QStringLiteral(", "));
}

// A digest of a version's values, alike for equal values and only for them: byte for byte (the table's
// collation takes "Pes" and "pes" for equal), a null apart from the empty text (JSON's null and "").
QString valuesDigest(const QString& prefix)
{
    QStringList values;
    for (int c = 0; c < Version::ColumnCount; ++c)
        values << QStringLiteral("cast(%1%2 as char)").arg(prefix, db::quoteIdentifier(Version::columnName(c)));
    return QStringLiteral("md5(json_array(%1))").arg(values.join(QStringLiteral(", ")));
}

// A row of columnList() followed by the period's start and end as the server shows them, then as
// unix_timestamp() gives them.
Version versionOf(const std::vector<std::optional<QByteArray>>& row)
{
    Version v;
    v.id = number(row[0]);
    for (int c = 0; c < Version::ColumnCount; ++c)
        if (const auto& value = row[std::size_t(1 + c)])
            v.values[std::size_t(c)] = QString::fromUtf8(*value);
    // The server's own format: "2026-12-15 10:20:30.123456", in the session's time zone.
    const auto time = [](const std::optional<QByteArray>& text) {
        return QDateTime::fromString(QString::fromLatin1(text.value_or(QByteArray()).left(23)),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    v.written = time(row[7]);
    v.replaced = time(row[8]);
    v.writtenAt = microseconds(row[9]);
    v.replacedAt = microseconds(row[10]);
    return v;
}

// Restores take turns: the check that a deleted version is not back yet and the insert that brings it
// back run under one named lock of the server, so that two users restoring the same entry at the same
// moment make one copy, not two. (A row lock on the deleted version would be narrower, but the server
// refuses locking reads of FOR SYSTEM_TIME.) On a Galera cluster a named lock holds on its own node only
// (older servers refuse GET_LOCK there, and then restores go on without it): a restore under the old id is
// still made once, by the key, but two under new ids on two nodes at the same moment are not held apart.
class RestoreLock final
{
    Q_DISABLE_COPY_MOVE(RestoreLock)

public:
    explicit RestoreLock(db::Connection& connection) : m_connection(connection)
    {
        try {
            const QList<qlonglong> got =
                db::Statement::integers(connection, "select get_lock(" + name() + ", 20)", {tableName()},
                                        QStringLiteral("Cannot restore the entry"));
            if (got.value(0) != 1)
                throw db::Error(QStringLiteral("Jiný uživatel právě obnovuje smazanou položku. Zkuste to znovu "
                                               "za chvíli."));
            m_held = true;
        } catch (const db::Error& e) {
            if (e.code() != NotSupportedYet)
                throw;
        }
    }
    ~RestoreLock()
    {
        if (!m_held)
            return;
        // A lost connection has released the lock on the server already.
        try {
            db::Statement::integers(m_connection, "select release_lock(" + name() + ")", {tableName()}, {});
        } catch (...) {
        }
    }

private:
    // Named locks are the server's, not the database's: the name holds the database.
    static QByteArray name() { return "left(concat('pawdesk restore ', database(), '.', ?), 64)"; }

    db::Connection& m_connection;
    bool m_held = false;
};

} // namespace

EntryHistory::EntryHistory(db::Connection& connection) : m_connection(connection) {}

bool EntryHistory::versioned()
{
    return db::Statement::returnsRows(m_connection,
                                      "select 1 from information_schema.tables where table_schema = database() "
                                      "and table_name = ? and table_type = 'SYSTEM VERSIONED'",
                                      {tableName()}, QStringLiteral("Cannot read whether the table keeps versions"));
}

const EntryHistory::Period& EntryHistory::period()
{
    if (m_period)
        return *m_period;
    // The period's columns: named as the table was versioned with them, or, versioned without, the hidden
    // row_start and row_end, which information_schema does not list. The server tells them by their
    // generation, "ROW START" and "ROW END" (older servers) or by EXTRA (newer ones).
    Period p{QStringLiteral("row_start"), QStringLiteral("row_end")};
    const auto rows =
        db::Statement::rows(m_connection,
                            "select column_name, generation_expression, extra from information_schema.columns "
                            "where table_schema = database() and table_name = ? "
                            "and (generation_expression in ('ROW START', 'ROW END') or extra like '%ROW START%' "
                            "or extra like '%ROW END%')",
                            {tableName()}, QStringLiteral("Cannot read the columns of the table"));
    for (const auto& row : rows) {
        const QString name = QString::fromUtf8(row[0].value_or(QByteArray()));
        const QByteArray kind = row[1].value_or(QByteArray()) + ' ' + row[2].value_or(QByteArray());
        (kind.contains("ROW START") ? p.start : p.end) = name;
    }
    p.start = db::quoteIdentifier(p.start);
    p.end = db::quoteIdentifier(p.end);
    m_period = p;
    return *m_period;
}

QString EntryHistory::versionColumns(const QString& prefix)
{
    const Period& p = period();
    return QStringLiteral("%1, %2%3, %2%4, unix_timestamp(%2%3), unix_timestamp(%2%4)")
        .arg(columnList(prefix), prefix, p.start, p.end);
}

QString EntryHistory::deletedCondition(const QString& alias)
{
    // Not the current row, and no version of its id starts the moment it ended (as an update's would).
    const Period& p = period();
    return QStringLiteral("not exists (select 1 from %1 as c where c.%2 = %3.%2 and c.%4 = %3.%4) "
                          "and not exists (select 1 from %1 for system_time all as n where n.%2 = %3.%2 "
                          "and n.%5 = %3.%4)")
        .arg(table(), db::quoteIdentifier(QString(schema::id)), alias, p.end, p.start);
}

std::vector<Version> EntryHistory::versions(qint64 id)
{
    const QString idColumn = db::quoteIdentifier(QString(schema::id));
    const Period& p = period();
    const auto rows = db::Statement::rows(
        m_connection,
        QStringLiteral("select %1, exists (select 1 from %2 as c where c.%3 = v.%3 and c.%4 = v.%4) "
                       "from %2 for system_time all as v where v.%3 = ? order by v.%5 desc")
            .arg(versionColumns(QStringLiteral("v.")), table(), idColumn, p.end, p.start)
            .toUtf8(),
        {QByteArray::number(id)}, QStringLiteral("Cannot read the history of entry %1").arg(id));
    std::vector<Version> result;
    result.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Version v = versionOf(rows[i]);
        v.current = rows[i][11] == QByteArray("1");
        if (v.current)
            v.replaced = QDateTime();
        else
            v.deleted = i == 0 || result.back().writtenAt != v.replacedAt;
        // The id's earlier life belongs to this entry only when this one is its restore (began with the
        // deleted version's values); else the id was given again, to another entry, and its versions are
        // that one's, listed in "Smazané položky".
        if (v.deleted && i > 0 && !v.sameValues(result.back()))
            break;
        result.push_back(std::move(v));
    }
    return result;
}

std::vector<EntryHistory::DeletedVersion> EntryHistory::everyDeleted()
{
    const QString context = QStringLiteral("Cannot read the deleted entries");
    const QString idColumn = db::quoteIdentifier(QString(schema::id));
    const Period& p = period();
    std::vector<DeletedVersion> result;
    std::vector<Restores::Deleted> deleted;
    for (const auto& row :
         db::Statement::rows(m_connection,
                             QStringLiteral("select %1, %2 from %3 for system_time all as v where %4 "
                                            "order by v.%5 desc, v.%6")
                                 .arg(versionColumns(QStringLiteral("v.")), valuesDigest(QStringLiteral("v.")), table(),
                                      deletedCondition(QStringLiteral("v")), p.end, idColumn)
                                 .toUtf8(),
                             {}, context)) {
        DeletedVersion d;
        d.version = versionOf(row);
        d.version.deleted = true;
        deleted.push_back({d.version.id, d.version.replacedAt, row[11].value_or(QByteArray())});
        result.push_back(std::move(d));
    }
    if (result.empty())
        return result;

    // The lives that began with the values of a deleted version: a version no version of its id ended at
    // the moment it started. One goes on now when its id exists and no later life of the id began.
    const QString beginsLife = QStringLiteral("not exists (select 1 from %1 for system_time all as %3 where "
                                              "%3.%2 = %4.%2 and %3.%5 = %4.%6)")
                                   .arg(table(), idColumn);
    const QString sql =
        QStringLiteral("select f.%1, unix_timestamp(f.%2), %3, exists (select 1 from %4 as c where c.%1 = f.%1 "
                       "and not exists (select 1 from %4 for system_time all as g where g.%1 = f.%1 and g.%2 > f.%2 "
                       "and %5)) from %4 for system_time all as f where %6 and %3 in (select %7 from %4 for "
                       "system_time all as d where %8)")
            .arg(idColumn, p.start, valuesDigest(QStringLiteral("f.")), table(),
                 beginsLife.arg(QStringLiteral("q"), QStringLiteral("g"), p.end, p.start),
                 beginsLife.arg(QStringLiteral("b"), QStringLiteral("f"), p.end, p.start),
                 valuesDigest(QStringLiteral("d.")), deletedCondition(QStringLiteral("d")));
    std::vector<Restores::Life> lives;
    for (const auto& row : db::Statement::rows(m_connection, sql.toUtf8(), {}, context))
        lives.push_back(
            {number(row[0]), microseconds(row[1]), row[2].value_or(QByteArray()), row[3] == QByteArray("1")});
    const auto back = Restores::match(deleted, std::move(lives));
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i].back = back[i];
    return result;
}

std::vector<Version> EntryHistory::deleted()
{
    std::vector<Version> result;
    for (DeletedVersion& d : everyDeleted())
        if (!d.back)
            result.push_back(std::move(d.version));
    return result;
}

qint64 EntryHistory::restoreDeleted(const Version& last, bool underOldId)
{
    RestoreLock lock(m_connection);
    // Back already, by this user's restore or another's, since the list was read: no second copy.
    for (const DeletedVersion& d : everyDeleted())
        if (d.back && d.version.id == last.id && d.version.replacedAt == last.replacedAt)
            throw AlreadyRestored(
                QStringLiteral("Entry %1 deleted is back already, under id %2").arg(last.id).arg(d.back->id),
                d.back->id, d.back->there);

    std::vector<QByteArray> columns;
    db::Statement::Params params;
    if (underOldId) {
        columns.push_back(quoted(schema::id));
        params.emplace_back(QByteArray::number(last.id));
    }
    for (int c = 0; c < Version::ColumnCount; ++c) {
        columns.push_back(quoted(Version::columnName(c)));
        const auto& value = last.values[std::size_t(c)];
        params.push_back(value ? std::optional<QByteArray>(value->toUtf8()) : std::nullopt);
    }
    try {
        const auto result = db::Statement::execute(m_connection, db::Statement::insert(table().toUtf8(), columns),
                                                   params, QStringLiteral("Cannot restore entry %1").arg(last.id));
        return underOldId ? last.id : qint64(result.insertId);
    } catch (const db::Error& e) {
        if (underOldId && e.code() == DuplicateKey)
            throw IdTaken(QStringLiteral("Another entry holds id %1 now").arg(last.id), last.id);
        throw;
    }
}

EntryHistory::Size EntryHistory::size()
{
    const QString context = QStringLiteral("Cannot read the size of the table");
    Size s;
    const QList<qlonglong> entries =
        db::Statement::integers(m_connection, "select count(*) from " + table().toUtf8(), {}, context);
    s.entries = entries.value(0);
    if (versioned())
        s.versions = db::Statement::integers(m_connection,
                                             QStringLiteral("select count(*) from %1 for system_time all where %2 < "
                                                            "now(6)")
                                                 .arg(table(), period().end)
                                                 .toUtf8(),
                                             {}, context)
                         .value(0);
    s.bytes = db::Statement::integers(m_connection,
                                      "select data_length + index_length from information_schema.tables "
                                      "where table_schema = database() and table_name = ?",
                                      {tableName()}, context)
                  .value(0);
    return s;
}

void EntryHistory::enable()
{
    db::Statement::execute(m_connection, "alter table " + table().toUtf8() + " add system versioning", {},
                           QStringLiteral("Cannot make the table keep versions"));
    m_period.reset();
}

qint64 EntryHistory::countOlderThan(int days)
{
    return db::Statement::integers(
               m_connection,
               QStringLiteral("select count(*) from %1 for system_time all where %2 < now(6) - interval ? day")
                   .arg(table(), period().end)
                   .toUtf8(),
               {QByteArray::number(days)}, QStringLiteral("Cannot count the old versions"))
        .value(0);
}

void EntryHistory::prune(int days)
{
    db::Statement::execute(m_connection,
                           "delete history from " + table().toUtf8() + " before system_time now(6) - interval ? day",
                           {QByteArray::number(days)}, QStringLiteral("Cannot drop the old versions"));
}

bool EntryHistory::isDenied(const db::Error& error)
{
    return error.code() == TableAccessDenied || error.code() == DbAccessDenied || error.code() == SpecificDenied;
}

} // namespace history
