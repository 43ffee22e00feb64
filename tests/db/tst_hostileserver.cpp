// A hostile server, as a fake one on loopback that greets (with TLS or without) and then asks for a
// login method that would give it the password: the password never reaches it, and the refusal says
// what it asked for. Also what else a server or the surroundings could take: a local file asked for
// in answer to a statement, and the connection led elsewhere by "localhost", the environment or the
// client library's option files.
#include "common/TestDb.h"
#include "common/TestSupport.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Settings.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>

#include <mysql.h>

namespace {
using Mode = db::Settings::SslMode;
const QByteArray password = "Tajne-heslo-7319";

// tests/common/fakedbserver.py for one client: started, its port read, its record read once the
// client has gone.
class FakeServer final
{
public:
    FakeServer(const QString& address, const QString& record, const QStringList& arguments) : m_record(record)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"),
                        QStringList{QStringLiteral(PAWDESK_FAKEDBSERVER), address, record} + arguments);
        if (m_process.waitForReadyRead(30000))
            m_port = m_process.readLine().trimmed().toUShort();
    }
    ~FakeServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    Q_DISABLE_COPY_MOVE(FakeServer)

    quint16 port() const { return m_port; }
    // The login the client sent, and what it sent after the server's request; read when it has gone.
    // The client's own waiting may already have let the process's end be seen, and waitForFinished()
    // says false for a process that has ended.
    bool finish()
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(60000)) {
            qWarning("the fake server has not ended: %s", qPrintable(m_process.errorString()));
            return false;
        }
        if (m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0)
            return true;
        qWarning("the fake server failed: status %d, code %d", int(m_process.exitStatus()), m_process.exitCode());
        return false;
    }
    QByteArray login() const { return readFile(m_record); }
    QByteArray after() const { return readFile(m_record + QStringLiteral(".after")); }

private:
    QProcess m_process;
    QString m_record;
    quint16 m_port = 0;
};
} // namespace

class TestHostileServer final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_address;
    int m_records = 0;

    QString file(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    void openssl(const QStringList& arguments)
    {
        QVERIFY(runProgram(QStringLiteral("openssl"), arguments, m_dir.path()));
    }

    std::unique_ptr<FakeServer> start(const QString& address, const QStringList& arguments)
    {
        auto server = std::make_unique<FakeServer>(address, m_dir.filePath(QStringLiteral("record%1").arg(++m_records)),
                                                   arguments);
        if (!server->port())
            qFatal("the fake server did not start");
        return server;
    }

    db::Settings settings(const QString& server, Mode mode) const
    {
        db::Settings s;
        s.server = server;
        s.userName = QStringLiteral("vet");
        s.password = QString::fromLatin1(password);
        s.sslMode = mode;
        s.sslCa = file("ca.pem");
        s.connectTimeout = 30;
        s.readTimeout = 30;
        return s;
    }

    static QString connectMessage(const db::Settings& s)
    {
        db::Connection connection;
        connection.setSettings(s);
        return raisedMessage<db::Error>([&] { connection.setConnected(true); }).value_or(QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_address = qEnvironmentVariable("PAWDESK_TEST_FAKE_SERVER_ADDRESS", QStringLiteral("127.0.0.41"));
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=pawdesk test ca"});
        QVERIFY(
            writeFile(file("ext.cnf"), "subjectAltName=IP:" + m_address.toUtf8() + "\nbasicConstraints=CA:FALSE\n"));
        openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key",
                 "-out", "server.csr", "-subj", "/CN=pawdesk fake server"});
        openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days",
                 "2", "-out", "server.pem", "-extfile", "ext.cnf"});
    }

    // Each method that would give the password away, named in the greeting or asked for by a switch
    // after the login, on a plain link and inside TLS to a peer nobody verified: nothing of the password
    // leaves, nothing at all follows the request, and the refusal says in Czech what was asked for (after
    // a switch the client library no longer knows the method's name, so the refusal names the methods
    // it allows). Only a verified peer, with the setting, gets clear text.
    void passwordNeverLeaves_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("allowClearText");
        QTest::addColumn<QStringList>("server"); // the fake server's arguments
        QTest::addColumn<QString>("refusal");    // words of the refusal; empty: the password is sent
        const QString clear = QStringLiteral("Server žádá přihlášení metodou mysql_clear_password, která posílá heslo "
                                             "tak, jak je. Účtu PAM ji lze povolit nastavením "
                                             "AllowClearTextPassword=yes");
        const QString old = QStringLiteral("metodou mysql_old_password, která posílá slabý starý otisk hesla");
        const QString dialog = QStringLiteral("metodou dialog, která se ptá na heslo v terminálu");
        const QString other =
            QStringLiteral("Server žádá přihlášení jinou metodou než mysql_native_password nebo client_ed25519");
        const auto greeting = [](const char* method) { return QStringList{"--greeting", QLatin1String(method)}; };
        const auto switchTo = [](const char* method) {
            return QStringList{"--answer", QStringLiteral("switch:") + QLatin1String(method)};
        };
        QTest::newRow("greeting: clear text, plain")
            << false << Mode::Preferred << false << greeting("mysql_clear_password") << clear;
        QTest::newRow("greeting: clear text, TLS unverified")
            << true << Mode::Required << false << greeting("mysql_clear_password") << clear;
        QTest::newRow("greeting: old hash")
            << false << Mode::Disabled << false << greeting("mysql_old_password") << old;
        QTest::newRow("greeting: dialog") << false << Mode::Preferred << false << greeting("dialog") << dialog;
        QTest::newRow("greeting: RSA or TLS exchange")
            << true << Mode::Required << false << greeting("caching_sha2_password")
            << QStringLiteral("metodou caching_sha2_password");
        QTest::newRow("switch: clear text, plain")
            << false << Mode::Preferred << false << switchTo("mysql_clear_password") << other;
        QTest::newRow("switch: clear text, TLS unverified")
            << true << Mode::Required << false << switchTo("mysql_clear_password") << other;
        QTest::newRow("switch: clear text allowed, TLS unverified")
            << true << Mode::Required << true << switchTo("mysql_clear_password") << other;
        QTest::newRow("switch: old hash, plain")
            << false << Mode::Preferred << false << switchTo("mysql_old_password") << other;
        QTest::newRow("switch: old hash, TLS")
            << true << Mode::Required << false << switchTo("mysql_old_password") << other;
        QTest::newRow("switch: dialog") << false << Mode::Disabled << false << switchTo("dialog") << other;
        QTest::newRow("switch: clear text allowed, verified peer")
            << true << Mode::VerifyCa << true << switchTo("mysql_clear_password") << QString();
    }
    void passwordNeverLeaves()
    {
        QFETCH(bool, tls);
        QFETCH(Mode, mode);
        QFETCH(bool, allowClearText);
        QFETCH(QStringList, server);
        QFETCH(QString, refusal);
        if (tls)
            server << QStringLiteral("--tls") << file("server.pem") << file("server.key");
        const auto fake = start(m_address, server);
        db::Settings s = settings(m_address + QLatin1Char(':') + QString::number(fake->port()), mode);
        s.allowClearTextPassword = allowClearText;
        const QString message = connectMessage(s);
        QVERIFY(fake->finish());
        QVERIFY2(!message.contains(QString::fromLatin1(password)), qPrintable(message));
        // Refused in the greeting, the client sends no login at all.
        QVERIFY(!fake->login().contains(password));
        if (refusal.isEmpty()) {
            QVERIFY2(message.contains(QStringLiteral("Access denied (fake server)")), qPrintable(message));
            QCOMPARE(fake->after(), password + '\0');
            return;
        }
        QVERIFY2(message.contains(refusal) && message.contains(QStringLiteral("heslo neposlal")), qPrintable(message));
        QCOMPARE(fake->after(), QByteArray());
    }

    // A server that answers a statement by asking for a local file (the settings file, say) gets
    // nothing of it.
    void noLocalFileForTheServer()
    {
        const QString secret = file("secret.ini");
        QVERIFY(writeFile(secret, "Password=" + password + "\n"));
        const auto fake = start(m_address, {QStringLiteral("--answer"), QStringLiteral("infile:") + secret});
        db::Connection connection;
        connection.setSettings(settings(m_address + QLatin1Char(':') + QString::number(fake->port()), Mode::Disabled));
        // The request meets the session's first statement: the one the connection sets its lock wait with,
        // or the first query.
        bool refused = false;
        try {
            connection.setConnected(true);
            refused = mysql_query(connection.command(), "select 1") != 0;
        } catch (const db::Error&) {
            refused = true;
        }
        QVERIFY(refused);
        connection.setConnected(false);
        QVERIFY(fake->finish());
        QVERIFY2(!fake->after().contains(password), fake->after().constData());
    }

    // "localhost:port" is TCP to that port, whatever local socket the environment names; neither
    // MYSQL_HOST, MYSQL_TCP_PORT, MYSQL_UNIX_PORT nor MYSQL_PWD nor an option file of the client library
    // moves the connection or gives it a password.
    void environmentDoesNotLeadTheConnection()
    {
        const db::Settings real = TestDb::settings();
        const QByteArray socket = qgetenv("PAWDESK_TEST_ADMIN_SOCKET");
        QVERIFY(!socket.isEmpty());
        const QByteArray host = db::Settings::address(real.servers().constFirst())->host.toUtf8();
        const QByteArray options = "[client]\nhost=" + host + "\nsocket=" + socket +
                                   "\nuser=" + real.userName.toUtf8() + "\npassword=" + real.password.toUtf8() + "\n";
        QVERIFY(writeFile(file("my.cnf"), options));
        QVERIFY(writeFile(file(".my.cnf"), options));
        const QList<std::pair<const char*, QByteArray>> environment{
            {"MYSQL_UNIX_PORT", socket},
            {"MYSQL_HOST", host},
            {"MYSQL_TCP_PORT", "3306"},
            {"MYSQL_PWD", real.password.toUtf8()},
            {"HOME", m_dir.path().toUtf8()},
            {"MYSQL_HOME", m_dir.path().toUtf8()},
            {"MARIADB_HOME", m_dir.path().toUtf8()},
        };
        QList<std::pair<const char*, std::optional<QByteArray>>> saved;
        for (const auto& [name, value] : environment) {
            saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            qputenv(name, value);
        }
        const auto restore = qScopeGuard([&] {
            for (const auto& [name, value] : saved)
                value ? qputenv(name, *value) : qunsetenv(name);
        });

        // Any free port on the loopback address that "localhost" names.
        const auto fake = start(QStringLiteral("127.0.0.1"), {});
        const QString local =
            connectMessage(settings(QStringLiteral("localhost:%1").arg(fake->port()), Mode::Disabled));
        QVERIFY(fake->finish());
        QVERIFY2(local.contains(QStringLiteral("Access denied (fake server)")), qPrintable(local));

        // The real server, with no password set: the password of the environment and the files is not taken.
        db::Settings noPassword = real;
        noPassword.password.clear();
        const QString refused = connectMessage(noPassword);
        QVERIFY2(refused.contains(QStringLiteral("No password was given")), qPrintable(refused));
    }
};

QTEST_GUILESS_MAIN(TestHostileServer)
#include "tst_hostileserver.moc"
