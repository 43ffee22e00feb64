// The statements of a list read in pages, built without a server.
#include "db/PageSql.h"

#include <QTest>

using db::PageSql;

// Lets a page be a test column: addColumn and QFETCH handle the type through Qt's meta-type
// system.
Q_DECLARE_METATYPE(PageSql::Page)

class TestPageSql final : public QObject
{
    Q_OBJECT

private slots:
    // Which statements are read in pages, and by what.
    void parse_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("paged");
        QTest::addColumn<QString>("table");
        // True when the key alone gives the order, written out or not; false when another column
        // does and the key only breaks ties.
        QTest::addColumn<bool>("byKey");
        QTest::newRow("plain") << "select * from hlavni" << true << "hlavni" << true;
        QTest::newRow("ordered by the key") << "SELECT id, OTAZKA FROM hlavni ORDER BY id" << true << "hlavni" << true;
        // The table is expected back with its backticks, as the statement has it, while the quoted
        // order column still counts as the key id.
        QTest::newRow("ordered by the quoted key")
            << "select * from `hlavni` order by `id`" << true << "`hlavni`" << true;
        QTest::newRow("ordered by a column") << "select * from hlavni order by OTAZKA" << true << "hlavni" << false;
        QTest::newRow("over lines") << "select *\nfrom hlavni\norder by ZVIRE\n" << true << "hlavni" << false;
        // From here on parse() must give nothing, so the last two columns are only fillers.
        QTest::newRow("where") << "select * from hlavni where ANO = 1" << false << "" << false;
        // Refused although a list ordered by ZVIRE alone gets the key as its second order column
        // anyway.
        QTest::newRow("two order columns") << "select * from hlavni order by ZVIRE, id" << false << "" << false;
        QTest::newRow("descending") << "select * from hlavni order by id desc" << false << "" << false;
        QTest::newRow("limit") << "select * from hlavni limit 5" << false << "" << false;
        QTest::newRow("join") << "select * from hlavni, hlavni b" << false << "" << false;
        QTest::newRow("two statements") << "select * from hlavni; delete from hlavni" << false << "" << false;
        QTest::newRow("not a select") << "update hlavni set ANO = 1" << false << "" << false;
    }
    void parse()
    {
        QFETCH(QString, statement);
        QFETCH(bool, paged);
        const std::optional<PageSql> sql = PageSql::parse(statement, QStringLiteral("id"));
        QCOMPARE(sql.has_value(), paged);
        // Rows that are not paged end here, before the empty optional would be dereferenced.
        if (!sql)
            return;
        QTEST(sql->table(), "table");
        QTEST(sql->byKey(), "byKey");
    }

    // The plainest statement, accepted above with the key id, is refused without a key name:
    // bounds and order are both built on the key.
    void noKeyNoPages() { QVERIFY(!PageSql::parse(QStringLiteral("select * from hlavni"), QString())); }

    // The statement of each page: where it starts and stops, its order and its limit.
    void page_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<PageSql::Page>("page");
        QTest::addColumn<QString>("sql");
        const QString plain = QStringLiteral("select * from hlavni");
        // Each row sets only the fields it is about; a field left at its default adds no clause to
        // the statement.
        const auto page = [](auto&& set) {
            PageSql::Page p;
            set(p);
            return p;
        };
        QTest::newRow("first page") << plain << page([](auto& p) { p.limit = 1000; })
                                    << "select * from hlavni order by `id` limit 1000";
        // The limit counts rows and is no end key: with no gaps, this page holds the keys 1001 to
        // 3000.
        QTest::newRow("after a key") << plain << page([](auto& p) {
            p.after = 1000;
            p.limit = 2000;
        }) << "select * from hlavni where `id` > 1000 order by `id` limit 2000";
        // Both ends are exclusive, so the keys are 6 to 89.
        QTest::newRow("between both ends, the rest") << plain << page([](auto& p) {
            p.after = 5;
            p.before = 90;
        }) << "select * from hlavni where `id` > 5 and `id` < 90 order by `id`";
        // Only the order turns, the bound stays: these are the 100 highest keys above 5, the
        // highest first.
        QTest::newRow("from the end") << plain << page([](auto& p) {
            p.after = 5;
            p.backward = true;
            p.limit = 100;
        }) << "select * from hlavni where `id` > 5 order by `id` desc limit 100";
        // Unlike before, upTo includes its key: 6 to 77.
        QTest::newRow("up to a key") << plain << page([](auto& p) {
            p.after = 5;
            p.upTo = 77;
        }) << "select * from hlavni where `id` > 5 and `id` <= 77 order by `id`";
        // The parentheses keep the filter's "or" from taking the key bound apart: without them a
        // row matching '%a%' would pass whatever its key.
        QTest::newRow("server filter") << plain << page([](auto& p) {
            p.condition = "OTAZKA like '%a%' or ANO = 1";
            p.after = -3;
            p.limit = 10;
        }) << "select * from hlavni where (OTAZKA like '%a%' or ANO = 1) and `id` > -3 order by `id` limit 10";
        // Places are compared by the bytes of the sort key. Where a collation ignores trailing
        // spaces they are trimmed, so that equal texts get equal keys and id decides; the cut is
        // at the length the server itself sorts by.
        const QString sortKey =
            QStringLiteral("left(weight_string(if(collation(OTAZKA) = 'binary' or collation(OTAZKA) "
                           "like '%nopad%', OTAZKA, rtrim(OTAZKA))), @@max_sort_length)");
        QTest::newRow("ordered by a column, first page")
            << "select * from hlavni order by OTAZKA" << page([](auto& p) { p.limit = 1000; })
            << QStringLiteral("select * from hlavni order by %1, `id` limit 1000").arg(sortKey);
        // Keys bound to a column's order are ignored; the page goes on after a place found before it.
        const PageSql::Place text{QByteArray("0E2A"), 7};
        // A place without a sort key is a row with null in the column; > and = are never true for
        // null, so it needs conditions of its own.
        const PageSql::Place null{std::nullopt, 3};
        QTest::newRow("ordered by a column, next page")
            << "select * from hlavni order by OTAZKA" << page([&](auto& p) {
                   p.after = 99;
                   // Past 0E2A with key 7: a row with 0E2A and key 8 comes, key 7 does not, and a
                   // greater sort key comes with any id.
                   p.from = text;
                   p.limit = 1000;
               })
            << QStringLiteral("select * from hlavni where (%1 > x'0E2A' or (%1 = x'0E2A' and `id` > 7)) order by %1, "
                              "`id` limit 1000")
                   .arg(sortKey);
        // Nulls come first.
        QTest::newRow("ordered by a column, from a null on, included")
            << "select * from hlavni order by OTAZKA" << page([&](auto& p) {
                   p.from = null;
                   // Turns > 3 into >= 3, so the row of the place itself is read again.
                   p.fromIncluded = true;
               })
            << QStringLiteral("select * from hlavni where (%1 is not null or `id` >= 3) order by %1, `id`")
                   .arg(sortKey);
        // Null rows need the "is null" branch to pass the upper bound: a null with key 4 comes,
        // and so does 0E2A with key 6, but not key 7. Backward turns both order columns, or ties
        // would come in the wrong direction.
        QTest::newRow("ordered by a column, a hole from its end")
            << "select * from hlavni order by OTAZKA" << page([&](auto& p) {
                   p.condition = "ANO = 1";
                   p.from = null;
                   p.until = text;
                   p.backward = true;
                   p.limit = 10;
               })
            << QStringLiteral(
                   "select * from hlavni where (ANO = 1) and (%1 is not null or `id` > 3) and (%1 is null or "
                   "%1 < x'0E2A' or (%1 = x'0E2A' and `id` < 7)) order by %1 desc, `id` desc limit 10")
                   .arg(sortKey);
        // Only nulls with a smaller key precede a null, hence "and" where the other bounds have
        // "or".
        QTest::newRow("ordered by a column, before a null")
            << "select * from hlavni order by OTAZKA" << page([&](auto& p) { p.until = null; })
            << QStringLiteral("select * from hlavni where (%1 is null and `id` < 3) order by %1, `id`").arg(sortKey);
        // The flag outweighs the place set beside it: the statement stays valid and gives no rows.
        QTest::newRow("ordered by a column, a place gone")
            << "select * from hlavni order by OTAZKA" << page([&](auto& p) {
                   p.from = text;
                   p.nowhere = true;
               })
            << QStringLiteral("select * from hlavni where false order by %1, `id`").arg(sortKey);
    }
    void page()
    {
        QFETCH(QString, statement);
        QFETCH(PageSql::Page, page);
        const std::optional<PageSql> sql = PageSql::parse(statement, QStringLiteral("id"));
        QVERIFY(sql);
        QTEST(sql->page(page), "sql");
    }

    // The key is quoted as an identifier wherever it goes; a row is asked for by digits only.
    void keyStatements()
    {
        // A backtick within the key's name has to be doubled, or it would end the identifier after
        // the a.
        const std::optional<PageSql> sql = PageSql::parse(QStringLiteral("select * from t"), QStringLiteral("a`b"));
        QVERIFY(sql);
        QCOMPARE(sql->maxKey(), QStringLiteral("select max(`a``b`) from t"));
        QCOMPARE(sql->keyExists(), QStringLiteral("select 1 from t where `a``b` = ?"));
        QCOMPARE(sql->row(-42, QString()), QStringLiteral("select * from t where `a``b` = -42"));
        // The condition goes into parentheses; the empty one above leaves no trace.
        QCOMPARE(sql->row(8, QStringLiteral("x = 1")), QStringLiteral("select * from t where (x = 1) and `a``b` = 8"));
        const std::optional<PageSql> ordered =
            PageSql::parse(QStringLiteral("select * from t order by c"), QStringLiteral("a`b"));
        QVERIFY(ordered);
        // Of the keys still in the table, field() puts the one listed first in front: 5, or -2
        // when 5 is gone. Only the statement's end is compared.
        QVERIFY(ordered->place({5, -2}).endsWith(
            QStringLiteral(" from t where `a``b` in (5,-2) order by field(`a``b`, 5,-2) limit 1")));
        PageSql::Page counted;
        counted.condition = QStringLiteral("x = 1");
        // Counting needs neither order nor limit, even for a list ordered by a column.
        QCOMPARE(ordered->count(counted), QStringLiteral("select count(*) from t where (x = 1)"));
    }
};

QTEST_GUILESS_MAIN(TestPageSql)
#include "tst_pagesql.moc"
