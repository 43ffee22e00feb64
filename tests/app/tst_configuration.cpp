// What start-up reads from the settings file beside the connection: the update check's settings
// ([Update]) with their limits and the keys the section knows, and the whole file read once for both.
#include "app/Configuration.h"
#include "common/TestSupport.h"
#include "db/Error.h"
#include "text/xProcs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <optional>
#include <utility>

using pawdesk::Configuration;

// Writes small settings files into a temporary folder and checks what Configuration::load makes of
// them: the values it yields, or the db::Error it raises and the wording of its message. QTest
// runs a test once per row of the _data function with the same name plus that suffix, and the
// row's columns carry the file's content and the expectations across. The helper write picks the
// file names, except in templateLikeFileNames, where the name itself is under test. The folder and
// the file counter live as long as the test object, so they are shared between rows and tests.
class TestConfiguration final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before use, so the first file is pawdesk1.ini and no two calls of write share a name;
    // one row cannot read what another left behind.
    int m_files = 0;

    QString write(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("pawdesk%1.ini").arg(++m_files));
        QFile f(path);
        // A failure ends the whole run here, because QVERIFY returns without a value and so cannot
        // be used in a function that returns a path.
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(content);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

private slots:
    // QTest calls this before every test row, so a password inherited from the shell that runs the
    // tests cannot reach the loads below.
    void init() { qunsetenv("PAWDESK_PASSWORD"); }

    // Both sections of one file, values read literally, and the program folder beside them.
    void readsBothSections_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("publicKey");
        QTest::newRow("plain") << QByteArray("[Connection]\nServer=db\nUser_Name=vet\nPassword=s3cret\n"
                                             "[Update]\nUpdateHost=upd.example\nUpdatePublicKey=RWQkey\n")
                               << QStringLiteral("s3cret") << QStringLiteral("upd.example") << QStringLiteral("RWQkey");
        // A byte order mark comes before the first comment, both section names and one key differ
        // in case from the row above, and ";" and "#" inside a value belong to it rather than
        // start a comment. The public key is left out, so an empty string is expected; QCOMPARE
        // takes a null QString and an empty one as equal.
        QTest::newRow("punctuation, other case, comments")
            << QByteArray("\xEF\xBB\xBF; comment\n# another = comment\n[connection]\nServer=db\n"
                          "Password=ab;cd,ef#gh\n[UPDATE]\nupdatehost=upd;x\n")
            << QStringLiteral("ab;cd,ef#gh") << QStringLiteral("upd;x") << QString();
    }
    void readsBothSections()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, password);
        QFETCH(QString, host);
        QFETCH(QString, publicKey);
        const Configuration c = Configuration::load(write(content));
        QCOMPARE(c.connection.server, QStringLiteral("db"));
        QCOMPARE(c.connection.password, password);
        QCOMPARE(c.update.updateHost, host);
        QCOMPARE(c.update.publicKey, publicKey);
        QCOMPARE(c.programFolder, xProcs::fileProgramPath());
    }

    // The limits of the update check's fetches: whole numbers in their ranges, sizes also with a binary
    // unit. Anything else is refused naming the key and the file, not read as a limit nobody meant; a
    // limit left out keeps the update check's default.
    void updateLimits_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qint64>("value"); // -1: unset, 0: refused
        // Being qint64, it makes the products below 64-bit and gives them the column's exact type,
        // which QTest insists on when a row is filled.
        const qint64 mib = 1024 * 1024;
        QTest::newRow("version deadline") << QByteArray("VersionTimeout=5") << qint64(5);
        QTest::newRow("installer deadline, blanks") << QByteArray("InstallerTimeout =  900 ") << qint64(900);
        QTest::newRow("low-speed limit") << QByteArray("LowSpeedLimit=2048") << qint64(2048);
        // The upper limit itself is accepted; 86401 further down is the first value past it.
        QTest::newRow("low-speed time, a day") << QByteArray("LowSpeedTime=86400") << qint64(86400);
        QTest::newRow("size in MiB") << QByteArray("MaxInstallerSize=512M") << 512 * mib;
        QTest::newRow("size in KiB, key in other case") << QByteArray("maxinstallersize=64 KiB") << qint64(65536);
        QTest::newRow("size in GiB") << QByteArray("MaxInstallerSize=1g") << 1024 * mib;
        QTest::newRow("size in bytes") << QByteArray("MaxInstallerSize=1000") << qint64(1000);
        // Also a limit that still counts: 1024 * 1024 * 1048576 is 1099511627776 bytes, while
        // 1025G below is refused.
        QTest::newRow("largest size") << QByteArray("MaxInstallerSize=1024GiB") << 1024 * 1024 * mib;
        // A key without a value counts as left out, not as zero, so the default is expected here
        // and a refusal in the next row.
        QTest::newRow("empty value") << QByteArray("VersionTimeout=") << qint64(-1);
        QTest::newRow("zero") << QByteArray("VersionTimeout=0") << qint64(0);
        QTest::newRow("negative") << QByteArray("LowSpeedTime=-5") << qint64(0);
        QTest::newRow("fraction") << QByteArray("VersionTimeout=1.5") << qint64(0);
        QTest::newRow("with a unit of time") << QByteArray("InstallerTimeout=10s") << qint64(0);
        QTest::newRow("over a day") << QByteArray("VersionTimeout=86401") << qint64(0);
        QTest::newRow("size unit on a time") << QByteArray("LowSpeedTime=5M") << qint64(0);
        QTest::newRow("size unit on a speed") << QByteArray("LowSpeedLimit=1K") << qint64(0);
        QTest::newRow("size over 1 TiB") << QByteArray("MaxInstallerSize=1025G") << qint64(0);
        QTest::newRow("unknown unit") << QByteArray("MaxInstallerSize=2T") << qint64(0);
        // Twenty nines exceed even the unsigned 64-bit maximum, 18446744073709551615, so the
        // number must be refused rather than wrap round into the permitted range.
        QTest::newRow("beyond 64 bits") << QByteArray("MaxInstallerSize=99999999999999999999") << qint64(0);
        QTest::newRow("not a number") << QByteArray("LowSpeedLimit=fast") << qint64(0);
    }
    void updateLimits()
    {
        QFETCH(QByteArray, line);
        QFETCH(qint64, value);
        const QString path = write("[Update]\nUpdateHost=upd\n" + line + "\n");
        // Taken from the row's own line: "InstallerTimeout =  900 " gives "InstallerTimeout". The
        // refused rows must spell the key as the message does, since the search below is
        // case-sensitive.
        const QString key = QString::fromLatin1(line.left(line.indexOf('='))).trimmed();
        if (value == 0) {
            const auto refusal = raisedMessage<db::Error>([&] { Configuration::load(path); });
            QVERIFY2(refusal, "the value was taken");
            // The message may be dereferenced because the check above leaves the function when
            // nothing was raised.
            QVERIFY2(refusal->contains(key) && refusal->contains(path), qPrintable(*refusal));
            return;
        }
        const update::UpdateSettings u = Configuration::load(path).update;
        // Taken from a default-constructed object, so a changed default needs no change here.
        const update::UpdateSettings defaults;
        // Pairs a key with the limit that was read and its default. A new limit needs a line here,
        // or its value goes unchecked.
        const std::pair<QString, std::pair<qint64, qint64>> limits[] = {
            {QStringLiteral("VersionTimeout"), {u.versionTimeout.count(), defaults.versionTimeout.count()}},
            {QStringLiteral("InstallerTimeout"), {u.installerTimeout.count(), defaults.installerTimeout.count()}},
            {QStringLiteral("LowSpeedLimit"), {u.lowSpeedLimit, defaults.lowSpeedLimit}},
            {QStringLiteral("LowSpeedTime"), {u.lowSpeedTime.count(), defaults.lowSpeedTime.count()}},
            {QStringLiteral("MaxInstallerSize"), {u.maxInstallerSize, defaults.maxInstallerSize}},
        };
        for (const auto& [name, got] : limits) {
            // With "VersionTimeout=5" that limit must be 5 and the other four their defaults,
            // which also shows up a value stored under the wrong key. With "VersionTimeout=" the
            // value is -1, so no key matches and all five must be defaults.
            const bool thisKey = name.compare(key, Qt::CaseInsensitive) == 0 && value > 0;
            QCOMPARE(got.first, thisKey ? value : got.second);
        }
        QCOMPARE(u.updateHost, QStringLiteral("upd"));
    }

    // A key that [Update] does not know is refused as one of [Connection] is, naming the key as
    // written, its line, the file and the keys the section knows.
    void unknownKeysAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("known");
        QTest::newRow("misspelt update key")
            << QByteArray("[Connection]\nServer=db\n[ update ]\r\nUpdateHosts = x\r\n")
            << QStringLiteral("\"UpdateHosts\" in [Update] (line 4)")
            << QStringLiteral("UpdateHost, UpdatePublicKey, VersionTimeout, InstallerTimeout, LowSpeedLimit, "
                              "LowSpeedTime, MaxInstallerSize.");
        // A blank does not stand for the underscore of User_Name. The expected list has no full
        // stop, so further keys may follow ConnectTimeout.
        QTest::newRow("misspelt connection key")
            << QByteArray("[Connection]\nServer=db\nUser Name=pawdesk\n[Update]\nUpdateHost=u\n")
            << QStringLiteral("\"User Name\" in [Connection] (line 3)")
            << QStringLiteral("Server, Database, User_Name, Password, ConnectTimeout");
    }
    void unknownKeysAreRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, refused);
        QFETCH(QString, known);
        const QString path = write(content);
        const auto message = raisedMessage<db::Error>([&] { Configuration::load(path); });
        QVERIFY2(message, "an unknown key was accepted");
        QVERIFY2(message->contains(refused) && message->contains(path) && message->contains(known),
                 qPrintable(*message));
    }

    // A file named like a text template ("set%3.ini") is named as it is in every refusal: its name is
    // inserted with the other values in one pass, never filled in by a later one.
    void templateLikeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        const QByteArray limit = "[Connection]\nServer=db\n[Update]\nVersionTimeout=0\n";
        const QByteArray timeout = "[Connection]\nServer=db\nReadTimeout=x%1\n";
        const QByteArray key = "[Connection]\nServer=db\n[Update]\nUpdateHosts=u\n";
        // The two keys differ only in case, which still makes them the same key given twice.
        const QByteArray twice = "[Connection]\nServer=db\nserver=db2\n";
        const QByteArray section = "[Connection\nServer=db\n";
        const QByteArray mode = "[Connection]\nServer=db\nSslMode=%2\n";
        // QString::arg replaces the lowest-numbered marker left in the text, including one brought
        // in by an earlier argument. A path ending in "set%3.ini" would lose its "%3" to a later
        // call; "%L1" is the marker's localised form.
        for (const char* name : {"set%3.ini", "%1%2.ini", "%9 %L1.ini"}) {
            const QString n = QLatin1String(name);
            QTest::newRow(qPrintable(n + QStringLiteral(", update limit"))) << n << limit;
            QTest::newRow(qPrintable(n + QStringLiteral(", time-out"))) << n << timeout;
            QTest::newRow(qPrintable(n + QStringLiteral(", unknown key"))) << n << key;
            QTest::newRow(qPrintable(n + QStringLiteral(", key twice"))) << n << twice;
            QTest::newRow(qPrintable(n + QStringLiteral(", broken section"))) << n << section;
            QTest::newRow(qPrintable(n + QStringLiteral(", SSL mode"))) << n << mode;
        }
    }
    void templateLikeFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        // Rows with the same name use the same path, so the file is written anew for each kind of
        // fault.
        const QString path = m_dir.filePath(name);
        QVERIFY(writeFile(path, content));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        const auto message = raisedMessage<db::Error>([&] { Configuration::load(path); });
        QVERIFY2(message, "the file was read");
        // The blank before the path makes sure it begins a word of the message, and the whole path
        // must follow with its percent signs intact.
        QVERIFY2(message->contains(QStringLiteral(" ") + path), qPrintable(*message));
        // A value quoted is quoted as it is.
        if (content.contains("x%1"))
            QVERIFY2(message->contains(QStringLiteral("not \"x%1\"")), qPrintable(*message));
        // Matches the SslMode rows alone: the time-out rows hold "=x%1", and the file name
        // "%1%2.ini" is not part of the content searched.
        if (content.contains("=%2"))
            QVERIFY2(message->contains(QStringLiteral("not \"%2\"")), qPrintable(*message));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included after it because a
// class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
