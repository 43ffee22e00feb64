#include "db/InsertOnce.h"

#include "db/Connection.h"
#include "db/ConnectionLost.h"
#include "db/Identifier.h"
#include "db/UncertainInsert.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace db {

namespace {
constexpr int NoSuchThread = 1094;

// What the user is told, in Czech; what was being done and why it cannot be told, for the administrator.
UncertainInsert uncertain(const QString& context, const QString& why)
{
    return UncertainInsert(QStringLiteral("Spojení se přerušilo po odeslání nové položky a nelze zjistit, zda ji "
                                          "server uložil."),
                           0,
                           context + QStringLiteral(": the program cannot tell whether the server saved it (") + why +
                               QLatin1Char(')'));
}
} // namespace

namespace {

// The server's start, in seconds since the epoch, and the current session's id. The start is
// computed from the uptime, so it may differ by a second between two readings.
const QByteArray serverRunSql = "SELECT UNIX_TIMESTAMP() - CAST(VARIABLE_VALUE AS SIGNED), CONNECTION_ID() FROM "
                                "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'UPTIME'";

qlonglong number(const Statement::Rows& rows, std::size_t column)
{
    if (rows.empty() || rows.front().size() <= column || !rows.front()[column])
        return 0;
    return rows.front()[column]->toLongLong();
}

bool isText(const QByteArray& dataType)
{
    const QByteArray t = dataType.toLower();
    return t.contains("char") || t.contains("text") || t == "enum" || t == "set";
}

// "column <=> value", byte for byte for texts: a collation would take 'MA PES TEPLOTU? ' for
// 'Má pes teplotu?'.
QByteArray same(const QByteArray& column, const QByteArray& value, bool text)
{
    return text ? "BINARY " + column + " <=> BINARY " + value : column + " <=> " + value;
}

} // namespace

std::optional<qlonglong> InsertOnce::find(Connection& connection, const Sent& sent, const QString& context)
{
    // Runs first, so that the connection is open again for what follows.
    const Statement::Rows run = Statement::rows(connection, serverRunSql, {}, context);
    // After a restart the old session is gone, and its id may be a colleague's session now, or this one.
    const bool sameRun = connection.serverInUse() == sent.server && qAbs(number(run, 0) - sent.serverStart) <= 1;
    const qulonglong own = qulonglong(number(run, 1));
    const QByteArray aliveSql = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ? AND HOST = ?";
    const Statement::Params oldSession{QByteArray::number(sent.session), sent.clientAddress};
    if (sameRun && own != sent.session && Statement::integers(connection, aliveSql, oldSession, context).value(0) > 0) {
        // The old session may still be running the insert (waiting for a lock, say). Ended, it has
        // either committed the row or rolled it back, and the look below sees which.
        try {
            Statement::execute(connection, "KILL CONNECTION " + QByteArray::number(sent.session), {}, context);
        } catch (const ConnectionLost&) {
            throw;
        } catch (const Error& e) {
            if (!e.message().contains(QStringLiteral("] %1:").arg(NoSuchThread)))
                throw uncertain(context, e.message());
        }
        const QDeadlineTimer deadline(std::chrono::seconds(connection.settings().readTimeout));
        while (Statement::integers(connection, aliveSql, oldSession, context).value(0) > 0) {
            if (deadline.hasExpired())
                throw uncertain(context, QStringLiteral("its old session does not end"));
            QThread::msleep(20);
        }
    }

    // Every column of the row as the insert made it: the values sent, and each other column's default.
    const Statement::Rows columns = Statement::rows(
        connection,
        "SELECT COLUMN_NAME, DATA_TYPE, IS_NULLABLE, COLUMN_DEFAULT, EXTRA FROM information_schema.COLUMNS "
        "WHERE TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION",
        {sent.table.database, sent.table.name}, context);
    QByteArray sql = "SELECT " + sent.key + " FROM " + sent.table.quoted + " WHERE " + sent.key + " > ?";
    Statement::Params params{QByteArray::number(sent.keyBefore)};
    for (const auto& c : columns) {
        const QByteArray name = quoteIdentifier(c.at(0).value_or(QByteArray()));
        const bool text = isText(c.at(1).value_or(QByteArray()));
        const auto sentAt = std::find_if(sent.columns.begin(), sent.columns.end(), [&](const QByteArray& n) {
            return n.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (sentAt != sent.columns.end()) {
            sql += " AND " + same(name, "?", text);
            params.push_back(sent.params[std::size_t(sentAt - sent.columns.begin())]);
            continue;
        }
        // The key is compared above; a generated or time-stamped value, or a column without a default,
        // cannot be known before the insert.
        const QByteArray extra = c.at(4).value_or(QByteArray());
        const std::optional<QByteArray>& def = c.at(3);
        const bool nullable = c.at(2).value_or(QByteArray()) == "YES";
        if (!extra.isEmpty() || (def && def->contains('(')) || (!def && !nullable))
            continue;
        sql += " AND " + same(name, "DEFAULT(" + name + ')', text);
    }
    sql += " ORDER BY " + sent.key + " LIMIT 2";
    const QList<qlonglong> keys = Statement::integers(connection, sql, params, context);
    if (keys.size() > 1)
        throw uncertain(context, QStringLiteral("more than one row with its values has been added"));
    if (keys.empty())
        return std::nullopt;
    return keys.front();
}

qlonglong InsertOnce::run(Connection& connection, const Table& table, const QByteArray& key,
                          const std::vector<QByteArray>& columns, const Statement::Params& params,
                          const QString& context)
{
    if (m_sent) {
        const std::optional<qlonglong> found = find(connection, *m_sent, context);
        const bool same = m_sent->columns == columns && m_sent->params == params;
        m_sent.reset();
        if (found) {
            // Saved before its answer was lost; what the user changed since is written to it.
            if (!same && !columns.empty()) {
                Statement::Params values = params;
                values.emplace_back(QByteArray::number(*found));
                Statement::execute(connection, Statement::update(table.quoted, columns, key), values, context);
            }
            return *found;
        }
    }
    // One statement, so that a plain insert waits for one answer more, not three.
    const Statement::Rows before = Statement::rows(
        connection,
        "SELECT COALESCE(MAX(" + key +
            "), 0), UNIX_TIMESTAMP() - (SELECT CAST(VARIABLE_VALUE AS SIGNED) FROM "
            "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'UPTIME'), CONNECTION_ID(), (SELECT HOST FROM "
            "information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()) FROM " +
            table.quoted,
        {}, context);
    Sent sent;
    sent.keyBefore = number(before, 0);
    sent.serverStart = number(before, 1);
    sent.session = qulonglong(number(before, 2));
    sent.clientAddress = before.empty() ? QByteArray() : before.front().at(3).value_or(QByteArray());
    sent.server = connection.serverInUse();
    sent.table = table;
    sent.key = key;
    sent.columns = columns;
    sent.params = params;
    try {
        return qlonglong(
            Statement::execute(connection, Statement::insert(table.quoted, columns), params, context).insertId);
    } catch (const ConnectionLost& e) {
        if (e.statementSent())
            m_sent = std::move(sent);
        throw;
    }
}

} // namespace db
