#include "kb/Connection.h"

#include "kb/Error.h"
#include "kb/MysqlHandles.h"
#include "kb/StreamingList.h"

#include <cstring>

#include <mysqld_error.h>

#include <fcntl.h>

namespace kb {

namespace {
QString databaseMessage(unsigned int code, const char* text, const QString& context)
{
    // The server words its errors in the connection's character set.
    QString msg =
        QStringLiteral("[MariaDB] %1: %2").arg(code).arg(QString::fromUtf8(text, qsizetype(std::strlen(text))));
    // A cluster refuses the later of two changes that its servers made to one entry at the same moment
    // (certification), as a deadlock. Nothing of the change was saved, and sending it again is safe.
    if (code == ER_LOCK_DEADLOCK)
        msg = QStringLiteral("another user changed the same entry at the same moment, so this change was not saved; "
                             "saving again will retry it (") +
              msg + QLatin1Char(')');
    return context.isEmpty() ? msg : context + QStringLiteral(": ") + msg;
}

// " of FILE" for a message that points at a key, where the settings came from a file.
QString ofFile(const Settings& settings)
{
    return settings.path.isEmpty() ? QString() : QStringLiteral(" of ") + settings.path;
}
} // namespace

void MysqlCloser::operator()(st_mysql* mysql) const noexcept
{
    mysql_close(mysql);
}

void MysqlResultFree::operator()(st_mysql_res* result) const noexcept
{
    mysql_free_result(result);
}

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection()
{
    // An unfinished result needs the connection to be freed.
    if (m_streaming)
        m_streaming->dropUnread();
}

void Connection::setConnected(bool connected)
{
    if (connected == Connected())
        return;
    if (!connected) {
        if (m_streaming)
            m_streaming->dropUnread();
        m_mysql.reset();
        emit connectedChanged(false);
        return;
    }
    if (m_settings.server.isEmpty()) {
        if (!m_settings.path.isEmpty() && !m_settings.fileFound)
            throw Error(QStringLiteral("Cannot connect to the database: there is no settings file at %1 "
                                       "(it needs Server, User_Name and Password in [Connection])")
                            .arg(m_settings.path));
        if (!m_settings.path.isEmpty())
            throw Error(
                QStringLiteral("Cannot connect to the database: no server is set (Server in [Connection] of %1)")
                    .arg(m_settings.path));
        throw Error(QStringLiteral("Cannot connect to the database: no server is set (Server in [Connection])"));
    }
    // Without a user name the client library would log in as the system user, which is never meant.
    if (m_settings.userName.isEmpty())
        throw Error(QStringLiteral("Cannot connect to the database: no user is set (User_Name in [Connection]%1)")
                        .arg(ofFile(m_settings)));

    MysqlPtr mysql(mysql_init(nullptr));
    if (!mysql)
        throw Error(QStringLiteral("Cannot connect to the database: out of memory"));
    // The character set is a connection option, so no SET NAMES runs after connecting.
    mysql_optionsv(mysql.get(), MYSQL_SET_CHARSET_NAME, CharacterSet);
    my_bool reconnect = 0;
    mysql_optionsv(mysql.get(), MYSQL_OPT_RECONNECT, &reconnect);

    const QByteArray host = m_settings.server.toUtf8();
    const QByteArray user = m_settings.userName.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    const QByteArray database = m_settings.database.toUtf8();
    // CLIENT_FOUND_ROWS: an update reports the rows it matched, which the one-row check needs.
    if (!mysql_real_connect(mysql.get(), host.constData(), user.constData(), password.constData(), database.constData(),
                            Port, nullptr, CLIENT_FOUND_ROWS)) {
        Error refused(databaseMessage(mysql_errno(mysql.get()), mysql_error(mysql.get()),
                                      QStringLiteral("Cannot connect to the database")));
        // An account may have no password, so a missing one is tried; when the server refuses, say so.
        if (m_settings.password.isEmpty())
            throw Error(refused.message() + QStringLiteral("\nNo password was given: Password in [Connection]%1 "
                                                           "is missing and PAWDESK_PASSWORD is not set.")
                                                .arg(ofFile(m_settings)));
        throw refused;
    }
    // The client library opens its socket without close-on-exec; a started installer must not inherit it.
    const int socket = mysql_get_socket(mysql.get());
    if (socket >= 0) {
        const int flags = ::fcntl(socket, F_GETFD);
        if (flags < 0 || ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC) != 0)
            throw Error(QStringLiteral("Cannot connect to the database: the connection's socket cannot be kept "
                                       "from other programs"));
    }
    m_mysql = std::move(mysql);
    emit connectedChanged(true);
}

MYSQL* Connection::handle() const
{
    if (!m_mysql)
        throw Error(QStringLiteral("The database connection is not active"));
    return m_mysql.get();
}

MYSQL* Connection::command()
{
    MYSQL* mysql = handle();
    if (m_streaming)
        m_streaming->finishReading();
    return mysql;
}

Error Connection::error(const QString& context) const
{
    MYSQL* m = handle();
    return Error(databaseMessage(mysql_errno(m), mysql_error(m), context));
}

void Connection::raise(const QString& context) const
{
    throw error(context);
}

void Connection::raise(MYSQL_STMT* stmt, const QString& context)
{
    throw Error(databaseMessage(mysql_stmt_errno(stmt), mysql_stmt_error(stmt), context));
}

} // namespace kb
