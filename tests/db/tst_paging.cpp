// Lists read in pages against a real server: the same rows as one stream, reading from both ends,
// finding a row by key, and the server's own filter.
#include "ListFixture.h"
#include "common/TestDb.h"
#include "common/TestSupport.h"
#include "db/Error.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

class TestPaging final : public QObject, ListFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { connectToServer(); }
    void init() { resetTable(); }

    // A list read in pages holds the same rows in the same order as the statement read as one
    // stream; a list that cannot be read in pages is streamed.
    void pagedListHoldsTheStatementsRows_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("paged");
        QTest::newRow("no order: by the key") << "select * from hlavni"
                                              << "id"
                                              << "select * from hlavni order by id" << true;
        QTest::newRow("ordered by the key") << "select * from hlavni\norder by id"
                                            << "ID"
                                            << "select * from hlavni order by id" << true;
        QTest::newRow("ordered by a text with ties and nulls")
            << "select id, `otazka` as nazev from hlavni  order by `otazka`"
            << "id"
            << "select id, `otazka` as nazev from hlavni order by `otazka`, id" << true;
        QTest::newRow("key not in the result") << "select ne, otazka from hlavni order by id"
                                               << "id"
                                               << "select ne, otazka from hlavni order by id" << false;
        QTest::newRow("key not an auto-increment key") << "select * from hlavni order by id"
                                                       << "ne"
                                                       << "select * from hlavni order by id" << false;
        QTest::newRow("statement with a condition") << "select * from hlavni where id > 10 order by id"
                                                    << "id"
                                                    << "select * from hlavni where id > 10 order by id" << false;
    }
    void pagedListHoldsTheStatementsRows()
    {
        QFETCH(QString, statement);
        QFETCH(QString, key);
        QFETCH(QString, reference);
        QFETCH(bool, paged);
        fillMany();
        Query expected(m_conn.get());
        expected.SQL().Add(reference);
        expected.Open();
        expected.fetchAll();

        auto q = pagedList(statement, key);
        q->Open();
        QCOMPARE(q->fetchedCount(), Query::RowsetSize);
        QCOMPARE(m_conn->streaming(), paged ? nullptr : static_cast<db::StreamingList*>(q.get()));
        const QStringList rows = scrolled(*q);
        QCOMPARE(rows.size(), expected.fetchedCount());
        QCOMPARE(rows, held(expected));
    }

    // Between two pages the connection is idle: the server sends nothing that waits to be read (a
    // result left unread for long is broken off by the server, and the connection with it), and other
    // statements run without reading the rest of the list.
    void pagedListLeavesConnectionIdle()
    {
        fillMany();
        auto q = pagedList(QStringLiteral("select * from hlavni"));
        q->Open();
        QVERIFY(connectionIdle());
        QVERIFY(m_conn->streaming() == nullptr);

        auto other = pagedList(QStringLiteral("select id, `otazka` as nazev from hlavni order by `otazka`"));
        other->Open();
        other->Edit();
        other->FieldByName("nazev").setAsString(QStringLiteral("změna"));
        QVERIFY(other->canFetchMore());
        QCOMPARE(q->fetchedCount(), Query::RowsetSize);
        QVERIFY(q->canFetchMore());
        QVERIFY(connectionIdle());

        q->First();
        q->Edit();
        q->FieldByName("otazka").setAsString(QStringLiteral("první změněná"));
        q->Post();
        QCOMPARE(m_db->value("select OTAZKA from hlavni where id = 1").toString(), QStringLiteral("první změněná"));
        QCOMPARE(q->fetchedCount(), Query::RowsetSize);
        const QList<int> all = (scrolled(*q), ids(*q));
        QCOMPARE(all.size(), 2500);
        QCOMPARE(all.first(), 1);
        QCOMPARE(all.last(), 2500);
        QVERIFY(std::is_sorted(all.begin(), all.end()));
        QCOMPARE(q->text(0, q->fieldIndex("OTAZKA")), QStringLiteral("první změněná"));
    }

    // A row appended to a list read in pages by its key goes behind the rows read so far without
    // the rest being read; rows read later go in front of it, and a row the list wrote is not read
    // again by a later page.
    void appendingToPagedListReadsNoMoreRows()
    {
        fillMany();
        auto q = pagedList(QStringLiteral("select * from hlavni"));
        q->Open();
        QSignalSpy fetched(q.get(), &Query::rowsFetched);
        q->Append();
        QCOMPARE(q->fetchedCount(), Query::RowsetSize + 1);
        QCOMPARE(q->RecNo(), Query::RowsetSize);
        q->fetchMore();
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(fetched.at(0).at(0).toInt(), Query::RowsetSize); // in front of the new row
        QCOMPARE(q->RecNo(), 2 * Query::RowsetSize);
        QCOMPARE(q->pendingRow(), q->RecNo());
        QCOMPARE(q->state(), Query::State::Insert);
        q->FieldByName("otazka").setAsString(QStringLiteral("nová na konci"));
        q->Post();
        const int atEnd = q->FieldByName("id").AsInteger();
        QCOMPARE(m_db->value(QStringLiteral("select OTAZKA from hlavni where id = %1").arg(atEnd)).toString(),
                 QStringLiteral("nová na konci"));

        // One more inserted amid the rows read.
        q->setRecNo(5);
        q->Insert();
        q->FieldByName("otazka").setAsString(QStringLiteral("nová uprostřed"));
        q->Post();
        const int amid = q->FieldByName("id").AsInteger();
        QVERIFY(amid > atEnd);

        // Appended and dropped: nothing stays behind.
        q->Append();
        q->Cancel();
        QList<int> expected;
        for (int id = 1; id <= 2500; ++id) {
            if (id == 6)
                expected << amid;
            expected << id;
        }
        expected << atEnd;
        const QList<int> got = (scrolled(*q), ids(*q));
        QCOMPARE(got, expected);
        QCOMPARE(q->text(q->fetchedCount() - 1, q->fieldIndex("OTAZKA")), QStringLiteral("nová na konci"));
    }

    // A list read in pages by its key knows from the keys how many rows it has not read yet; it
    // reads the table's last rows from the end, so that Last() lands on the last entry at once, and
    // the rows between arrive in front of them, in order and once each, also when some of them were
    // deleted meanwhile. A row appended stays behind all of them, and Eof() on it reads nothing.
    void pagedListReadsItsEndFromTheEnd()
    {
        fillMany();
        auto q = pagedList(QStringLiteral("select * from hlavni"));
        q->Open();
        QCOMPARE(q->unreadEstimate(), 1500);
        q->Append();
        QCOMPARE(q->RecNo(), Query::RowsetSize);
        QSignalSpy fetched(q.get(), &Query::rowsFetched);
        q->Last();
        QCOMPARE(q->state(), Query::State::Insert); // the new row is the last row already
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(fetched.at(0), QVariantList({Query::RowsetSize, 2 * Query::RowsetSize - 1, true}));
        QCOMPARE(q->fetchedCount(), 2 * Query::RowsetSize + 1);
        QCOMPARE(q->RecNo(), 2 * Query::RowsetSize);
        QCOMPARE(q->tailCount(), Query::RowsetSize + 1);
        QCOMPARE(q->unreadEstimate(), 500);
        QCOMPARE(q->text(q->RecNo() - 1, q->fieldIndex("id")), QStringLiteral("2500"));
        QVERIFY(q->Eof());
        QCOMPARE(fetched.size(), 1);
        q->FieldByName("otazka").setAsString(QStringLiteral("nová na konci"));
        q->Post();
        const int added = q->FieldByName("id").AsInteger();
        QCOMPARE(m_db->value(QStringLiteral("select OTAZKA from hlavni where id = %1").arg(added)).toString(),
                 QStringLiteral("nová na konci"));

        // The row after the last one read from the front is the next entry, not the first one read
        // from the end; the rows deleted meanwhile are simply missing.
        m_db->exec("delete from hlavni where id in (1200, 1201)");
        q->setRecNo(Query::RowsetSize - 1);
        q->Next();
        QCOMPARE(q->FieldByName("id").AsInteger(), Query::RowsetSize + 1);
        QVERIFY(!q->canFetchMore());
        QCOMPARE(q->unreadEstimate(), 0);
        QCOMPARE(q->tailCount(), 0);
        QList<int> expected;
        for (int id = 1; id <= 2500; ++id)
            if (id != 1200 && id != 1201)
                expected << id;
        expected << added;
        QCOMPARE(ids(*q), expected);
    }

    // Reading from the end and from the front meet, whichever reads more: every row once.
    void readingFromBothEndsMeets_data()
    {
        QTest::addColumn<int>("fromEnd");
        QTest::addColumn<int>("fromFront");
        QTest::newRow("the end, then the rest from the front") << 1000 << 5000;
        QTest::newRow("nearly all from the end") << 1499 << 1;
        QTest::newRow("exactly the rest from the end") << 1500 << 1;
        QTest::newRow("more than remain from the end") << 4000 << 0;
    }
    void readingFromBothEndsMeets()
    {
        QFETCH(int, fromEnd);
        QFETCH(int, fromFront);
        fillMany();
        auto q = pagedList(QStringLiteral("select * from hlavni"));
        q->Open();
        q->fetchFromEnd(fromEnd);
        if (fromFront > 0)
            q->fetchMore(fromFront);
        QVERIFY(!q->canFetchMore());
        QCOMPARE(q->tailCount(), 0);
        QList<int> expected;
        for (int id = 1; id <= 2500; ++id)
            expected << id;
        QCOMPARE(ids(*q), expected);
    }

    // Locating by key in a list read in pages by its key reads the rows up to the one wanted, and
    // none for a key that is not in the table.
    void locateInPagedListReadsUpToTheKey()
    {
        fillMany();
        m_db->exec("delete from hlavni where id = 2100");
        auto q = pagedList(QStringLiteral("select * from hlavni\norder by id"));
        q->Open();
        QVERIFY(q->Locate("id", QStringLiteral("1800")));
        QCOMPARE(q->RecNo(), 1799);
        QCOMPARE(q->fetchedCount(), 1800);
        QVERIFY(!q->Locate("id", 2100));
        QVERIFY(!q->Locate("id", 99999));
        QCOMPARE(q->fetchedCount(), 1800);
        QCOMPARE(q->RecNo(), 1799);
        QVERIFY(q->Locate("id", 500));
        QCOMPARE(q->RecNo(), 499);
        QVERIFY(!q->Locate("id", QStringLiteral("x")));
        QVERIFY(q->Locate("id", 2101));
        QCOMPARE(q->RecNo(), 2099);
        // Locating by another column reads every row.
        QVERIFY(q->Locate("ano", 0));
        QCOMPARE(q->FieldByName("id").AsInteger(), 50);
        QVERIFY(!q->canFetchMore());
        QList<int> expected;
        for (int id = 1; id <= 2500; ++id)
            if (id != 2100)
                expected << id;
        QCOMPARE(ids(*q), expected);
    }

    // A Locate far ahead reads the rows from the key on and leaves the rows before it unread, as a hole
    // in front of them. However the hole is read, every row comes once and in order, the rows deleted
    // meanwhile are missing, and the current row stays on the entry.
    void locateFarAheadLeavesAHole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Next through the hole") << "next";
        QTest::newRow("from its end") << "end";
        QTest::newRow("from both ends") << "both";
        QTest::newRow("RecordCount") << "count";
        QTest::newRow("filtering") << "filter";
    }
    void locateFarAheadLeavesAHole()
    {
        QFETCH(QString, how);
        fillMany(20000);
        auto q = pagedList(QStringLiteral("select * from hlavni"));
        q->Open();
        m_db->exec("delete from hlavni where id in (1001, 5000, 14999)");
        QVERIFY(q->Locate("id", 15000));
        QCOMPARE(q->FieldByName("id").AsInteger(), 15000);
        QCOMPARE(q->fetchedCount(), 2 * Query::RowsetSize);
        QCOMPARE(q->holeAt(), Query::RowsetSize);
        QCOMPARE(q->RecNo(), Query::RowsetSize);
        QCOMPARE(q->holeEstimate(), 15000 - 1000 - 1);
        QCOMPARE(q->unreadEstimate(), 20000 - 16000 + 1);
        QCOMPARE(q->text(Query::RowsetSize - 1, 0), QStringLiteral("1000"));

        QList<int> walked;
        if (how == "next") {
            q->setRecNo(Query::RowsetSize - 1);
            while (q->FieldByName("id").AsInteger() != 15000) {
                q->Next();
                walked << q->FieldByName("id").AsInteger();
            }
        } else if (how == "end") {
            while (q->holeAt() >= 0)
                QVERIFY(q->fetchHole(3000, true) > 0);
        } else if (how == "both") {
            q->fetchHole(6000, false);
            QCOMPARE(q->holeAt(), 7000);
            q->fetchHole(7000, true);
            QCOMPARE(q->holeAt(), 7000);
            QCOMPARE(q->holeEstimate(), 7999 - 7002 - 1);
            q->fetchHole(1, true);
        } else if (how == "count") {
            QCOMPARE(q->RecordCount(), 20000 - 3);
        } else {
            q->setOnFilterRecord([](Query& l, bool& accept) { accept = l.FieldByName("id").AsInteger() % 2 == 0; });
            q->setFiltered(true);
        }
        QCOMPARE(q->holeAt(), -1);
        QCOMPARE(q->holeEstimate(), 0);
        QList<int> expected;
        for (int id = 1; id <= 20000; ++id)
            if (id != 1001 && id != 5000 && id != 14999 && (how != "filter" || id % 2 == 0))
                expected << id;
        if (how == "next")
            QCOMPARE(walked, expected.mid(1000, 13997));
        else if (how != "filter")
            QCOMPARE(q->FieldByName("id").AsInteger(), 15000);
        QCOMPARE((scrolled(*q), ids(*q)), expected);
    }

    // With a hole open, rows are added, written and removed around it; a Locate near either end of the
    // hole reads only up to the key; a Locate far from every row read starts the list afresh there
    // instead of reading up to it; Refresh, Last and First keep working.
    void jumpsAroundAHole()
    {
        fillMany(20000);
        auto q = pagedList(QStringLiteral("select * from hlavni"));
        q->Open();
        QVERIFY(q->Locate("id", 15000));
        const int hole = q->holeAt();
        // A new row in front of the entry stays behind the hole, one appended goes to the end.
        q->Insert();
        q->FieldByName("otazka").setAsString(QStringLiteral("před skokem"));
        q->Post();
        const int inserted = q->FieldByName("id").AsInteger();
        QCOMPARE(q->holeAt(), hole);
        QCOMPARE(q->RecNo(), hole);
        q->Append();
        q->FieldByName("otazka").setAsString(QStringLiteral("na konci"));
        q->Post();
        const int appended = q->FieldByName("id").AsInteger();
        QVERIFY(q->Locate("id", 15001));
        q->Edit();
        q->FieldByName("otazka").setAsString(QStringLiteral("změněná za skokem"));
        q->Post();
        QCOMPARE(m_db->value("select OTAZKA from hlavni where id = 15001").toString(),
                 QStringLiteral("změněná za skokem"));
        q->setRecNo(hole - 1);
        q->Delete();
        QCOMPARE(q->holeAt(), hole - 1);
        QVERIFY(!m_db->value("select 1 from hlavni where id = 1000").isValid());

        // Near the hole's ends, only the rows up to the key.
        int before = q->fetchedCount();
        QVERIFY(q->Locate("id", 14990));
        QCOMPARE(q->fetchedCount(), before + 10);
        QCOMPARE(q->holeAt(), hole - 1);
        QVERIFY(q->Locate("id", 1500));
        QCOMPARE(q->fetchedCount(), before + 10 + 500);
        QCOMPARE(q->holeAt(), hole - 1 + 500);
        QCOMPARE(q->RecNo(), hole - 1 + 499);
        QVERIFY(!q->Locate("id", 99999));
        QCOMPARE(q->FieldByName("id").AsInteger(), 1500);

        // Far from every row read: afresh, the first rows and those from the key on.
        for (const int far : {8000, 19000}) {
            QVERIFY(q->Locate("id", far));
            QCOMPARE(q->FieldByName("id").AsInteger(), far);
            QCOMPARE(q->fetchedCount(), 2 * Query::RowsetSize);
            QCOMPARE(q->holeAt(), Query::RowsetSize);
        }
        q->Refresh();
        QCOMPARE(q->FieldByName("id").AsInteger(), 19000);
        QCOMPARE(q->fetchedCount(), 2 * Query::RowsetSize);
        q->Last();
        QCOMPARE(q->FieldByName("id").AsInteger(), appended);
        q->First();
        QCOMPARE(q->FieldByName("id").AsInteger(), 1);

        QList<int> expected;
        for (int id = 1; id <= 20000; ++id)
            if (id != 1000)
                expected << id;
        expected << inserted << appended;
        q->fetchAll();
        QCOMPARE(ids(*q), expected);
    }

    // Pages ordered by a text go on after the last row read as the server has it; when that row has
    // gone meanwhile, after the newest earlier one that is still there.
    void textOrderedPagesSurviveDeletedRows()
    {
        fillMany();
        const QString statement = QStringLiteral("select id, `otazka` as nazev from hlavni order by `otazka`");
        auto q = pagedList(statement);
        q->Open();
        const QStringList first = held(*q);
        const QList<int> firstIds = ids(*q);
        m_db->exec(QStringLiteral("delete from hlavni where id in (%1, %2, %3)")
                       .arg(firstIds.at(999))
                       .arg(firstIds.at(998))
                       .arg(firstIds.at(990)));
        Query after(m_conn.get());
        after.SQL().Add(statement + QStringLiteral(", id"));
        after.Open();
        const QStringList now = (after.fetchAll(), held(after));
        QCOMPARE(now.mid(0, 997), QStringList(first.mid(0, 990) + first.mid(991, 7)));
        QCOMPARE(scrolled(*q), QStringList(first + now.mid(997)));
    }

    // The server's condition applies only while the list is filtered, anew at every page; turning
    // filtering off reads the rows it left out. A refresh that fails keeps the rows and the place
    // to go on from.
    void serverFilterWhileFiltered()
    {
        fillMany();
        QString condition = QStringLiteral("id <= 1500");
        auto q = pagedList(QStringLiteral("select * from hlavni"));
        q->setOnFilterRecord([](Query&, bool& accept) { accept = true; });
        q->setServerFilter([&condition] { return condition; });
        q->Open();
        QCOMPARE(q->fetchedCount(), Query::RowsetSize);
        q->setFiltered(true);
        QCOMPARE(scrolled(*q).size(), 1500);
        q->setFiltered(false);
        QCOMPARE(q->RecordCount(), 2500);

        q->Close();
        q->setFiltered(true);
        q->Open();
        QCOMPARE(q->fetchedCount(), Query::RowsetSize);
        q->setRecNo(7);
        condition = QStringLiteral("no_such_column = 1");
        QVERIFY_RAISES(q->Refresh(), "no_such_column");
        QCOMPARE(q->fetchedCount(), Query::RowsetSize);
        QCOMPARE(q->RecNo(), 7);
        condition = QStringLiteral("id <= 1500 and id <> 1200");
        scrolled(*q);
        QList<int> expected;
        for (int id = 1; id <= 1500; ++id)
            if (id != 1200)
                expected << id;
        QCOMPARE(ids(*q), expected);
    }

    // A refresh of a list read in pages reads its first page, and further only as far as the row
    // to keep current: the same entry while it still passes the filter, else the row at its place.
    void refreshReadsAsFarAsTheCurrentRow()
    {
        fillMany();
        int rejected = 0;
        auto q = pagedList(QStringLiteral("select id, `otazka` as nazev from hlavni order by `otazka`"));
        q->setOnFilterRecord(
            [&rejected](Query& l, bool& accept) { accept = l.FieldByName("id").AsInteger() != rejected; });
        q->setServerFilter([] { return QStringLiteral("id > 0"); });
        q->setFiltered(true);
        q->Open();
        q->setRecNo(5);
        q->Refresh();
        QCOMPARE(q->fetchedCount(), Query::RowsetSize);
        QCOMPARE(q->RecNo(), 5);

        q->setRecNo(1500);
        const QString id = q->FieldByName("id").AsString();
        const QString next = q->text(1501, q->fieldIndex("id"));
        q->Refresh();
        QCOMPARE(q->FieldByName("id").AsString(), id);
        QCOMPARE(q->RecNo(), 1500);
        // Gone from the filtered list, and gone from the table: the entry now at its place.
        rejected = id.toInt();
        q->Refresh();
        QCOMPARE(q->RecNo(), 1500);
        QCOMPARE(q->FieldByName("id").AsString(), next);
        m_db->exec(QStringLiteral("delete from hlavni where id = %1").arg(next));
        q->Refresh();
        QCOMPARE(q->RecNo(), 1500);
        QVERIFY(q->FieldByName("id").AsString() != next);
        QCOMPARE(scrolled(*q).size(), 2498);
    }

    // A list ordered by a text, filtered as the search dialog filters it, refreshed with its current row far
    // down: the server counts the rows before the row's place, the list reads its first rows and those from
    // the row on, and the rows between are a hole. However the hole is read, the list ends up holding the
    // server's own order of the rows then in the table; a row gone meanwhile gives its place to the next one.
    void refreshFarDownInTextOrder_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("scrolled up through the hole") << "up";
        QTest::newRow("Next through the hole") << "next";
        QTest::newRow("current row deleted meanwhile") << "deleted";
        QTest::newRow("rows inserted meanwhile before it") << "inserted";
        QTest::newRow("filtered by the list") << "filter";
        QTest::newRow("filtered by the server") << "server";
        QTest::newRow("Locate by key, then RecordCount") << "locate";
    }
    void refreshFarDownInTextOrder()
    {
        QFETCH(QString, how);
        fillMany(12000);
        m_db->exec("update hlavni set OTAZKA = concat(elt(1 + id % 5, 'Ř', 'r', 'ž', 'z', 'Žluťoučký kůň '), id % 211) "
                   "where id % 3 = 0 and OTAZKA is not null");
        QString server = how == "server" ? QStringLiteral("id % 3 <> 0") : QString();
        const auto accepts = [&how](int id) { return how != "filter" || id % 7 != 0; };
        const QString statement = QStringLiteral("select id, `otazka` as nazev from hlavni order by `otazka`");
        const auto serverOrder = [&] {
            Query all(m_conn.get());
            all.SQL().Add(statement.left(statement.indexOf(QStringLiteral(" order"))) +
                          (server.isEmpty() ? QString() : QStringLiteral(" where ") + server) +
                          QStringLiteral(" order by `otazka`, id"));
            all.Open();
            all.fetchAll();
            QList<int> out;
            for (const int id : ids(all))
                if (accepts(id))
                    out << id;
            return out;
        };
        auto q = pagedList(statement);
        q->setOnFilterRecord([&](Query& l, bool& accept) { accept = accepts(l.FieldByName("id").AsInteger()); });
        q->setServerFilter([&server] { return server; });
        q->setFiltered(true);
        q->Open();
        QList<int> before = serverOrder();
        const int place = before.size() - 1500;
        const int id = before.at(place);
        if (how == "locate") {
            QVERIFY(q->Locate("id", id));
        } else {
            while (q->fetchedCount() <= place)
                q->fetchMore();
            q->setRecNo(place);
            QCOMPARE(q->FieldByName("id").AsInteger(), id);
        }
        int current = id;
        if (how == "deleted") {
            m_db->exec(QStringLiteral("delete from hlavni where id in (%1, %2, %3)")
                           .arg(id)
                           .arg(before.at(place + 1))
                           .arg(before.at(5000)));
            current = before.at(place + 2);
        } else if (how == "inserted") {
            // Just before the current row, and far before it.
            const QString text =
                m_db->value(QStringLiteral("select OTAZKA from hlavni where id = %1").arg(id)).toString();
            m_db->exec(QStringLiteral("insert into hlavni (OTAZKA) values ('%1'), ('Čáp 😀'), ('ČÁP\u00a0')").arg(text));
        }
        if (how != "locate")
            q->Refresh();
        const QList<int> expected = serverOrder();
        const int at = int(expected.indexOf(current));
        QCOMPARE(q->FieldByName("id").AsInteger(), current);
        // A rowset or so from the front and from the row on; a list the server filters reads the rest after the
        // row in one statement, as each statement costs the server a scan.
        const int head = q->holeAt();
        const int read = q->fetchedCount() - head;
        QVERIFY2(head >= Query::RowsetSize && head < 2 * Query::RowsetSize, qPrintable(QString::number(head)));
        if (how == "server")
            QCOMPARE(read, int(expected.size()) - at);
        else
            QVERIFY2(read >= Query::RowsetSize && read < 2 * Query::RowsetSize, qPrintable(QString::number(read)));
        QCOMPARE(q->RecNo(), head);
        // Counted by the server, which lets through the rows the list rejects too.
        if (how != "filter")
            QCOMPARE(q->holeEstimate(), at - head);
        QCOMPARE(ids(*q).mid(0, head), expected.mid(0, head));
        QCOMPARE(ids(*q).mid(head), expected.mid(at, read));

        QList<int> walked;
        if (how == "next") {
            q->setRecNo(q->holeAt() - 1);
            while (q->FieldByName("id").AsInteger() != current) {
                q->Next();
                walked << q->FieldByName("id").AsInteger();
            }
            QCOMPARE(walked, expected.mid(head, at - head + 1));
        } else if (how == "locate") {
            QCOMPARE(q->RecordCount(), expected.size());
        } else {
            while (q->holeAt() >= 0)
                QVERIFY(q->fetchHole(700, true) > 0);
            QCOMPARE(q->FieldByName("id").AsInteger(), current);
            QCOMPARE(q->RecNo(), at);
        }
        QCOMPARE(q->holeEstimate(), 0);
        QCOMPARE((scrolled(*q), ids(*q)), expected);
        // Filtering ends: every row, the ones it left out too, in the server's order.
        q->setFiltered(false);
        server.clear();
        how = QString();
        QCOMPARE((scrolled(*q), ids(*q)), serverOrder());
    }
};

QTEST_GUILESS_MAIN(TestPaging)
#include "tst_paging.moc"
