#include "db/Statement.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/MysqlHandles.h"
#include "db/StatementCache.h"

#include <QScopeGuard>

#include <cstring>

#include <mysqld_error.h>

namespace db::Statement {

QByteArray insert(const QByteArray& table, const std::vector<QByteArray>& columns)
{
    QByteArray sql = "INSERT INTO " + table + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? "," : "") + columns[i];
    sql += ") VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += i ? ",?" : "?";
    sql += ')';
    return sql;
}

QByteArray update(const QByteArray& table, const std::vector<QByteArray>& columns, const QByteArray& key,
                  const std::vector<QByteArray>& conditions)
{
    QByteArray sql = "UPDATE " + table + " SET ";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + columns[i] + "=?";
    sql += " WHERE " + key + "=?";
    for (const QByteArray& condition : conditions)
        sql += " AND " + condition;
    return sql;
}

QByteArray remove(const QByteArray& table, const QByteArray& key, const std::vector<QByteArray>& conditions)
{
    QByteArray sql = "DELETE FROM " + table + " WHERE " + key + "=?";
    for (const QByteArray& condition : conditions)
        sql += " AND " + condition;
    return sql;
}

namespace {

// A statement of the connection's cache, run; its result, if any, is freed when this goes, so that the
// statement can run again.
class Run final
{
    Q_DISABLE_COPY_MOVE(Run)

public:
    explicit Run(MYSQL_STMT* stmt) : m_stmt(stmt) {}
    ~Run() { mysql_stmt_free_result(m_stmt); }
    MYSQL_STMT* get() const { return m_stmt; }

private:
    MYSQL_STMT* m_stmt;
};

// Runs sql, prepared once per session, with every value bound as text (a missing one as null).
MYSQL_STMT* prepared(Connection& connection, const QByteArray& sql, const QString& context)
{
    MYSQL* mysql = connection.command();
    if (MYSQL_STMT* stmt = connection.statements().find(sql))
        return stmt;
    MysqlStmtPtr stmt(mysql_stmt_init(mysql));
    if (!stmt)
        connection.raise(context);
    if (mysql_stmt_prepare(stmt.get(), sql.constData(), sql.size()) != 0)
        connection.raise(stmt.get(), context);
    return connection.statements().keep(sql, std::move(stmt));
}

MYSQL_STMT* run(Connection& connection, const QByteArray& sql, const Params& params, const QString& context)
{
    MYSQL_STMT* stmt = prepared(connection, sql, context);
    std::vector<MYSQL_BIND> binds(params.size());
    std::vector<my_bool> nulls(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        MYSQL_BIND& b = binds[i];
        std::memset(&b, 0, sizeof b);
        b.buffer_type = MYSQL_TYPE_STRING;
        nulls[i] = params[i].has_value() ? 0 : 1;
        b.is_null = &nulls[i];
        if (params[i]) {
            b.buffer = const_cast<char*>(params[i]->constData());
            b.buffer_length = static_cast<unsigned long>(params[i]->size());
        }
    }
    if (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0)
        connection.raise(stmt, context);
    // Broken off from here on, the server may have run the statement. A statement the server refused
    // stays prepared for the next run; a broken session drops it with the rest.
    if (mysql_stmt_execute(stmt) != 0)
        connection.raise(stmt, context, true);
    return stmt;
}

} // namespace

Result execute(Connection& connection, const QByteArray& sql, const Params& params, const QString& context)
{
    // A statement that met a row locked by another session was rolled back whole: it runs again, a second
    // at a time, until the settings' limit or until the user gives up.
    bool told = false;
    const auto over = qScopeGuard([&] {
        if (told)
            connection.lockWait()(0);
    });
    for (int waited = 1;; ++waited) {
        try {
            const Run stmt(run(connection, sql, params, context));
            return {mysql_stmt_affected_rows(stmt.get()), mysql_stmt_insert_id(stmt.get())};
        } catch (const Error& e) {
            if (e.code() != ER_LOCK_WAIT_TIMEOUT)
                throw;
            told = told || bool(connection.lockWait());
            const bool stopped = connection.lockWait() && !connection.lockWait()(waited);
            if (stopped || waited >= connection.settings().lockWaitTimeout)
                throw Error(stopped ? QStringLiteral("Čekání na položku, kterou právě zapisuje jiný uživatel, bylo "
                                                     "přerušeno. Nic nebylo uloženo.")
                                    : QStringLiteral("Položku právě zapisuje jiný uživatel nebo program a nepustil "
                                                     "ji do %1 s. Nic nebylo uloženo; zkuste to za chvíli znovu.")
                                          .arg(waited),
                            e.code(), e.message());
        }
    }
}

bool returnsRows(Connection& connection, const QByteArray& sql, const Params& params, const QString& context)
{
    const Run stmt(run(connection, sql, params, context));
    if (mysql_stmt_store_result(stmt.get()) != 0)
        connection.raise(stmt.get(), context);
    return mysql_stmt_num_rows(stmt.get()) > 0;
}

Rows rows(Connection& connection, const QByteArray& sql, const Params& params, const QString& context)
{
    const Run stmt(run(connection, sql, params, context));
    // The longest value of each column is known once the result is stored, so each buffer fits.
    const my_bool updateMaxLength = 1;
    mysql_stmt_attr_set(stmt.get(), STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    if (mysql_stmt_store_result(stmt.get()) != 0)
        connection.raise(stmt.get(), context);
    const MysqlResultPtr meta(mysql_stmt_result_metadata(stmt.get()));
    if (!meta)
        return {};
    const unsigned int count = mysql_num_fields(meta.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
    std::vector<MYSQL_BIND> binds(count);
    std::vector<QByteArray> buffers(count);
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count);
    for (unsigned int i = 0; i < count; ++i) {
        MYSQL_BIND& b = binds[i];
        std::memset(&b, 0, sizeof b);
        buffers[i].resize(qsizetype(fields[i].max_length) + 1);
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = buffers[i].data();
        b.buffer_length = static_cast<unsigned long>(buffers[i].size());
        b.length = &lengths[i];
        b.is_null = &nulls[i];
    }
    if (count > 0 && mysql_stmt_bind_result(stmt.get(), binds.data()) != 0)
        connection.raise(stmt.get(), context);
    Rows result;
    for (;;) {
        const int status = mysql_stmt_fetch(stmt.get());
        if (status == MYSQL_NO_DATA)
            break;
        if (status == 1)
            connection.raise(stmt.get(), context);
        auto& row = result.emplace_back(count);
        for (unsigned int i = 0; i < count; ++i)
            if (!nulls[i])
                row[i] = QByteArray(buffers[i].constData(), qsizetype(lengths[i]));
    }
    return result;
}

} // namespace db::Statement

namespace db::Statement {

QList<qlonglong> integers(Connection& connection, const QByteArray& sql, const Params& params, const QString& context)
{
    const Run stmt(run(connection, sql, params, context));
    qlonglong value = 0;
    my_bool null = 0;
    MYSQL_BIND bind;
    std::memset(&bind, 0, sizeof bind);
    bind.buffer_type = MYSQL_TYPE_LONGLONG;
    bind.buffer = &value;
    bind.is_null = &null;
    if (mysql_stmt_bind_result(stmt.get(), &bind) != 0 || mysql_stmt_store_result(stmt.get()) != 0)
        connection.raise(stmt.get(), context);
    QList<qlonglong> values;
    for (;;) {
        const int rc = mysql_stmt_fetch(stmt.get());
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc != 0 && rc != MYSQL_DATA_TRUNCATED)
            connection.raise(stmt.get(), context);
        values.push_back(null ? 0 : value);
    }
    return values;
}

} // namespace db::Statement
