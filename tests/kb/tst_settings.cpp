// Reading the settings file: defaults, the password's sources and its protection.
#include "Error.h"
#include "Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// QtTest runs all the tests on one object, so m_dir lives for the whole run and a pawdesk.ini left
// by one test is still there for the next; write() therefore replaces it.
class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QByteArray& content, QFile::Permissions perms)
    {
        const QString path = m_dir.filePath(QStringLiteral("pawdesk.ini"));
        QFile f(path);
        // The file is created afresh, not truncated with the mode an earlier test gave it. The
        // result is ignored because the first call finds nothing to remove.
        f.remove();
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(content);
        f.close();
        // Set explicitly after writing, so the mode under test does not depend on the umask.
        f.setPermissions(perms);
        return path;
    }

private slots:
    // QtTest calls this before each test, so a password put into the environment by one test
    // cannot answer for the next.
    void init() { qunsetenv("PAWDESK_PASSWORD"); }

    void readsGroupsAndDefaults()
    {
        const QString path = write("[Connection]\nServer=db.example\nUser_Name=vet\nPassword=s3cret\n"
                                   "[Update]\nUpdateHost=upd.example\nUpdatePublicKey=RWQkey\n",
                                   QFile::ReadOwner | QFile::WriteOwner);
        const kb::Settings s = kb::Settings::load(path);
        QCOMPARE(s.server, QStringLiteral("db.example"));
        QCOMPARE(s.database, QStringLiteral("pawdesk"));
        QCOMPARE(s.userName, QStringLiteral("vet"));
        QCOMPARE(s.password, QStringLiteral("s3cret"));
        QCOMPARE(s.updateHost, QStringLiteral("upd.example"));
        QCOMPARE(s.updatePublicKey, QStringLiteral("RWQkey"));
        // The file still holds s3cret, so getting from-env back shows that the environment wins
        // over the file.
        qputenv("PAWDESK_PASSWORD", "from-env");
        QCOMPARE(kb::Settings::load(path).password, QStringLiteral("from-env"));
    }

    void readablePasswordFileIsRefused()
    {
        const QString path = write("[Connection]\nServer=db\nPassword=s3cret\n",
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        try {
            kb::Settings::load(path);
            QFAIL("a world-readable password was accepted");
        } catch (const kb::Error& e) {
            QVERIFY(e.message().contains(QStringLiteral("chmod 600")));
            // The refusal must not quote the password it protects.
            QVERIFY(!e.message().contains(QStringLiteral("s3cret")));
        }
        // Without a password in it the file may be readable; the password then comes from the environment.
        const QString open = write("[Connection]\nServer=db\n", QFile::ReadOwner | QFile::ReadOther);
        qputenv("PAWDESK_PASSWORD", "env");
        QCOMPARE(kb::Settings::load(open).password, QStringLiteral("env"));
    }

    // No test writes none.ini. A missing file must not throw: the server stays empty and the
    // database keeps its default.
    void missingFileGivesEmptySettings()
    {
        const kb::Settings s = kb::Settings::load(m_dir.filePath(QStringLiteral("none.ini")));
        QVERIFY(s.server.isEmpty());
        QCOMPARE(s.database, QStringLiteral("pawdesk"));
    }

    void configArgument()
    {
        QCOMPARE(kb::Settings::pathFromArguments({"pawdesk", "--config", "/x/a.ini"}), QStringLiteral("/x/a.ini"));
        QCOMPARE(kb::Settings::pathFromArguments({"pawdesk", "--config=/x/b.ini"}), QStringLiteral("/x/b.ini"));
        QVERIFY(kb::Settings::pathFromArguments({"pawdesk"}).endsWith(QStringLiteral("/pawdesk/pawdesk.ini")));
        // An option without its value is an error, not a silent return to the default path.
        QVERIFY_THROWS_EXCEPTION(kb::Error, kb::Settings::pathFromArguments({"pawdesk", "--config"}));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
