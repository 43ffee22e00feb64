#include "history/EntryHistory.h"

#include "db/Identifier.h"
#include "db/Statement.h"
#include "history/IdTaken.h"
#include "schema/Schema.h"

#include <charconv>

namespace history {

namespace {

// The server's errors for a refused privilege, and for a key already held.
constexpr unsigned int TableAccessDenied = 1142; // ER_TABLEACCESS_DENIED_ERROR
constexpr unsigned int DbAccessDenied = 1044;    // ER_DBACCESS_DENIED_ERROR
constexpr unsigned int SpecificDenied = 1227;    // ER_SPECIFIC_ACCESS_DENIED_ERROR
constexpr unsigned int DuplicateKey = 1062;      // ER_DUP_ENTRY

qint64 number(const std::optional<QByteArray>& value)
{
    qint64 result = 0;
    if (value)
        std::from_chars(value->constData(), value->constData() + value->size(), result);
    return result;
}

QByteArray quoted(const QString& name)
{
    return db::quoteIdentifier(name).toUtf8();
}

QByteArray table()
{
    return quoted(schema::table);
}

// "id, ZVIRE, ..., VOLATLEKARE" with `prefix` before each name.
QString columnList(const QString& prefix = {})
{
    QStringList names;
    for (const QLatin1String& c : schema::columns)
        names << prefix + db::quoteIdentifier(QString(c));
    return names.join(QStringLiteral(", "));
}

// A row of columnList() followed by row_start and row_end. The times keep their microseconds in
// `start` and `end`, which tell a version's successor (it starts the moment its predecessor ends).
struct Row
{
    Version version;
    QByteArray start;
    QByteArray end;
};

Row versionOf(const std::vector<std::optional<QByteArray>>& row)
{
    Row r;
    r.version.id = number(row[0]);
    for (int c = 0; c < Version::ColumnCount; ++c)
        if (const auto& value = row[std::size_t(1 + c)])
            r.version.values[std::size_t(c)] = QString::fromUtf8(*value);
    r.start = row[7].value_or(QByteArray());
    r.end = row[8].value_or(QByteArray());
    // The server's own format: "2026-12-15 10:20:30.123456", in the session's time zone.
    const auto time = [](const QByteArray& text) {
        return QDateTime::fromString(QString::fromLatin1(text.left(23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    r.version.written = time(r.start);
    r.version.replaced = time(r.end);
    return r;
}

} // namespace

bool EntryHistory::versioned()
{
    return db::Statement::returnsRows(m_connection,
                                      "select 1 from information_schema.tables where table_schema = database() "
                                      "and table_name = ? and table_type = 'SYSTEM VERSIONED'",
                                      {QByteArray(schema::table.data(), schema::table.size())},
                                      QStringLiteral("Cannot read whether the table keeps versions"));
}

std::vector<Version> EntryHistory::versions(qint64 id)
{
    const QString context = QStringLiteral("Cannot read the history of entry %1").arg(id);
    const QByteArray key = QByteArray::number(id);
    const QByteArray idColumn = quoted(schema::id);
    const auto rows = db::Statement::rows(
        m_connection,
        QStringLiteral("select %1, row_start, row_end from %2 for system_time all where %3 = ? order by row_start desc")
            .arg(columnList(), QString::fromUtf8(table()), QString::fromUtf8(idColumn))
            .toUtf8(),
        {key}, context);
    // The newest version is the current one while the entry exists.
    const bool exists =
        !rows.empty() && db::Statement::returnsRows(
                             m_connection, "select 1 from " + table() + " where " + idColumn + " = ?", {key}, context);
    std::vector<Version> result;
    result.reserve(rows.size());
    QByteArray laterStart;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Row r = versionOf(rows[i]);
        r.version.current = i == 0 && exists;
        if (r.version.current)
            r.version.replaced = QDateTime();
        else
            r.version.deleted = i == 0 || laterStart != r.end;
        laterStart = r.start;
        result.push_back(std::move(r.version));
    }
    return result;
}

std::vector<Version> EntryHistory::deleted()
{
    const QString idColumn = db::quoteIdentifier(QString(schema::id));
    const QString sql =
        QStringLiteral("select %1, v.row_start, v.row_end from %2 for system_time all as v "
                       "join (select %3, max(row_end) as last_end from %2 for system_time all group by %3) as l "
                       "on l.%3 = v.%3 and l.last_end = v.row_end "
                       "where not exists (select 1 from %2 as c where c.%3 = v.%3) "
                       "order by v.row_end desc, v.%3")
            .arg(columnList(QStringLiteral("v.")), QString::fromUtf8(table()), idColumn);
    std::vector<Version> result;
    for (const auto& row :
         db::Statement::rows(m_connection, sql.toUtf8(), {}, QStringLiteral("Cannot read the deleted entries"))) {
        Row r = versionOf(row);
        r.version.deleted = true;
        result.push_back(std::move(r.version));
    }
    return result;
}

qint64 EntryHistory::restoreDeleted(const Version& last, bool underOldId)
{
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
        const auto result = db::Statement::execute(m_connection, db::Statement::insert(table(), columns), params,
                                                   QStringLiteral("Cannot restore entry %1").arg(last.id));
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
        db::Statement::integers(m_connection, "select count(*) from " + table(), {}, context);
    s.entries = entries.value(0);
    if (versioned())
        s.versions = db::Statement::integers(
                         m_connection,
                         "select count(*) from " + table() + " for system_time all where row_end < now(6)", {}, context)
                         .value(0);
    s.bytes = db::Statement::integers(m_connection,
                                      "select data_length + index_length from information_schema.tables "
                                      "where table_schema = database() and table_name = ?",
                                      {QByteArray(schema::table.data(), schema::table.size())}, context)
                  .value(0);
    return s;
}

void EntryHistory::enable()
{
    db::Statement::execute(m_connection, "alter table " + table() + " add system versioning", {},
                           QStringLiteral("Cannot make the table keep versions"));
}

qint64 EntryHistory::countOlderThan(int days)
{
    return db::Statement::integers(m_connection,
                                   "select count(*) from " + table() +
                                       " for system_time all where row_end < now(6) - interval ? day",
                                   {QByteArray::number(days)}, QStringLiteral("Cannot count the old versions"))
        .value(0);
}

void EntryHistory::prune(int days)
{
    db::Statement::execute(m_connection,
                           "delete history from " + table() + " before system_time now(6) - interval ? day",
                           {QByteArray::number(days)}, QStringLiteral("Cannot drop the old versions"));
}

bool EntryHistory::isDenied(const db::Error& error)
{
    return error.code() == TableAccessDenied || error.code() == DbAccessDenied || error.code() == SpecificDenied;
}

} // namespace history
