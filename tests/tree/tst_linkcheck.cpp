// The link check: on hand-made tables of each kind of fault, on a generated knowledge base with
// planted faults (in memory and read from the server), and on a chain too long for recursion.
#include "common/TestDb.h"
#include "db/Connection.h"
#include "tree/LinkGraph.h"
#include "tree/LinkReader.h"
#include "tree/TreeGenerator.h"

#include <QTest>

#include <algorithm>
#include <random>

using tree::Link;
using tree::LinkReport;

namespace {

using Table = std::vector<std::array<qint64, 4>>;

LinkReport checkTable(const Table& table)
{
    tree::LinkGraph graph;
    for (const auto& r : table)
        graph.add(r[0], r[1], r[2], r[3]);
    return graph.check();
}

// One line per finding, so that a failed comparison shows what differs.
QStringList describe(const LinkReport& r)
{
    QStringList lines;
    for (const auto& b : r.broken)
        lines << QStringLiteral("broken %1 %2 %3").arg(b.entry).arg(tree::linkColumn(b.link)).arg(b.target);
    for (const auto& s : r.selfLinks)
        lines << QStringLiteral("self %1 %2").arg(s.entry).arg(tree::linkColumn(s.link));
    for (const auto& loop : r.loops) {
        QStringList ids;
        for (qint64 id : loop)
            ids << QString::number(id);
        lines << QStringLiteral("loop ") + ids.join(QLatin1Char(' '));
    }
    for (qint64 root : r.roots)
        lines << QStringLiteral("root %1").arg(root);
    return lines;
}

} // namespace

class TestLinkCheck final : public QObject
{
    Q_OBJECT

private slots:
    void tables_data()
    {
        QTest::addColumn<Table>("table");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("clean");

        QTest::newRow("empty table") << Table{} << QStringList{} << true;
        QTest::newRow("a tree, shared don't-know")
            << Table{{1, 2, 3, 3}, {2, 0, 0, 0}, {3, 0, 0, 0}} << QStringList{"root 1"} << true;
        QTest::newRow("two paths to one entry are no loop")
            << Table{{1, 2, 3, 0}, {2, 4, 0, 0}, {3, 4, 0, 0}, {4, 0, 0, 0}} << QStringList{"root 1"} << true;
        QTest::newRow("self-link, only") << Table{{1, 2, 0, 0}, {2, 0, 2, 0}} << QStringList{"self 2 NE", "root 1"}
                                         << false;
        QTest::newRow("self-link does not make a root named")
            << Table{{5, 0, 0, 5}} << QStringList{"self 5 NEVIM", "root 5"} << false;
        QTest::newRow("two-entry loop") << Table{{1, 2, 0, 0}, {2, 3, 0, 0}, {3, 0, 2, 0}}
                                        << QStringList{"loop 2 3", "root 1"} << false;
        QTest::newRow("loop only through don't-know")
            << Table{{1, 0, 0, 7}, {7, 8, 0, 0}, {8, 0, 0, 7}} << QStringList{"loop 7 8", "root 1"} << false;
        QTest::newRow("broken links, null or 0 is empty")
            << Table{{1, 9, 0, 2}, {2, 0, 0, 0}, {3, 0, 40, 41}}
            << QStringList{"broken 1 ANO 9", "broken 3 NE 40", "broken 3 NEVIM 41", "root 1", "root 3"} << false;
        QTest::newRow("a loop with a self-link inside, and a loop nothing leads to")
            << Table{{1, 1, 2, 0}, {2, 1, 0, 0}, {10, 11, 0, 0}, {11, 12, 0, 0}, {12, 10, 0, 0}}
            << QStringList{"self 1 ANO", "loop 1 2", "loop 10 11 12"} << false;
        QTest::newRow("sparse ids out of order")
            << Table{{900000000, 0, 0, 70000}, {5, 900000000, 77, 0}, {70000, 5, 0, 0}, {6, 5, 0, 0}}
            << QStringList{"broken 5 NE 77", "loop 5 70000 900000000", "root 6"} << false;
    }
    void tables()
    {
        QFETCH(Table, table);
        QFETCH(QStringList, expected);
        QFETCH(bool, clean);
        const LinkReport report = checkTable(table);
        QCOMPARE(describe(report), expected);
        QCOMPARE(report.clean(), clean);
        QCOMPARE(report.entries, qint64(table.size()));
    }

    // The generated base, in any order of rows: each planted fault is found and nothing else.
    void generatedBase()
    {
        const TreeGenerator generated(50000, 40);
        std::vector<TreeGenerator::Row> rows = generated.rows();
        std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
        tree::LinkGraph graph;
        for (const auto& r : rows)
            graph.add(r.id, r.links[0], r.links[1], r.links[2]);
        const LinkReport report = graph.check();
        QCOMPARE(report.broken.size(), std::size_t(40));
        QCOMPARE(report.loops.size(), std::size_t(120));
        QCOMPARE(describe(report), describe(generated.planted()));
        QCOMPARE(report.entries, qint64(rows.size()));
    }

    // A chain of a million entries, the last linking back to the first: one loop of them all. A
    // recursive search would need a million frames.
    void longChain()
    {
        constexpr qint64 n = 1000000;
        tree::LinkGraph graph;
        graph.reserve(std::size_t(n));
        for (qint64 id = 1; id <= n; ++id)
            graph.add(id, 0, 0, id == n ? 1 : id + 1);
        const LinkReport report = graph.check();
        QCOMPARE(report.loops.size(), std::size_t(1));
        QCOMPARE(qint64(report.loops.front().size()), n);
        QVERIFY(report.roots.empty() && report.broken.empty() && report.selfLinks.empty());
    }

    // Read from the server as the program reads it, with the progress told and the check cancelled.
    void fromServer()
    {
        TestDb db;
        db.reset();
        const TreeGenerator generated(10000, 5);
        generated.insertStatements(500, [&db](const QByteArray& sql) { db.exec(QString::fromUtf8(sql)); });

        db::Connection connection;
        connection.setSettings(TestDb::settings());
        connection.setConnected(true);
        tree::LinkReader reader(connection);
        QList<double> shares;
        reader.setProgress([&shares](double share) {
            shares << share;
            return true;
        });
        const auto report = reader.check();
        QVERIFY(report.has_value());
        QCOMPARE(describe(*report), describe(generated.planted()));
        QCOMPARE(shares.last(), 1.0);
        QVERIFY(std::is_sorted(shares.begin(), shares.end()));

        tree::LinkReader cancelled(connection);
        cancelled.setProgress([](double) { return false; });
        QVERIFY(!cancelled.check().has_value());
        // The connection stays usable after a reading broken off.
        QVERIFY(tree::LinkReader(connection).check().has_value());
        db.reset();
    }
};

QTEST_GUILESS_MAIN(TestLinkCheck)
#include "tst_linkcheck.moc"
