// "pawdesk --check-links": the program itself, run against the test server, with its output and
// exit code checked for a clean base, a faulty one, and a server it cannot reach.
#include "common/TestDb.h"
#include "common/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An exit code of -1 means that the program did not end normally, which keeps a crash apart from
// the codes 0, 1 and 2 that the tests expect.
struct Outcome
{
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// Runs the program to its end and collects what it printed. Empty lines are dropped, so the line
// break after the last line adds no entry to the list.
Outcome runCheck(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A check needs no display: the program must not even ask for one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // A password in the environment goes before the one in the file, so one set in the shell of
    // whoever runs the tests could hide the wrong password that cannotConnect writes.
    env.remove(QStringLiteral("PAWDESK_PASSWORD"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PAWDESK_PROGRAM), QStringList{QStringLiteral("--check-links")} + arguments);
    // -1 means no time limit.
    process.waitForFinished(-1);
    Outcome o;
    o.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    o.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    o.errors = QString::fromUtf8(process.readAllStandardError());
    return o;
}

} // namespace

class TestCheckLinks final : public QObject
{
    Q_OBJECT

    TestDb m_db;

    // Resets the database first, so that each case sees only its own rows. For an empty table the
    // INSERT is left out, since VALUES with nothing behind it is not valid SQL.
    void load(const QString& rows)
    {
        m_db.reset();
        if (!rows.isEmpty())
            m_db.exec(QStringLiteral("INSERT INTO hlavni (id, ZVIRE, OTAZKA, ANO, NE, NEVIM, VOLATLEKARE) VALUES ") +
                      rows);
    }

private slots:
    void findings_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("exitCode");

        // Entry 2 has NULL links and entry 3 has zeros, and both must count as no link. Entry 1
        // links to 2 and 3, and nothing links to 1 or 4, so there are two roots.
        const QString clean = "(1,'pes','a',2,3,3,'N'),(2,'pes','b',NULL,NULL,NULL,'A'),(3,'pes','c',0,0,0,'N'),"
                              "(4,'kočka','d',NULL,NULL,NULL,'N')";
        QTest::newRow("clean") << clean << QStringList{}
                               << QStringList{"summary\t4 entries, 0 broken links, 0 self-links, 0 loops, 2 roots"}
                               << 0;
        QTest::newRow("clean, roots listed")
            << clean << QStringList{"--roots"}
            << QStringList{"root\t1", "root\t4", "summary\t4 entries, 0 broken links, 0 self-links, 0 loops, 2 roots"}
            << 0;
        // Entry 1 points to the missing 77, entry 2 to itself, and 5 and 6 to each other. The
        // self-link is not counted again as a loop. Entry 3 leads into the loop without belonging
        // to it, and only 1 has no link coming in, so it is the one root. Findings make the exit
        // code 1.
        QTest::newRow("every kind")
            << "(1,'pes','a',2,3,77,'N'),(2,'pes','b',2,NULL,NULL,'N'),(3,'pes','c',NULL,NULL,5,'N'),"
               "(5,'pes','d',6,NULL,NULL,'N'),(6,'pes','e',NULL,NULL,5,'N')"
            << QStringList{"--roots"}
            << QStringList{"broken\t1\tNEVIM\t77", "self\t2\tANO\t2", "loop\t5 6", "root\t1",
                           "summary\t5 entries, 1 broken links, 1 self-links, 1 loops, 1 roots"}
            << 1;
        // A table without entries is a clean result with exit code 0, not an error.
        QTest::newRow("empty table")
            << QString() << QStringList{}
            << QStringList{"summary\t0 entries, 0 broken links, 0 self-links, 0 loops, 0 roots"} << 0;
    }
    void findings()
    {
        QFETCH(QString, rows);
        QFETCH(QStringList, options);
        QFETCH(QStringList, expected);
        QFETCH(int, exitCode);
        load(rows);
        // Read again after the run and compared, because the check must leave the table as it
        // found it.
        const QList<QVariantList> before = m_db.rows(QStringLiteral("select * from hlavni order by id"));
        const Outcome o = runCheck(QStringList{QStringLiteral("--config"), TestDb::configPath()} + options);
        QCOMPARE(o.lines, expected);
        QCOMPARE(o.exitCode, exitCode);
        // Findings belong to standard output. Even a faulty base must leave the error stream
        // empty.
        QCOMPARE(o.errors, QString());
        QCOMPARE(m_db.rows(QStringLiteral("select * from hlavni order by id")), before);
    }

    // The config column holds the password to put into the settings file. When it is empty no file
    // is written, so the path given to the program leads nowhere.
    void cannotConnect_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("message");
        QTest::newRow("no settings file") << QString() << QStringLiteral("there is no settings file");
        QTest::newRow("password refused") << QStringLiteral("wrong") << QStringLiteral("Access denied");
    }
    void cannotConnect()
    {
        QFETCH(QString, config);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pawdesk.ini"));
        if (!config.isEmpty()) {
            const db::Settings s = TestDb::settings();
            // Server, database and user are the working ones, so only the password can be the
            // reason for the refusal.
            QVERIFY(writeFile(path, QStringLiteral("[Connection]\nServer=%1\nDatabase=%2\nUser_Name=%3\nPassword=%4\n")
                                        .arg(s.server, s.database, s.userName, config)
                                        .toUtf8()));
            // A file with a password that others can read is refused for its permissions, and the
            // expected message from the server would then not appear.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        }
        const Outcome o = runCheck({QStringLiteral("--config"), path});
        // Exit code 2 means that no check took place, as distinct from 1 for a base with faults.
        QCOMPARE(o.exitCode, 2);
        QVERIFY(o.lines.isEmpty());
        QVERIFY2(o.errors.contains(message), qPrintable(o.errors));
        // This is the password itself, which must not show up in the error text.
        QVERIFY(!o.errors.contains(QStringLiteral("wrong")));
    }

    // An option the check does not know is refused before anything is read: usage and exit 2.
    void unknownOption()
    {
        // The base is clean and the settings are valid, so the misspelt option is the only thing
        // that can make this run fail.
        load(QStringLiteral("(1,'pes','a',NULL,NULL,NULL,'N')"));
        const Outcome o = runCheck({QStringLiteral("--config"), TestDb::configPath(), QStringLiteral("--rots")});
        QCOMPARE(o.exitCode, 2);
        QVERIFY(o.lines.isEmpty());
        QVERIFY2(o.errors.contains(QStringLiteral("unknown option --rots")), qPrintable(o.errors));
        QVERIFY(o.errors.contains(QStringLiteral("Usage: pawdesk --check-links [--config FILE] [--roots]")));
    }

    // A report that cannot be written (a full disk) is no clean result: exit 2, and the error said.
    void outputError()
    {
        load(QStringLiteral("(1,'pes','a',NULL,NULL,NULL,'N')"));
        QProcess process;
        // On Linux every write to /dev/full fails as if the disk were full. runCheck captures
        // standard output itself, so this test starts its own process.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(QStringLiteral(PAWDESK_PROGRAM),
                      {QStringLiteral("--check-links"), QStringLiteral("--config"), TestDb::configPath()});
        process.waitForFinished(-1);
        // The exit code has a meaning only after a normal exit, so this comes first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("cannot write the report")), qPrintable(errors));
    }

    // Help is asked for without any settings file being named, and its text must be on standard
    // output.
    void help()
    {
        QProcess process;
        process.start(QStringLiteral(PAWDESK_PROGRAM), {QStringLiteral("--help")});
        process.waitForFinished(-1);
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY(text.contains(QStringLiteral("pawdesk --check-links [--config FILE] [--roots]")));
        QVERIFY(text.contains(QStringLiteral("--roots")));
    }

    // Runs once after the last test, so the rows loaded here do not stay behind in the test
    // database.
    void cleanupTestCase() { m_db.reset(); }
};

QTEST_GUILESS_MAIN(TestCheckLinks)
#include "tst_checklinks.moc"
