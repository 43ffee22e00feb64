/*
 * Gives tests their own client session on the database, apart from the program's connection. A
 * session logs in over TCP with the given settings or, for the administrator, as root over a Unix
 * socket. Statements all pass through one function, which turns a failure into an exception and a
 * result into lists of texts; the helpers for single values, resetting and inserting build on it.
 */
#include "common/TestDb.h"

#include "schema/Schema.h"

#include <mysql.h>

#include <stdexcept>

QString TestDb::configPath()
{
    const QString path = qEnvironmentVariable("PAWDESK_TEST_CONFIG");
    if (path.isEmpty())
        throw std::runtime_error("PAWDESK_TEST_CONFIG is not set: run the tests through scripts/test");
    return path;
}

db::Settings TestDb::settings()
{
    return db::Settings::load(configPath());
}

TestDb::TestDb(Role role)
{
    const db::Settings s = settings();
    m_mysql.reset(mysql_init(nullptr));
    // Has to come between mysql_init and the connect, which applies it. The conversions to and
    // from UTF-8 below rely on it.
    mysql_optionsv(m_mysql.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (role == Role::Admin) {
        const QByteArray socket = qgetenv("PAWDESK_TEST_ADMIN_SOCKET");
        if (socket.isEmpty())
            throw std::runtime_error("PAWDESK_TEST_ADMIN_SOCKET is not set: run the tests through scripts/test");
        // Only the database name is taken from the settings here, not the user or password.
        if (!mysql_real_connect(m_mysql.get(), nullptr, "root", nullptr, s.database.toUtf8().constData(), 0,
                                socket.constData(), 0))
            throw std::runtime_error(std::string("admin connection failed: ") + mysql_error(m_mysql.get()));
        return;
    }
    connectAs(s);
}

TestDb::TestDb(const db::Settings& settings)
{
    m_mysql.reset(mysql_init(nullptr));
    mysql_optionsv(m_mysql.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    connectAs(settings);
}

void TestDb::connectAs(const db::Settings& s)
{
    if (!mysql_real_connect(m_mysql.get(), s.server.toUtf8().constData(), s.userName.toUtf8().constData(),
                            s.password.toUtf8().constData(), s.database.toUtf8().constData(), 3306, nullptr, 0))
        throw std::runtime_error(std::string("test connection failed: ") + mysql_error(m_mysql.get()));
}

void TestDb::exec(const QString& sql)
{
    rowsOf(m_mysql.get(), sql);
}

QList<QVariantList> TestDb::rows(const QString& sql)
{
    return rowsOf(m_mysql.get(), sql);
}

QList<QVariantList> TestDb::rowsOf(st_mysql* session, const QString& sql)
{
    const QByteArray q = sql.toUtf8();
    if (mysql_real_query(session, q.constData(), static_cast<unsigned long>(q.size())) != 0)
        throw std::runtime_error(std::string("test statement failed: ") + mysql_error(session) + " in " +
                                 q.toStdString());
    // Statements such as INSERT have no result set and give an empty list. Storing the whole
    // result also frees the session for the next statement.
    const db::MysqlResultPtr r(mysql_store_result(session));
    QList<QVariantList> out;
    if (!r)
        return out;
    const unsigned int n = mysql_num_fields(r.get());
    while (MYSQL_ROW row = mysql_fetch_row(r.get())) {
        // The lengths belong to the row just fetched, so they are asked for anew each time; with
        // them a value may contain NUL bytes.
        const unsigned long* len = mysql_fetch_lengths(r.get());
        QVariantList values;
        for (unsigned int i = 0; i < n; ++i)
            values << (row[i] ? QVariant(QString::fromUtf8(row[i], qsizetype(len[i]))) : QVariant());
        out << values;
    }
    return out;
}

QVariant TestDb::value(const QString& sql)
{
    const auto r = rows(sql);
    // No row and an SQL NULL both come back as a null QVariant.
    return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

QString TestDb::quote(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    const QByteArray in = v.toString().toUtf8();
    // Room for every byte escaped plus the terminator: a'b has 3 bytes, gets 7 and uses 4.
    QByteArray out(in.size() * 2 + 1, Qt::Uninitialized);
    const auto n = mysql_escape_string(out.data(), in.constData(), static_cast<unsigned long>(in.size()));
    out.truncate(qsizetype(n));
    return QLatin1Char('\'') + QString::fromUtf8(out) + QLatin1Char('\'');
}

void TestDb::reset(const QStringList& texts)
{
    exec(QStringLiteral("TRUNCATE TABLE ") + schema::table);
    for (const QString& t : texts)
        insert(t);
}

int TestDb::insert(const QString& otazka, const QVariant& ano, const QVariant& ne, const QVariant& flag)
{
    // A single arg() call fills all nine places in one pass, so a text that itself holds %1 stays
    // as it is; the flag is appended separately. A null text becomes an empty variant, which
    // quote() writes as NULL, while an empty text is written as ''.
    exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES ('pes', %7, %8, %9, ")
             .arg(schema::table, schema::zvire, schema::otazka, schema::ano, schema::ne, schema::volatLekare,
                  quote(otazka.isNull() ? QVariant() : QVariant(otazka)), quote(ano), quote(ne)) +
         quote(flag) + QLatin1Char(')'));
    // The id is kept per session, so inserts by other connections do not disturb it.
    return int(mysql_insert_id(m_mysql.get()));
}
