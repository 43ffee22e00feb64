// "pawdesk --enable-history" and "pawdesk --prune-history DAYS": the program itself, run against the
// test server, answered on its standard input as an administrator at a terminal would answer.
#include "VersionedTable.h"
#include "common/TestDb.h"
#include "common/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one run of the program leaves behind, filled by run() once the process has ended. The tests
// read the exit code as 0 for done, 1 for declined at the question and 2 for refused.
struct Outcome
{
    // Stays -1 after a crash, so a crash can't pass for one of the codes the tests expect.
    int exitCode = -1;
    QString out;
    QString errors;
};

// Runs the program to its end and collects both output channels separately. The input is handed
// over whole at the start, so a test can't react to a question; with no input the program meets
// the end of its standard input at the first read.
Outcome run(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A command for a terminal: the program must not even ask for a display.
    env.remove(QStringLiteral("DISPLAY"));
    // This variable picks Qt's platform plugin. Left set to one such as "offscreen", it would let
    // a program that wrongly starts a GUI pass here without a display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Keeps a password set in the tester's own environment from reaching the program, which is to
    // be tested with the config file it is given.
    env.remove(QStringLiteral("PAWDESK_PASSWORD"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PAWDESK_PROGRAM), arguments);
    process.write(input);
    // Ends the program's input after the bytes written above. Without it, a program waiting for an
    // answer would go on waiting, and so would the wait without a time limit below.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    Outcome o;
    // QProcess gives a meaningful exit code only after a normal exit, so the status is checked
    // first.
    o.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    o.out = QString::fromUtf8(process.readAllStandardOutput());
    o.errors = QString::fromUtf8(process.readAllStandardError());
    return o;
}

QStringList config()
{
    return {QStringLiteral("--config"), TestDb::configPath()};
}

} // namespace

class TestHistoryCommands final : public QObject
{
    Q_OBJECT

    TestDb m_db;

    // Asks the server itself instead of trusting what the program prints. An ordinary table has
    // another table_type, so the count is 1 or 0.
    bool versioned()
    {
        return m_db.value(QStringLiteral("select count(*) from information_schema.tables where table_schema = "
                                         "database() and table_name = 'hlavni' and table_type = 'SYSTEM VERSIONED'"))
                   .toInt() > 0;
    }
    // Sorted by id so that two snapshots compare row by row. The server's hidden period columns
    // don't show up in "select *", so a snapshot from before the versioning can equal one from
    // after it.
    QList<QVariantList> entries() { return m_db.rows(QStringLiteral("select * from hlavni order by id")); }

private slots:
    // Qt Test runs only slots that return void, so this one is not taken for a test. The number of
    // texts matters: "3 entries" and the row counts of 3 and 4 in the tests below follow from it.
    static QStringList texts()
    {
        return {QStringLiteral("Kašle pes?"), QStringLiteral("Ihned k lékaři 🐾"), QStringLiteral("Ne")};
    }

    // Runs before each test and each data row. The versioning has to go before reset(), which
    // can't empty a versioned table.
    void init()
    {
        VersionedTable::unversion(m_db);
        m_db.reset(texts());
    }
    // Needed although VersionedTable cleans up after itself: in enableOnATableWithData the program
    // does the versioning, and no such object is there to undo it.
    void cleanup() { VersionedTable::unversion(m_db); }
    void cleanupTestCase() { m_db.reset(); }

    // Only a yes, in English or Czech, or the option --yes leads to exit code 0. An empty line and
    // an input that ends at once both count as no.
    void enableOnATableWithData_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("asked");
        QTest::newRow("yes at the terminal") << QStringList{} << QByteArray("y\n") << 0 << true;
        QTest::newRow("ano at the terminal") << QStringList{} << QByteArray("Ano\n") << 0 << true;
        QTest::newRow("no at the terminal") << QStringList{} << QByteArray("n\n") << 1 << true;
        QTest::newRow("just Enter") << QStringList{} << QByteArray("\n") << 1 << true;
        QTest::newRow("no terminal input") << QStringList{} << QByteArray() << 1 << true;
        QTest::newRow("--yes") << QStringList{QStringLiteral("--yes")} << QByteArray() << 0 << false;
    }
    void enableOnATableWithData()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(bool, asked);
        // Taken before the run and compared after it: the entries must be the same whether the
        // versioning was made or declined.
        const auto before = entries();
        const Outcome o = run(QStringList{QStringLiteral("--enable-history")} + config() + options, input);
        QCOMPARE(o.exitCode, exitCode);
        // Declining is no error, so this holds for the rows with exit code 1 too.
        QCOMPARE(o.errors, QString());
        // The cost is said before anything happens.
        QVERIFY2(o.out.contains(QStringLiteral("3 entries")), qPrintable(o.out));
        QVERIFY(o.out.contains(QStringLiteral("grows with")));
        QCOMPARE(o.out.contains(QStringLiteral("[y/N]")), asked);
        QCOMPARE(versioned(), exitCode == 0);
        QCOMPARE(entries(), before);
        if (exitCode == 0) {
            // From now on every change keeps the old row.
            m_db.exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Kašle pes často?' WHERE id = 1"));
            // "for system_time all" adds the replaced rows to the current ones: one update gives
            // the old row and the new one, 2.
            QCOMPARE(m_db.value(QStringLiteral("select count(*) from hlavni for system_time all where id = 1")).toInt(),
                     2);
            // Runs with neither --yes nor input. Had the program asked, the ended input would have
            // meant no and exit code 1, so 0 shows that it didn't wait for a yes.
            const Outcome again = run(QStringList{QStringLiteral("--enable-history")} + config());
            QCOMPARE(again.exitCode, 0);
            QVERIFY(again.out.contains(QStringLiteral("already")));
        }
    }

    // Uses a database user who may read and write entries but has neither ALTER nor DELETE
    // HISTORY, and expects each command to name the privilege it lacks.
    void refusedWithoutPrivilege()
    {
        TestDb admin(TestDb::Role::Admin);
        const db::Settings s = TestDb::settings();
        // A user left by a run that was killed would make CREATE USER fail.
        admin.exec(QStringLiteral("DROP USER IF EXISTS 'pawdesk_editor'@'%'"));
        admin.exec(QStringLiteral("CREATE USER 'pawdesk_editor'@'%' IDENTIFIED BY 'ed1tor;pw'"));
        admin.exec(
            QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1.* TO 'pawdesk_editor'@'%'").arg(s.database));
        // A failed QVERIFY or QCOMPARE returns from the test at once, so the user is dropped by a
        // destructor. Declared after admin, it is destroyed first, while that connection still
        // exists.
        struct DropUser
        {
            TestDb& admin;
            ~DropUser() { admin.exec(QStringLiteral("DROP USER IF EXISTS 'pawdesk_editor'@'%'")); }
        } dropUser{admin};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("editor.ini"));
        QVERIFY(writeFile(path, QStringLiteral("[Connection]\nServer=%1\nDatabase=%2\nUser_Name=pawdesk_editor\n"
                                               "Password=ed1tor;pw\n")
                                    .arg(s.server, s.database)
                                    .toUtf8()));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        const QStringList editorConfig{QStringLiteral("--config"), path};

        const Outcome o = run(QStringList{QStringLiteral("--enable-history"), QStringLiteral("--yes")} + editorConfig);
        QCOMPARE(o.exitCode, 2);
        QVERIFY2(o.errors.contains(QStringLiteral("pawdesk_editor may not change the table hlavni: that needs the "
                                                  "ALTER privilege")),
                 qPrintable(o.errors));
        // Looks for just the part of the password before the semicolon, so a password cut off
        // there would be found as well. The user's name is spelt without the digit and doesn't
        // match.
        QVERIFY(!o.errors.contains(QStringLiteral("ed1tor")));
        // One line break means a message of a single line, with nothing following it.
        QCOMPARE(o.errors.count(QLatin1Char('\n')), 1);
        QVERIFY(!versioned());

        // Pruning needs its own privilege, which this user lacks as well.
        VersionedTable table(m_db, texts());
        m_db.exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'x' WHERE id = 1"));
        const Outcome prune =
            run(QStringList{QStringLiteral("--prune-history"), QStringLiteral("0"), QStringLiteral("--yes")} +
                editorConfig);
        QCOMPARE(prune.exitCode, 2);
        QVERIFY2(prune.errors.contains(QStringLiteral("DELETE HISTORY privilege")), qPrintable(prune.errors));
        // Refused before it says what pruning would drop.
        QVERIFY2(!prune.out.contains(QStringLiteral("gone for good")), qPrintable(prune.out));
        // The 3 entries and the one version replaced by the update above: nothing was pruned.
        QCOMPARE(m_db.value(QStringLiteral("select count(*) from hlavni for system_time all")).toInt(), 4);
    }

    void pruning()
    {
        // With the aged entry added below, the table has 3 + 1 = 4 current rows, the count checked
        // at the end.
        VersionedTable table(m_db, texts());
        // One entry's versions, replaced 20 and 5 days ago.
        const int id = table.addAgedEntry();
        // Reads the versions left of the aged entry straight from the server, oldest first. The
        // hidden row_start can be used when named, though "select *" leaves it out.
        const auto kept = [&] {
            QStringList texts;
            for (const auto& row : m_db.rows(
                     QStringLiteral("select OTAZKA from hlavni for system_time all where id = %1 order by row_start")
                         .arg(id)))
                texts << row.value(0).toString();
            return texts;
        };

        // The age counts from when a version was replaced, not written: v1 was replaced 20 days
        // ago and is over the limit of 10, v2 only 5 days ago and is not. So 1 version is
        // announced, and the "n" keeps it.
        Outcome o = run(QStringList{QStringLiteral("--prune-history"), QStringLiteral("10")} + config(), "n\n");
        QCOMPARE(o.exitCode, 1);
        QVERIFY2(
            o.out.startsWith(QStringLiteral("1 versions of entries of hlavni were replaced more than 10 days ago")),
            qPrintable(o.out));
        QCOMPARE(kept(), (QStringList{"v1", "v2", "v3"}));

        o = run(QStringList{QStringLiteral("--prune-history"), QStringLiteral("10")} + config(), "y\n");
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(kept(), (QStringList{"v2", "v3"}));

        // The run before took v1, so nothing is older than 10 days now; that is a success with its
        // own message.
        o = run(QStringList{QStringLiteral("--prune-history"), QStringLiteral("10"), QStringLiteral("--yes")} +
                config());
        QCOMPARE(o.exitCode, 0);
        QVERIFY(o.out.startsWith(QStringLiteral("No version")));

        // With 0 days v2 goes too, while v3 stays because it is current and was never replaced.
        // Here --yes comes first, to show that it is accepted before the command as well.
        o = run(QStringList{QStringLiteral("--yes"), QStringLiteral("--prune-history"), QStringLiteral("0")} +
                config());
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(kept(), (QStringList{"v3"}));
        // The other entries as they are now are untouched.
        QCOMPARE(m_db.value(QStringLiteral("select count(*) from hlavni")).toInt(), 4);
    }

    // A table an administrator versioned by hand, with named period columns: it keeps its history
    // already, and pruning counts and drops its old versions by the period's own names.
    void namedPeriodColumns()
    {
        VersionedTable table(m_db, texts(), VersionedTable::Period::Named);
        m_db.exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Kašle pes často?' WHERE id = 1"));
        Outcome o = run(QStringList{QStringLiteral("--enable-history")} + config());
        QCOMPARE(o.exitCode, 0);
        QVERIFY2(o.out.contains(QStringLiteral("already")), qPrintable(o.out));
        o = run(QStringList{QStringLiteral("--prune-history"), QStringLiteral("0"), QStringLiteral("--yes")} +
                config());
        QCOMPARE(o.errors, QString());
        QCOMPARE(o.exitCode, 0);
        QVERIFY2(o.out.startsWith(QStringLiteral("1 versions of entries of hlavni")), qPrintable(o.out));
        // The update had made 3 current rows and 1 old one; only the old one is gone.
        QCOMPARE(m_db.value(QStringLiteral("select count(*) from hlavni for system_time all")).toInt(), 3);
    }

    void pruneRefuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("versioning");
        QTest::addColumn<QString>("message");
        QTest::newRow("no days") << QStringList{QStringLiteral("--prune-history")} << true
                                 << QStringLiteral("needs the number of days");
        // The text and the negative number must be refused like a missing one, not read as 0,
        // which would drop the whole history.
        QTest::newRow("not a number") << QStringList{QStringLiteral("--prune-history"), QStringLiteral("týden")} << true
                                      << QStringLiteral("needs the number of days");
        QTest::newRow("negative") << QStringList{QStringLiteral("--prune-history"), QStringLiteral("-1")} << true
                                  << QStringLiteral("needs the number of days");
        QTest::newRow("unversioned table") << QStringList{QStringLiteral("--prune-history"), QStringLiteral("3")}
                                           << false << QStringLiteral("pawdesk --enable-history");
    }
    void pruneRefuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, versioning);
        QFETCH(QString, message);
        // Held by pointer because only some rows need the versioning; it then lasts to the end of
        // the test. For the unversioned row, init() has already removed it.
        std::unique_ptr<VersionedTable> table;
        if (versioning)
            table = std::make_unique<VersionedTable>(m_db);
        // The config follows the arguments directly, so in the row "no days" the word after
        // --prune-history is --config, which must not pass for a number. With --yes given, the
        // refusal can't come from an unanswered question.
        const Outcome o = run(arguments + config() + QStringList{QStringLiteral("--yes")});
        QCOMPARE(o.exitCode, 2);
        QVERIFY2(o.errors.contains(message), qPrintable(o.errors));
        // Refused before a count or a question is printed.
        QCOMPARE(o.out, QString());
    }

    void help()
    {
        const Outcome o = run({QStringLiteral("--help")});
        QVERIFY(o.out.contains(QStringLiteral("pawdesk --enable-history [--config FILE] [--yes]")));
        QVERIFY(o.out.contains(QStringLiteral("pawdesk --prune-history DAYS [--config FILE] [--yes]")));
    }
};

// Without a GUI application object, the test itself needs no display either.
QTEST_GUILESS_MAIN(TestHistoryCommands)
#include "tst_historycommands.moc"
