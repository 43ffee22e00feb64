#include "db/Connection.h"

#include "db/ConnectCancelled.h"
#include "db/ConnectionLost.h"
#include "db/Error.h"
#include "db/ErrorText.h"
#include "db/MysqlHandles.h"
#include "db/StatementCache.h"
#include "db/StreamingList.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include <cstring>

#include <errmsg.h>
#include <mysqld_error.h>

#include <fcntl.h>

namespace db {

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

Connection::Connection(QObject* parent) : QObject(parent), m_statements(std::make_unique<StatementCache>()) {}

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
        m_statements->clear();
        m_mysql.reset();
        m_open = false;
        m_lost = false;
        emit connectedChanged(false);
        return;
    }
    if (m_settings.servers().isEmpty()) {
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
    m_statements->clear();
    m_mysql = open(false);
    m_open = true;
    m_lost = false;
    emit connectedChanged(true);
}

namespace {

QString notOffered(const Settings& s)
{
    return QStringLiteral("the server does not offer TLS, and SslMode=%1 requires it")
        .arg(Settings::sslModeName(s.sslMode));
}

// The client library words certificate failures as OpenSSL does; the user needs to know which
// check failed and against what.
QString tlsCause(const Settings& s, const QString& host, const QString& text)
{
    if (text.contains(QLatin1String("does not support it")))
        return notOffered(s);
    if (text.contains(QLatin1String("issuer certificate")) || text.contains(QLatin1String("self-signed")) ||
        text.contains(QLatin1String("self signed")) || text.contains(QLatin1String("signature failure")))
        return s.sslCa.isEmpty()
                   ? QStringLiteral("the server's certificate is not signed by a CA that the system trusts")
                   : QStringLiteral("the server's certificate is not signed by the CA in %1").arg(s.sslCa);
    if (text.contains(QLatin1String("Validation of SSL server certificate failed")))
        return QStringLiteral("the server's certificate does not name the host %1").arg(host);
    if (text.contains(QLatin1String("expired")))
        return QStringLiteral("the server's certificate has expired");
    return QStringLiteral("the encrypted connection failed");
}

// The library names the method the server asked for in its refusal; say in words what it would have
// given away. After a switch of method the client library (3.3) names a stale buffer instead, so a name
// that is none of the methods is not quoted.
QString refusedMethod(const Settings& s, const QString& text)
{
    const qsizetype open = text.indexOf(QLatin1Char('\''));
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('\''), open + 1);
    const QString method = close > open ? text.mid(open + 1, close - open - 1) : QString();
    QString why;
    if (method == u"mysql_clear_password")
        why = s.allowClearTextPassword
                  ? QStringLiteral("která posílá heslo tak, jak je")
                  : QStringLiteral("která posílá heslo tak, jak je. Účtu PAM ji lze povolit nastavením "
                                   "AllowClearTextPassword=yes v [Connection], jen se SslMode=VERIFY_CA nebo "
                                   "VERIFY_IDENTITY");
    else if (method == u"mysql_old_password")
        why = QStringLiteral("která posílá slabý starý otisk hesla");
    else if (method == u"dialog")
        why = QStringLiteral("která se ptá na heslo v terminálu (PAM). Na serveru lze zapnout "
                             "pam_use_cleartext_plugin a zde AllowClearTextPassword=yes se SslMode=VERIFY_CA nebo "
                             "VERIFY_IDENTITY");
    else if (method == u"sha256_password" || method == u"caching_sha2_password")
        why = QStringLiteral("která může heslo vydat serveru, jehož certifikát nikdo neověřil");
    else
        return QStringLiteral("Server žádá přihlášení jinou metodou než mysql_native_password nebo client_ed25519 "
                              "(například mysql_clear_password, mysql_old_password nebo dialog, které by mu heslo "
                              "vydaly). pawDesk ji odmítl a heslo neposlal.");
    return QStringLiteral("Server žádá přihlášení metodou %1, %2. pawDesk ji odmítl a heslo neposlal.")
        .arg(method, why);
}

// The login methods that never give the password away: the server gets a proof, never the password
// or a hash that opens the account. Clear text only where the setting allows it and the certificate is
// verified, so that only the server named can read it.
QByteArray allowedMethods(const Settings& s)
{
    QByteArray methods = "mysql_native_password,client_ed25519";
    if (s.allowClearTextPassword &&
        (s.sslMode == Settings::SslMode::VerifyCa || s.sslMode == Settings::SslMode::VerifyIdentity))
        methods += ",mysql_clear_password";
    return methods;
}

// One attempt on one host, with every session option; the same for the first connect and each
// reconnect. Returns null and leaves the failure in `code`/`message`.
MysqlPtr connectTo(const Settings& s, const QString& hostName, unsigned int& code, QString& message)
{
    MysqlPtr mysql(mysql_init(nullptr));
    if (!mysql) {
        code = CR_OUT_OF_MEMORY;
        message = QStringLiteral("out of memory");
        return {};
    }
    // The character set is a connection option, so no SET NAMES runs after connecting.
    mysql_optionsv(mysql.get(), MYSQL_SET_CHARSET_NAME, Connection::CharacterSet);
    // Reconnecting is the program's: the client library's own would drop the session's settings.
    my_bool reconnect = 0;
    mysql_optionsv(mysql.get(), MYSQL_OPT_RECONNECT, &reconnect);
    const auto connectTimeout = static_cast<unsigned int>(s.connectTimeout);
    const auto readTimeout = static_cast<unsigned int>(s.readTimeout);
    const auto writeTimeout = static_cast<unsigned int>(s.writeTimeout);
    mysql_optionsv(mysql.get(), MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(mysql.get(), MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_optionsv(mysql.get(), MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    // A row another session holds locked stops a statement for a second at a time, not for the server's
    // 50 s: a write tries again until LockWaitTimeout, and the user may give up in between (Statement).
    // Run at every connect, so a reconnect keeps it.
    mysql_optionsv(mysql.get(), MYSQL_INIT_COMMAND, "SET SESSION innodb_lock_wait_timeout = 1");
    const QByteArray methods = allowedMethods(s);
    mysql_optionsv(mysql.get(), MARIADB_OPT_RESTRICTED_AUTH, methods.constData());
    // Always TCP to the host and port of the settings: "localhost" would otherwise mean the local socket
    // (or the one MYSQL_UNIX_PORT names), whatever port was set.
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(mysql.get(), MYSQL_OPT_PROTOCOL, &protocol);
    // A server could otherwise answer any statement by asking for a local file, such as the settings file.
    unsigned int localFiles = 0;
    mysql_optionsv(mysql.get(), MYSQL_OPT_LOCAL_INFILE, &localFiles);

    using Mode = Settings::SslMode;
    const QByteArray ca = QFile::encodeName(s.sslCa);
    const QByteArray cert = QFile::encodeName(s.sslCert);
    const QByteArray key = QFile::encodeName(s.sslKey);
    if (s.sslMode != Mode::Disabled) {
        const bool verify = s.sslMode == Mode::VerifyCa || s.sslMode == Mode::VerifyIdentity;
        // Only a verifying mode names the authorities: the library checks the chain whenever it has them.
        const char* caFile = verify && !ca.isEmpty() ? ca.constData() : nullptr;
        const char* caPath = verify && ca.isEmpty() ? "/etc/ssl/certs" : nullptr;
        mysql_ssl_set(mysql.get(), key.isEmpty() ? nullptr : key.constData(),
                      cert.isEmpty() ? nullptr : cert.constData(), caFile, caPath, nullptr);
        my_bool useTls = 1;
        mysql_optionsv(mysql.get(), MYSQL_OPT_SSL_ENFORCE, &useTls);
        my_bool identity = s.sslMode == Mode::VerifyIdentity ? 1 : 0;
        mysql_optionsv(mysql.get(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &identity);
        // From REQUIRED on, a greeting that offers no TLS must end the attempt before the login is sent:
        // otherwise a relay that clears the offer gets the user, the database and the password's answer
        // in the clear. The library refuses such a greeting whenever a certificate fingerprint is set;
        // an empty one asks for no fingerprint check, only for that refusal.
        if (s.sslMode != Mode::Preferred)
            mysql_optionsv(mysql.get(), MARIADB_OPT_TLS_PEER_FP, "");
    }

    // The library reads a host with ";" or "=" as a connection string of options; only an address
    // as the README documents it reaches it.
    const std::optional<Settings::Address> address = Settings::address(hostName);
    if (!address) {
        code = CR_UNKNOWN_HOST;
        message =
            QStringLiteral("\"%1\" is not a host name, an IPv4 or IPv6 address, with an optional :port").arg(hostName);
        return {};
    }
    const QByteArray host = address->host.toUtf8();
    const QByteArray user = s.userName.toUtf8();
    const QByteArray password = s.password.toUtf8();
    const QByteArray database = s.database.toUtf8();
    // CLIENT_FOUND_ROWS: an update reports the rows it matched, which the one-row check needs.
    if (!mysql_real_connect(mysql.get(), host.constData(), user.constData(), password.constData(), database.constData(),
                            address->port, nullptr, CLIENT_FOUND_ROWS)) {
        code = mysql_errno(mysql.get());
        message = databaseMessage(code, mysql_error(mysql.get()), {});
        if (code == CR_PLUGIN_NOT_ALLOWED)
            message = refusedMethod(s, QString::fromUtf8(mysql_error(mysql.get())));
        if (code == CR_SSL_CONNECTION_ERROR)
            message = tlsCause(s, hostName, QString::fromUtf8(mysql_error(mysql.get()))) + QStringLiteral(" (") +
                      message + QLatin1Char(')');
        // The server says no more for an account that logs in only with a client certificate.
        if (code == ER_ACCESS_DENIED_ERROR && s.sslCert.isEmpty())
            message += QStringLiteral(". If the account needs a client certificate (REQUIRE X509), none is given: "
                                      "set SslCert and SslKey in [Connection]");
        return {};
    }
    // The client library opens its socket without close-on-exec; a started installer must not inherit it.
    const int socket = mysql_get_socket(mysql.get());
    if (socket >= 0) {
        const int flags = ::fcntl(socket, F_GETFD);
        if (flags < 0 || ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC) != 0) {
            code = CR_UNKNOWN_ERROR;
            message = QStringLiteral("the connection's socket cannot be kept from other programs");
            return {};
        }
    }
    if (s.sslMode != Mode::Disabled && s.sslMode != Mode::Preferred) {
        // The library's own link, not the server's view of it: a relay may speak TLS to the server.
        const char* cipher = mysql_get_ssl_cipher(mysql.get());
        if (!cipher || !*cipher) {
            code = CR_SSL_CONNECTION_ERROR;
            message = notOffered(s);
            return {};
        }
    }
    return mysql;
}

} // namespace

MysqlPtr Connection::attempt(const QString& host, bool input, unsigned int& code, QString& message)
{
    if (!QCoreApplication::instance())
        return connectTo(m_settings, host, code, message);
    struct Outcome
    {
        std::mutex mutex;
        bool done = false;
        MysqlPtr mysql;
        unsigned int code = 0;
        QString message;
    };
    const auto outcome = std::make_shared<Outcome>();
    // Detached: a cancelled attempt runs out on its own and closes what it opened.
    std::thread([outcome, settings = m_settings, host] {
        unsigned int c = 0;
        QString m;
        MysqlPtr mysql = connectTo(settings, host, c, m);
        const std::lock_guard lock(outcome->mutex);
        outcome->mysql = std::move(mysql);
        outcome->code = c;
        outcome->message = m;
        outcome->done = true;
    }).detach();
    QEventLoop loop;
    QTimer poll;
    const auto finished = [&] {
        const std::lock_guard lock(outcome->mutex);
        return outcome->done || m_cancelling;
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished())
            loop.quit();
    });
    poll.start(10);
    if (!finished())
        loop.exec(input ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    const std::lock_guard lock(outcome->mutex);
    if (!outcome->done)
        return {};
    code = outcome->code;
    message = outcome->message;
    return std::move(outcome->mysql);
}

void Connection::cancelConnecting()
{
    m_cancelling = true;
}

MysqlPtr Connection::open(bool again)
{
    emit waiting();
    m_cancelling = false;
    // The host that answered last comes first, and hosts that failed in this run come last.
    QStringList hosts = m_settings.servers();
    std::stable_partition(hosts.begin(), hosts.end(), [this](const QString& h) { return h == m_serverInUse; });
    std::stable_partition(hosts.begin(), hosts.end(),
                          [this](const QString& h) { return h == m_serverInUse || !m_failedHosts.contains(h); });
    QStringList failures;
    // The Czech words for each host's failure; said only when every host's failure has them.
    QStringList explained;
    bool unexplained = false;
    unsigned int lastCode = 0;
    struct Ended
    {
        Connection* connection;
        ~Ended() { emit connection->connectingEnded(); }
    } ended{this};
    for (const QString& host : hosts) {
        unsigned int code = 0;
        QString message;
        emit connecting(host);
        MysqlPtr mysql = attempt(host, !again, code, message);
        if (m_cancelling)
            throw ConnectCancelled(QStringLiteral("Connecting to the database server was cancelled"));
        if (mysql) {
            m_failedHosts.removeAll(host);
            if (host != m_serverInUse) {
                m_serverInUse = host;
                emit serverInUseChanged(host);
            }
            return mysql;
        }
        if (!m_failedHosts.contains(host))
            m_failedHosts << host;
        failures << (hosts.size() > 1 ? host + QStringLiteral(": ") + message : message);
        const QString why = ErrorText::connectFailed(m_settings, host, code, message);
        unexplained = unexplained || why.isEmpty();
        if (!why.isEmpty() && !explained.contains(why))
            explained << why;
        lastCode = code;
    }
    const QString all = failures.join(QStringLiteral("; "));
    const QString noPassword =
        m_settings.password.isEmpty()
            ? QStringLiteral("\nNo password was given: Password in [Connection]%1 is missing and PAWDESK_PASSWORD is "
                             "not set.")
                  .arg(ofFile(m_settings))
            : QString();
    if (!unexplained) {
        const QString why = explained.join(QStringLiteral("\n\n"));
        if (again)
            throw ConnectionLost(why + QStringLiteral("\nNic nebylo zapsáno ani přečteno; příští akce to zkusí znovu."),
                                 false, all, lastCode);
        throw Error(why, lastCode, all + noPassword);
    }
    if (again)
        throw ConnectionLost(QStringLiteral("Databázový server %1 není dostupný.\nNic nebylo zapsáno ani přečteno; "
                                            "příští akce to zkusí znovu.")
                                 .arg(hosts.join(QStringLiteral(", "))),
                             false, QStringLiteral("The database server cannot be reached: ") + all, lastCode);
    // An account may have no password, so a missing one is tried; when the server refuses, say so.
    throw Error(QStringLiteral("Cannot connect to the database: ") + all + noPassword);
}

void Connection::reconnect()
{
    // A result still open belongs to the broken session.
    if (m_streaming)
        m_streaming->dropUnread();
    m_statements->clear();
    m_mysql.reset();
    m_mysql = open(true);
    m_lost = false;
}

QString Connection::cipher() const
{
    if (!m_mysql)
        return {};
    const char* cipher = mysql_get_ssl_cipher(m_mysql.get());
    return cipher ? QString::fromLatin1(cipher) : QString();
}

unsigned long Connection::sessionId() const
{
    return mysql_thread_id(handle());
}

MYSQL* Connection::handle() const
{
    if (!m_mysql)
        throw Error(QStringLiteral("The database connection is not active"));
    return m_mysql.get();
}

MYSQL* Connection::command()
{
    if (!m_open)
        throw Error(QStringLiteral("The database connection is not active"));
    emit waiting();
    if (m_lost)
        reconnect();
    MYSQL* mysql = handle();
    if (m_streaming)
        m_streaming->finishReading();
    return mysql;
}

bool Connection::isLostConnection(unsigned int code)
{
    switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_SSL_CONNECTION_ERROR:
    case CR_MALFORMED_PACKET:
    case CR_ERR_NET_READ:
    case CR_ERR_NET_WRITE:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

void Connection::fail(unsigned int code, const char* text, const QString& context, bool sent)
{
    const QString msg = databaseMessage(code, text, {});
    const QString details = context.isEmpty() ? msg : context + QStringLiteral(": ") + msg;
    if (!isLostConnection(code)) {
        const QString why = ErrorText::statementFailed(m_settings, m_serverInUse, code, QString::fromUtf8(text));
        if (why.isEmpty())
            throw Error(details, code);
        throw Error(why, code, details);
    }
    m_lost = true;
    throw ConnectionLost(ErrorText::connectionLost(m_serverInUse), sent,
                         details + QStringLiteral(". The next action will connect again"), code);
}

void Connection::raise(const QString& context)
{
    MYSQL* m = handle();
    fail(mysql_errno(m), mysql_error(m), context, false);
}

void Connection::raise(MYSQL_STMT* stmt, const QString& context, bool sent)
{
    fail(mysql_stmt_errno(stmt), mysql_stmt_error(stmt), context, sent);
}

} // namespace db
