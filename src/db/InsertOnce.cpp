#include "db/InsertOnce.h"

#include "db/Connection.h"
#include "db/ConnectionLost.h"
#include "db/UncertainInsert.h"

#include <QDeadlineTimer>
#include <QThread>

namespace db {

namespace {
constexpr int NoSuchThread = 1094;

QString uncertain(const QString& context, const QString& why)
{
    return context + QStringLiteral(": the connection broke after the new row was sent, and the program cannot tell "
                                    "whether the server saved it (%1)")
                         .arg(why);
}
} // namespace

std::optional<qlonglong> InsertOnce::find(Connection& connection, const Sent& sent, const QString& context)
{
    // Runs first, so that the connection is open again for what follows.
    const QList<qlonglong> alive =
        Statement::integers(connection, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?",
                            {QByteArray::number(qulonglong(sent.session))}, context);
    if (connection.serverInUse() == sent.server && alive.value(0) > 0) {
        // The old session may still be running the insert (waiting for a lock, say). Ended, it has
        // either committed the row or rolled it back, and the look below sees which.
        try {
            Statement::execute(connection, "KILL CONNECTION " + QByteArray::number(qulonglong(sent.session)), {},
                               context);
        } catch (const ConnectionLost&) {
            throw;
        } catch (const Error& e) {
            if (!e.message().contains(QStringLiteral("] %1:").arg(NoSuchThread)))
                throw UncertainInsert(uncertain(context, e.message()));
        }
        const QDeadlineTimer deadline(std::chrono::seconds(connection.settings().readTimeout));
        for (;;) {
            const QList<qlonglong> left =
                Statement::integers(connection, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?",
                                    {QByteArray::number(qulonglong(sent.session))}, context);
            if (left.value(0) == 0)
                break;
            if (deadline.hasExpired())
                throw UncertainInsert(uncertain(context, QStringLiteral("its old session does not end")));
            QThread::msleep(20);
        }
    }
    QByteArray sql = "SELECT " + sent.key + " FROM " + sent.table + " WHERE " + sent.key + " > ?";
    for (const QByteArray& column : sent.columns)
        sql += " AND " + column + " <=> ?";
    sql += " ORDER BY " + sent.key + " LIMIT 2";
    Statement::Params params{QByteArray::number(sent.keyBefore)};
    params.insert(params.end(), sent.params.begin(), sent.params.end());
    const QList<qlonglong> keys = Statement::integers(connection, sql, params, context);
    if (keys.size() > 1)
        throw UncertainInsert(uncertain(context, QStringLiteral("more than one row with its values has been added")));
    if (keys.empty())
        return std::nullopt;
    return keys.front();
}

qlonglong InsertOnce::run(Connection& connection, const QByteArray& table, const QByteArray& key,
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
                Statement::execute(connection, Statement::update(table, columns, key), values, context);
            }
            return *found;
        }
    }
    Sent sent;
    sent.keyBefore =
        Statement::integers(connection, "SELECT COALESCE(MAX(" + key + "), 0) FROM " + table, {}, context).value(0);
    sent.session = connection.sessionId();
    sent.server = connection.serverInUse();
    sent.table = table;
    sent.key = key;
    sent.columns = columns;
    sent.params = params;
    try {
        return qlonglong(Statement::execute(connection, Statement::insert(table, columns), params, context).insertId);
    } catch (const ConnectionLost& e) {
        if (e.statementSent())
            m_sent = std::move(sent);
        throw;
    }
}

} // namespace db
