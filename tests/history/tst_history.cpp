// The history of entries on the server's system versioning, read and restored through the library
// against the real server (and the Galera cluster), with a second client as another user.
#include "VersionedTable.h"
#include "common/TestDb.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "history/AlreadyRestored.h"
#include "history/EntryHistory.h"
#include "history/IdTaken.h"
#include "schema/Schema.h"
#include "tree/EntryReader.h"

#include <QTest>

#include <memory>

namespace {

// Column indexes of history::Version.
constexpr int Zvire = 0, Otazka = 1, Ano = 2, Ne = 3, Volat = 5;

QStringList texts(const std::vector<history::Version>& versions)
{
    QStringList out;
    for (const auto& v : versions)
        out << v.shown(Otazka);
    return out;
}

} // namespace

class TestHistory final : public QObject
{
    Q_OBJECT

    TestDb m_db;
    std::unique_ptr<db::Connection> m_connection;

    // Writes a value as the program does: the main list's row in edit state, posted.
    void programWrites(int id, const QString& column, const QString& value)
    {
        db::Query list(m_connection.get());
        list.SQL().Add(schema::selectAll());
        list.Open();
        QVERIFY(list.Locate(schema::id, id));
        list.Edit();
        list.setCurrentText(list.fieldIndex(column), value);
        list.Post();
    }

private slots:
    void init()
    {
        m_connection = std::make_unique<db::Connection>();
        m_connection->setSettings(TestDb::settings());
        m_connection->setConnected(true);
    }
    void cleanup() { m_connection.reset(); }
    void cleanupTestCase() { m_db.reset(); }

    void versionsOfTheProgramAndAnotherClient()
    {
        VersionedTable table(m_db);
        const QString first = QStringLiteral("Kašle pes?\u00a0Ano 🐕");
        const int id = m_db.insert(first, 2, 3, QStringLiteral("N"));
        const int other = m_db.insert(QStringLiteral("jiná položka"));
        history::EntryHistory history(*m_connection);
        QVERIFY(history.versioned());

        programWrites(id, schema::otazka, QStringLiteral("Kašle pes často? Žluťoučký kůň"));
        m_db.exec(QStringLiteral("UPDATE hlavni SET ANO = 7, VOLATLEKARE = 'A' WHERE id = %1").arg(id));
        m_db.exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'mimo' WHERE id = %1").arg(other));

        const auto versions = history.versions(id);
        QCOMPARE(texts(versions), (QStringList{QStringLiteral("Kašle pes často? Žluťoučký kůň"),
                                               QStringLiteral("Kašle pes často? Žluťoučký kůň"), first}));
        QVERIFY(versions[0].current);
        QVERIFY(!versions[0].replaced.isValid());
        for (std::size_t i = 1; i < versions.size(); ++i) {
            QVERIFY(!versions[i].current && !versions[i].deleted);
            // Each version was replaced the moment the next one was written.
            QCOMPARE(versions[i].replaced, versions[i - 1].written);
            QVERIFY(versions[i].written <= versions[i].replaced);
        }
        QCOMPARE(versions[0].shown(Ano), QStringLiteral("7"));
        QCOMPARE(versions[0].shown(Volat), QStringLiteral("A"));
        QCOMPARE(versions[2].shown(Ne), QStringLiteral("3"));

        // What changed against the version before: the other client's link and flag, the program's text.
        QCOMPARE(versions[0].changedFrom(versions[1]), (std::vector<int>{Ano, Volat}));
        QCOMPARE(versions[1].changedFrom(versions[2]), (std::vector<int>{Otazka}));
        // Null and the empty text look alike in the windows, so they are no change.
        history::Version empty = versions[2];
        empty.values[Zvire] = QString();
        history::Version null = versions[2];
        null.values[Zvire].reset();
        QVERIFY(empty.changedFrom(null).empty());

        QCOMPARE(history.versions(other).size(), std::size_t(2));
        QVERIFY(history.versions(9999).empty());
    }

    void deletedEntryBackUnderItsId()
    {
        VersionedTable table(m_db);
        const int root = m_db.insert(QStringLiteral("Má kočka horečku?"));
        const int answer = m_db.insert(QStringLiteral("Ihned k lékaři – ‚hned‘ 😿"), {}, {}, QStringLiteral("A"));
        m_db.exec(QStringLiteral("UPDATE hlavni SET ANO = %1 WHERE id = %2").arg(answer).arg(root));
        m_db.exec(QStringLiteral("UPDATE hlavni SET NE = 4 WHERE id = %1").arg(answer));
        m_db.exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(answer));

        history::EntryHistory history(*m_connection);
        const auto gone = history.deleted();
        QCOMPARE(gone.size(), std::size_t(1));
        QCOMPARE(gone[0].id, qint64(answer));
        QCOMPARE(gone[0].shown(Otazka), QStringLiteral("Ihned k lékaři – ‚hned‘ 😿"));
        QCOMPARE(gone[0].shown(Ne), QStringLiteral("4"));
        QVERIFY(gone[0].deleted && gone[0].replaced.isValid());
        QVERIFY(history.versions(answer).front().deleted);
        QVERIFY(tree::EntryReader(*m_connection).read({answer}).empty());

        QCOMPARE(history.restoreDeleted(gone[0], true), qint64(answer));
        QCOMPARE(m_db.rows(QStringLiteral("select ZVIRE, OTAZKA, ANO, NE, NEVIM, VOLATLEKARE from hlavni where id = %1")
                               .arg(answer)),
                 (QList<QVariantList>{{QStringLiteral("pes"), QStringLiteral("Ihned k lékaři – ‚hned‘ 😿"), QVariant(),
                                       QStringLiteral("4"), QVariant(), QStringLiteral("A")}}));
        QVERIFY(history.deleted().empty());
        // The link of the entry before it leads somewhere again.
        QCOMPARE(tree::EntryReader(*m_connection).read({answer}).at(answer).text,
                 QStringLiteral("Ihned k lékaři – ‚hned‘ 😿"));
        // Its history goes on: the restored version, the deleted one, the ones before.
        const auto versions = history.versions(answer);
        QCOMPARE(versions.size(), std::size_t(3));
        QVERIFY(versions[0].current);
        QVERIFY(versions[1].deleted);
        QVERIFY(!versions[2].deleted);
    }

    void deletedEntryWhoseIdIsTaken()
    {
        VersionedTable table(m_db);
        const int id = m_db.insert(QStringLiteral("Zvrací pes?"), 5, 6, QStringLiteral("N"));
        m_db.exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(id));
        history::EntryHistory history(*m_connection);
        const auto gone = history.deleted();
        QCOMPARE(gone.size(), std::size_t(1));
        // Meanwhile another user puts an entry under that id.
        m_db.exec(QStringLiteral("INSERT INTO hlavni (id, OTAZKA) VALUES (%1, 'cizí')").arg(id));

        try {
            history.restoreDeleted(gone[0], true);
            QFAIL("the restore under a taken id did not raise");
        } catch (const history::IdTaken& e) {
            QCOMPARE(e.id(), qint64(id));
        }
        QCOMPARE(m_db.value(QStringLiteral("select count(*) from hlavni")).toInt(), 1);
        QCOMPARE(m_db.value(QStringLiteral("select OTAZKA from hlavni where id = %1").arg(id)).toString(),
                 QStringLiteral("cizí"));

        const qint64 newId = history.restoreDeleted(gone[0], false);
        QVERIFY(newId > id);
        QCOMPARE(m_db.rows(QStringLiteral("select OTAZKA, ANO, NE, VOLATLEKARE from hlavni where id = %1").arg(newId)),
                 (QList<QVariantList>{
                     {QStringLiteral("Zvrací pes?"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("N")}}));
    }

    // Entry id deleted, then another client inserts a new entry under that id: the history of the id is
    // the new entry's alone, and the deleted one is listed and goes back under a new id.
    void deletedWhileIdReused()
    {
        VersionedTable table(m_db);
        const int id = m_db.insert(QStringLiteral("Zvrací pes?"), 5, 6, QStringLiteral("N"));
        m_db.exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Zvrací pes často?' WHERE id = %1").arg(id));
        m_db.exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(id));
        m_db.exec(QStringLiteral("INSERT INTO hlavni (id, OTAZKA) VALUES (%1, 'cizí')").arg(id));
        m_db.exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'cizí, upravená' WHERE id = %1").arg(id));

        history::EntryHistory history(*m_connection);
        const auto versions = history.versions(id);
        QCOMPARE(texts(versions), (QStringList{"cizí, upravená", "cizí"}));
        QVERIFY(versions[0].current);
        QVERIFY(!versions[1].deleted);

        const auto gone = history.deleted();
        QCOMPARE(gone.size(), std::size_t(1));
        QCOMPARE(gone[0].id, qint64(id));
        QCOMPARE(gone[0].shown(Otazka), QStringLiteral("Zvrací pes často?"));
        QVERIFY_THROWS_EXCEPTION(history::IdTaken, history.restoreDeleted(gone[0], true));
        const qint64 newId = history.restoreDeleted(gone[0], false);
        QVERIFY(newId > id);
        QVERIFY(history.deleted().empty());
        // The new id's history is the restore's own; the id's, the other entry's still.
        QCOMPARE(texts(history.versions(newId)), QStringList{"Zvrací pes často?"});
        QCOMPARE(texts(history.versions(id)), (QStringList{"cizí, upravená", "cizí"}));

        // Another user, whose list still shows it, restores it again: told, no copy.
        db::Connection second;
        second.setSettings(TestDb::settings());
        second.setConnected(true);
        history::EntryHistory other(second);
        try {
            other.restoreDeleted(gone[0], false);
            QFAIL("the second restore did not raise");
        } catch (const history::AlreadyRestored& e) {
            QCOMPARE(e.id(), newId);
            QVERIFY(e.there());
        }
        QCOMPARE(m_db.value(QStringLiteral("select count(*) from hlavni")).toInt(), 2);
    }

    // Two users restore the same deleted entry, the second from a list read before the first restore:
    // one copy, and the second is told the id it is under.
    void secondRestore_data()
    {
        QTest::addColumn<bool>("firstUnderOldId");
        QTest::addColumn<bool>("secondUnderOldId");
        QTest::addColumn<bool>("sameUser");
        QTest::newRow("other user, old id, then old id") << true << true << false;
        QTest::newRow("same user, old id, then old id") << true << true << true;
        QTest::newRow("other user, new id, then old id") << false << true << false;
        QTest::newRow("other user, new id, then new id") << false << false << false;
        QTest::newRow("same user, new id, then new id") << false << false << true;
    }
    void secondRestore()
    {
        QFETCH(bool, firstUnderOldId);
        QFETCH(bool, secondUnderOldId);
        QFETCH(bool, sameUser);
        VersionedTable table(m_db);
        const int id = m_db.insert(QStringLiteral("Ihned k lékaři"), {}, {}, QStringLiteral("A"));
        m_db.exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(id));
        db::Connection second;
        second.setSettings(TestDb::settings());
        second.setConnected(true);
        history::EntryHistory mine(*m_connection);
        history::EntryHistory theirs(second);
        const auto listed = (sameUser ? mine : theirs).deleted();
        QCOMPARE(listed.size(), std::size_t(1));

        const qint64 back = mine.restoreDeleted(mine.deleted().at(0), firstUnderOldId);
        QCOMPARE(back == id, firstUnderOldId);
        QVERIFY(mine.deleted().empty());
        QVERIFY(theirs.deleted().empty());
        try {
            (sameUser ? mine : theirs).restoreDeleted(listed[0], secondUnderOldId);
            QFAIL("the second restore did not raise");
        } catch (const history::AlreadyRestored& e) {
            QCOMPARE(e.id(), back);
            QVERIFY(e.there());
        }
        QCOMPARE(m_db.rows(QStringLiteral("select id, OTAZKA from hlavni")),
                 (QList<QVariantList>{{QString::number(back), QStringLiteral("Ihned k lékaři")}}));
        // Edited since, it is still back.
        m_db.exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Ihned k lékaři!' WHERE id = %1").arg(back));
        QVERIFY(mine.deleted().empty());
        QVERIFY_THROWS_EXCEPTION(history::AlreadyRestored, theirs.restoreDeleted(listed[0], true));

        // Deleted again, it is listed once, with its last values; the first deletion stays back.
        m_db.exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(back));
        const auto again = mine.deleted();
        QCOMPARE(again.size(), std::size_t(1));
        QCOMPARE(again[0].id, back);
        QCOMPARE(again[0].shown(Otazka), QStringLiteral("Ihned k lékaři!"));
        try {
            theirs.restoreDeleted(listed[0], true);
            QFAIL("the restore of the first deletion did not raise");
        } catch (const history::AlreadyRestored& e) {
            QCOMPARE(e.id(), back);
            QVERIFY(!e.there());
        }
        QCOMPARE(m_db.value(QStringLiteral("select count(*) from hlavni")).toInt(), 0);
    }

    // Entries alike in every value are deleted and restored one by one: restoring one leaves the
    // other listed. Values that differ only in case or in null against the empty text are not alike.
    void alikeEntries()
    {
        VersionedTable table(m_db);
        const int first = m_db.insert(QStringLiteral("Ihned k lékaři"), {}, {}, QStringLiteral("A"));
        m_db.insert(QStringLiteral("Ihned k lékaři"), {}, {}, QStringLiteral("A"));
        const int upper = m_db.insert(QStringLiteral("IHNED K LÉKAŘI"), {}, {}, QStringLiteral("A"));
        const int empty = m_db.insert(QStringLiteral("Ihned k lékaři"), {}, {}, QStringLiteral("A"));
        m_db.exec(QStringLiteral("UPDATE hlavni SET ZVIRE = NULL WHERE id <> %1").arg(empty));
        m_db.exec(QStringLiteral("UPDATE hlavni SET ZVIRE = '' WHERE id = %1").arg(empty));
        m_db.exec(QStringLiteral("DELETE FROM hlavni"));
        history::EntryHistory history(*m_connection);
        auto gone = history.deleted();
        QCOMPARE(gone.size(), std::size_t(4));
        // The latest deletion first; one statement deleted them all, so by id.
        QCOMPARE(gone[0].id, qint64(first));
        history.restoreDeleted(gone[1], true);
        gone = history.deleted();
        QList<qint64> ids;
        for (const auto& v : gone)
            ids << v.id;
        QCOMPARE(ids, (QList<qint64>{first, upper, empty}));
        // Under a new id, a restore of one takes one of them off the list, whichever.
        QCOMPARE(history.restoreDeleted(gone[0], false), qint64(empty + 1));
        QCOMPARE(history.deleted().size(), std::size_t(2));
        QVERIFY_THROWS_EXCEPTION(history::AlreadyRestored, history.restoreDeleted(gone[0], true));
        QCOMPARE(m_db.value(QStringLiteral("select count(*) from hlavni")).toInt(), 2);
    }

    // A table versioned by hand with named period columns: the history reads them by their names, and
    // the lists read the entry's columns only.
    void namedPeriodColumns()
    {
        VersionedTable table(m_db, {}, VersionedTable::Period::Named);
        const int id = m_db.insert(QStringLiteral("Kašle pes?"), 2, 3, QStringLiteral("N"));
        programWrites(id, schema::otazka, QStringLiteral("Kašle pes často?"));
        const int gone = m_db.insert(QStringLiteral("Zvrací kočka?"));
        m_db.exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(gone));

        history::EntryHistory history(*m_connection);
        QVERIFY(history.versioned());
        const auto versions = history.versions(id);
        QCOMPARE(texts(versions), (QStringList{"Kašle pes často?", "Kašle pes?"}));
        QVERIFY(versions[0].current);
        QCOMPARE(versions[1].replaced, versions[0].written);
        QCOMPARE(history.size().versions, qint64(2));
        const auto deleted = history.deleted();
        QCOMPARE(deleted.size(), std::size_t(1));
        QCOMPARE(history.restoreDeleted(deleted[0], true), qint64(gone));
        QVERIFY_THROWS_EXCEPTION(history::AlreadyRestored, history.restoreDeleted(deleted[0], true));
        QVERIFY(history.deleted().empty());
        QCOMPARE(history.countOlderThan(0), qint64(2));
        history.prune(0);
        QCOMPARE(history.size().versions, qint64(0));

        // A list of the table: the entry's seven columns, written as the program writes them.
        db::Query list(m_connection.get());
        list.SQL().Add(schema::selectAll());
        list.Open();
        QCOMPARE(list.FieldCount(), int(std::size(schema::columns)));
        list.Append();
        list.setCurrentText(list.fieldIndex(schema::otazka), QStringLiteral("Nová"));
        list.Post();
        QCOMPARE(m_db.value(QStringLiteral("select count(*) from hlavni")).toInt(), 3);
    }

    void unversionedTable()
    {
        VersionedTable::unversion(m_db);
        m_db.reset({QStringLiteral("a")});
        history::EntryHistory history(*m_connection);
        QVERIFY(!history.versioned());
        QCOMPARE(history.size().entries, qint64(1));
        QCOMPARE(history.size().versions, qint64(0));
    }

    void pruning()
    {
        VersionedTable table(m_db);
        // One entry's versions, written 30, 20 and 5 days ago.
        const int id = table.addAgedEntry();

        history::EntryHistory history(*m_connection);
        QCOMPARE(texts(history.versions(id)), (QStringList{"v3", "v2", "v1"}));
        QCOMPARE(history.size().versions, qint64(2));
        QCOMPARE(history.countOlderThan(10), qint64(1));
        history.prune(10);
        QCOMPARE(texts(history.versions(id)), (QStringList{"v3", "v2"}));
        history.prune(0);
        QCOMPARE(texts(history.versions(id)), (QStringList{"v3"}));
        QCOMPARE(m_db.value(QStringLiteral("select OTAZKA from hlavni where id = %1").arg(id)).toString(),
                 QStringLiteral("v3"));
    }

    // Versioning made on one node of the cluster; each node sees the versions that the other wrote.
    void cluster()
    {
        const QString configs = qEnvironmentVariable("PAWDESK_TEST_CLUSTER_CONFIGS");
        QVERIFY2(!configs.isEmpty(), "PAWDESK_TEST_CLUSTER_CONFIGS is not set: run the tests through scripts/test");
        const QStringList paths = configs.split(QLatin1Char(':'));
        QVERIFY(paths.size() >= 2);
        const db::Settings first = db::Settings::load(paths[0]);
        const db::Settings second = db::Settings::load(paths[1]);
        TestDb nodeDb(second);
        // Each statement waits until its node has applied what the other node wrote before.
        nodeDb.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 15"));
        VersionedTable::unversion(nodeDb);
        nodeDb.reset({QStringLiteral("Kašle pes?")});

        db::Connection one;
        one.setSettings(first);
        one.setConnected(true);
        db::Statement::execute(one, "SET SESSION wsrep_sync_wait = 15", {}, {});
        history::EntryHistory onFirst(one);
        onFirst.enable();
        struct Unversion
        {
            TestDb& db;
            ~Unversion() { VersionedTable::unversion(db); }
        } unversionAtEnd{nodeDb};

        const int id = nodeDb.value(QStringLiteral("select min(id) from hlavni")).toInt();
        nodeDb.exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Kašle pes často?' WHERE id = %1").arg(id));
        QVERIFY(onFirst.versioned());
        QCOMPARE(texts(onFirst.versions(id)), (QStringList{"Kašle pes často?", "Kašle pes?"}));

        db::Connection two;
        two.setSettings(second);
        two.setConnected(true);
        db::Statement::execute(two, "SET SESSION wsrep_sync_wait = 15", {}, {});
        history::EntryHistory onSecond(two);
        nodeDb.exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(id));
        const auto gone = onFirst.deleted();
        QCOMPARE(gone.size(), std::size_t(1));
        QCOMPARE(onFirst.restoreDeleted(gone.front(), true), qint64(id));
        // A user on the other node, whose list still shows it, is told it is back.
        QVERIFY_THROWS_EXCEPTION(history::AlreadyRestored, onSecond.restoreDeleted(gone.front(), false));
        QVERIFY(onSecond.deleted().empty());
        QCOMPARE(texts(onSecond.versions(id)), (QStringList{"Kašle pes často?", "Kašle pes často?", "Kašle pes?"}));
        onSecond.prune(0);
        QCOMPARE(texts(onFirst.versions(id)), (QStringList{"Kašle pes často?"}));
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
