// The connection's TLS against a real server with certificates made by openssl for the test: each
// mode against a server without TLS, with a good certificate, with one for another host and with one
// of an unknown CA; a user that must use TLS; the bytes on the wire; an ed25519 account.
#include "common/TcpRelay.h"
#include "common/TestDb.h"
#include "common/TestSupport.h"
#include "db/Connection.h"
#include "db/Cp1250.h"
#include "db/Query.h"
#include "faults/FaultServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
using Mode = db::Settings::SslMode;
enum class Served { NoTls, Good, OtherHost, UnknownCa };
} // namespace

class TestTls final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FaultServer> m_tls;
    QString m_address;

    QString file(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    void openssl(const QStringList& arguments)
    {
        QVERIFY(runProgram(QStringLiteral("openssl"), arguments, m_dir.path()));
    }

    // A key and a certificate for `subjectAltName`, signed by the CA `ca`.
    void certificate(const char* name, const char* ca, const QString& altName)
    {
        const QString n = QLatin1String(name);
        QVERIFY(writeFile(file("ext.cnf"), "subjectAltName=" + altName.toUtf8() + "\nbasicConstraints=CA:FALSE\n"));
        openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", n + ".key",
                 "-out", n + ".csr", "-subj", "/CN=pawdesk test server"});
        openssl({"x509", "-req", "-in", n + ".csr", "-CA", QLatin1String(ca) + ".pem", "-CAkey",
                 QLatin1String(ca) + ".key", "-CAcreateserial", "-days", "2", "-out", n + ".pem", "-extfile",
                 "ext.cnf"});
    }

    // The server presents this certificate from now on.
    void serve(Served served)
    {
        const char* name = served == Served::OtherHost   ? "otherhost"
                           : served == Served::UnknownCa ? "unknownca"
                                                         : "good";
        QFile::remove(file("server.pem"));
        QFile::remove(file("server.key"));
        QVERIFY(QFile::copy(file(name) + QStringLiteral(".pem"), file("server.pem")));
        QVERIFY(QFile::copy(file(name) + QStringLiteral(".key"), file("server.key")));
        m_tls->exec(QStringLiteral("FLUSH SSL"));
    }

    db::Settings settings(Served served, Mode mode) const
    {
        // The shared test server has no TLS.
        db::Settings s = served == Served::NoTls ? TestDb::settings() : m_tls->settings();
        s.sslMode = mode;
        s.sslCa = file("ca.pem");
        return s;
    }

    static QString cipher(db::Connection& c)
    {
        return TestDb::rowsOf(c.handle(), QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"))
            .value(0)
            .value(1)
            .toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_address = qEnvironmentVariable("PAWDESK_TEST_FAULT_DB_ADDRESS", QStringLiteral("127.0.0.20"));
        for (const char* ca : {"ca", "otherca"})
            openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                     QLatin1String(ca) + ".key", "-out", QLatin1String(ca) + ".pem", "-days", "2", "-subj",
                     QStringLiteral("/CN=pawdesk test %1").arg(QLatin1String(ca))});
        certificate("good", "ca", QStringLiteral("IP:") + m_address);
        certificate("otherhost", "ca", QStringLiteral("DNS:elsewhere.example"));
        certificate("unknownca", "otherca", QStringLiteral("IP:") + m_address);
        QVERIFY(QFile::copy(file("good.pem"), file("server.pem")));
        QVERIFY(QFile::copy(file("good.key"), file("server.key")));
        m_tls = std::make_unique<FaultServer>(QStringList{QStringLiteral("--ssl-ca=") + file("ca.pem"),
                                                          QStringLiteral("--ssl-cert=") + file("server.pem"),
                                                          QStringLiteral("--ssl-key=") + file("server.key")});
    }

    void cleanupTestCase() { m_tls.reset(); }

    // Each mode against each server: connected with a cipher, connected in the clear, or refused with
    // the cause in words.
    void modeAgainstServer_data()
    {
        QTest::addColumn<Served>("served");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("expected"); // "cipher", "clear", or words of the refusal

        const std::pair<Mode, const char*> modes[] = {{Mode::Disabled, "DISABLED"},
                                                      {Mode::Preferred, "PREFERRED"},
                                                      {Mode::Required, "REQUIRED"},
                                                      {Mode::VerifyCa, "VERIFY_CA"},
                                                      {Mode::VerifyIdentity, "VERIFY_IDENTITY"}};
        const char* const expectations[4][5] = {
            // DISABLED, PREFERRED, REQUIRED, VERIFY_CA, VERIFY_IDENTITY
            {"clear", "clear", "does not offer", "does not offer", "does not offer"},
            {"clear", "cipher", "cipher", "cipher", "cipher"},
            {"clear", "cipher", "cipher", "cipher", "does not name the host"},
            {"clear", "cipher", "cipher", "not signed by the CA in", "not signed by the CA in"},
        };
        const std::pair<Served, const char*> servers[] = {{Served::NoTls, "server without TLS"},
                                                          {Served::Good, "good certificate"},
                                                          {Served::OtherHost, "certificate for another host"},
                                                          {Served::UnknownCa, "certificate of an unknown CA"}};
        for (int s = 0; s < 4; ++s)
            for (int m = 0; m < 5; ++m)
                QTest::addRow("%s, %s", servers[s].second, modes[m].second)
                    << servers[s].first << modes[m].first << QString::fromLatin1(expectations[s][m]);
    }
    void modeAgainstServer()
    {
        QFETCH(Served, served);
        QFETCH(Mode, mode);
        QFETCH(QString, expected);
        if (served != Served::NoTls)
            serve(served);
        db::Connection c;
        c.setSettings(settings(served, mode));
        if (expected == QLatin1String("cipher") || expected == QLatin1String("clear")) {
            c.setConnected(true);
            QCOMPARE(cipher(c).isEmpty(), expected == QLatin1String("clear"));
            return;
        }
        const std::optional<QString> refusal = raisedMessage<db::Error>([&] { c.setConnected(true); });
        QVERIFY2(refusal, "connected");
        QVERIFY2(refusal->contains(expected), qPrintable(*refusal));
        if (expected == QLatin1String("not signed by the CA in"))
            QVERIFY2(refusal->contains(file("ca.pem")), qPrintable(*refusal));
        if (expected == QLatin1String("does not name the host"))
            QVERIFY2(refusal->contains(m_address), qPrintable(*refusal));
        QVERIFY(!c.Connected());
    }

    // Between the program and the server, a relay that clears the TLS offer in the server's greeting,
    // and a server that offers none. From REQUIRED on, the program refuses before it sends anything,
    // so the login (user, database, the password's answer) never crosses in the clear; the modes
    // that allow the clear connect, which shows that the relay passes what it is given.
    void noTlsOffered_data()
    {
        QTest::addColumn<bool>("stripped");
        QTest::addColumn<Mode>("mode");
        const std::pair<Mode, const char*> modes[] = {{Mode::Disabled, "DISABLED"},
                                                      {Mode::Preferred, "PREFERRED"},
                                                      {Mode::Required, "REQUIRED"},
                                                      {Mode::VerifyCa, "VERIFY_CA"},
                                                      {Mode::VerifyIdentity, "VERIFY_IDENTITY"}};
        for (const auto& [mode, name] : modes) {
            QTest::addRow("offer cleared by a relay, %s", name) << true << mode;
            QTest::addRow("server without TLS, %s", name) << false << mode;
        }
    }
    void noTlsOffered()
    {
        QFETCH(bool, stripped);
        QFETCH(Mode, mode);
        serve(Served::Good);
        db::Settings s = settings(stripped ? Served::Good : Served::NoTls, mode);
        TcpRelay relay(TcpRelay::testAddresses().value(0), s.server);
        relay.setClearTlsOffer(stripped);
        s.server = relay.address();
        db::Connection c;
        c.setSettings(s);
        if (mode == Mode::Disabled || mode == Mode::Preferred) {
            c.setConnected(true);
            QVERIFY(cipher(c).isEmpty());
            QVERIFY(relay.recordedFromClients().contains(s.userName.toUtf8()));
            return;
        }
        QVERIFY_RAISES(c.setConnected(true), "does not offer TLS");
        QVERIFY(!c.Connected());
        QCOMPARE(relay.accepted(), 1);
        QCOMPARE(relay.recordedFromClients(), QByteArray());
    }

    // A user that the server lets in only over TLS connects with every mode but DISABLED.
    void userRequiringTls_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("DISABLED") << Mode::Disabled;
        QTest::newRow("PREFERRED") << Mode::Preferred;
        QTest::newRow("REQUIRED") << Mode::Required;
        QTest::newRow("VERIFY_CA") << Mode::VerifyCa;
        QTest::newRow("VERIFY_IDENTITY") << Mode::VerifyIdentity;
    }
    void userRequiringTls()
    {
        QFETCH(Mode, mode);
        serve(Served::Good);
        m_tls->exec(QStringLiteral("CREATE OR REPLACE USER 'pawdesk_tls'@'%' IDENTIFIED BY 'tls-only' REQUIRE SSL"));
        m_tls->exec(QStringLiteral("GRANT ALL PRIVILEGES ON pawdesk.* TO 'pawdesk_tls'@'%'"));
        db::Settings s = settings(Served::Good, mode);
        s.userName = QStringLiteral("pawdesk_tls");
        s.password = QStringLiteral("tls-only");
        db::Connection c;
        c.setSettings(s);
        if (mode == Mode::Disabled) {
            QVERIFY_RAISES(c.setConnected(true), "Access denied");
            return;
        }
        c.setConnected(true);
        QVERIFY(!cipher(c).isEmpty());
    }

    // An account that logs in only with a client certificate: without one, the refusal says so.
    void userRequiringCertificate()
    {
        serve(Served::Good);
        m_tls->exec(QStringLiteral("CREATE OR REPLACE USER 'pawdesk_x509'@'%' IDENTIFIED BY 'cert-only' REQUIRE X509"));
        m_tls->exec(QStringLiteral("GRANT ALL PRIVILEGES ON pawdesk.* TO 'pawdesk_x509'@'%'"));
        db::Settings s = settings(Served::Good, Mode::VerifyCa);
        s.userName = QStringLiteral("pawdesk_x509");
        s.password = QStringLiteral("cert-only");
        db::Connection c;
        c.setSettings(s);
        const std::optional<QString> refusal = raisedMessage<db::Error>([&] { c.setConnected(true); });
        QVERIFY2(refusal, "connected without a certificate");
        QVERIFY2(refusal->contains(QLatin1String("Access denied")) &&
                     refusal->contains(QLatin1String("needs a client certificate")) &&
                     refusal->contains(QLatin1String("SslCert")) && !refusal->contains(s.password),
                 qPrintable(*refusal));
    }

    // What travels between the program and the server: a saved Czech text is never readable on the
    // wire with TLS, and is without it (so that the test notices when encryption silently stops).
    void savedTextOnTheWire_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("DISABLED") << Mode::Disabled;
        QTest::newRow("PREFERRED") << Mode::Preferred;
        QTest::newRow("REQUIRED") << Mode::Required;
    }
    void savedTextOnTheWire()
    {
        QFETCH(Mode, mode);
        serve(Served::Good);
        m_tls->exec(QStringLiteral("TRUNCATE TABLE pawdesk.hlavni"));
        m_tls->exec(QStringLiteral("INSERT INTO pawdesk.hlavni (OTAZKA) VALUES ('Kašle pes?')"));
        const TcpRelay relay(TcpRelay::testAddresses().value(0), m_address);
        db::Settings s = settings(Served::Good, mode);
        s.server = relay.address();
        db::Connection c;
        c.setSettings(s);
        c.setConnected(true);
        db::Query q(&c);
        q.SQL().Add(QStringLiteral("select * from hlavni"));
        q.Open();
        const QString text = QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy");
        q.FieldByName(QStringLiteral("OTAZKA")).setAsString(text);
        q.Post();
        QCOMPARE(m_tls->value(QStringLiteral("SELECT OTAZKA FROM pawdesk.hlavni")).toString(), text);
        const QByteArray wire = relay.recorded();
        // Whichever character set the connection uses.
        const bool readable = wire.contains(db::Cp1250::encode(text)) || wire.contains(text.toUtf8());
        QCOMPARE(readable, mode == Mode::Disabled);
    }

    // An account that logs in with ed25519, the server's recommended plugin.
    void ed25519Account()
    {
        serve(Served::Good);
        if (m_tls
                ->value(QStringLiteral("SELECT COUNT(*) FROM information_schema.PLUGINS WHERE PLUGIN_NAME = "
                                       "'ed25519' AND PLUGIN_STATUS = 'ACTIVE'"))
                .toInt() == 0)
            m_tls->exec(QStringLiteral("INSTALL SONAME 'auth_ed25519'"));
        m_tls->exec(
            QStringLiteral("CREATE OR REPLACE USER 'pawdesk_ed'@'%' IDENTIFIED VIA ed25519 USING PASSWORD('ed-pass')"));
        m_tls->exec(QStringLiteral("GRANT ALL PRIVILEGES ON pawdesk.* TO 'pawdesk_ed'@'%'"));
        for (const Mode mode : {Mode::Disabled, Mode::VerifyIdentity}) {
            db::Settings s = settings(Served::Good, mode);
            s.userName = QStringLiteral("pawdesk_ed");
            s.password = QStringLiteral("ed-pass");
            db::Connection c;
            c.setSettings(s);
            c.setConnected(true);
            QCOMPARE(TestDb::rowsOf(c.handle(), QStringLiteral("SELECT CURRENT_USER()")).value(0).value(0).toString(),
                     QStringLiteral("pawdesk_ed@%"));
            s.password = QStringLiteral("wrong");
            db::Connection refused;
            refused.setSettings(s);
            QVERIFY_RAISES(refused.setConnected(true), "Access denied");
        }
    }
};

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
