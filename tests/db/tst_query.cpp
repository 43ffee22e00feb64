// The data layer against a real server: states, writing back, the one-row check, texts.
#include "ListFixture.h"
#include "common/TestDb.h"
#include "common/TestSupport.h"
#include "db/Connection.h"
#include "db/DeleteConflict.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RowGone.h"
#include "db/UpdateConflict.h"

#include <QHash>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <mysql.h>

#include <algorithm>
#include <memory>

#include <fcntl.h>

class TestQuery final : public QObject, ListFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { connectToServer(); }
    void init() { resetTable(); }

    void statesAndClosedList()
    {
        auto q = orderedList();
        QCOMPARE(q->state(), Query::State::Closed);
        QVERIFY_RAISES(q->Append(), "closed");
        QVERIFY_RAISES(q->Insert(), "closed");
        QVERIFY_RAISES(q->Edit(), "closed");
        q->Open();
        QCOMPARE(q->state(), Query::State::Browse);
        QCOMPARE(q->RecordCount(), 3);
        QCOMPARE(q->RecNo(), 0);
        q->Open(); // an open list stays as it is
        QCOMPARE(q->RecordCount(), 3);
        q->Edit();
        QCOMPARE(q->state(), Query::State::Edit);
        q->Edit(); // nothing changes in edit state
        QCOMPARE(q->state(), Query::State::Edit);
        q->Cancel();
        QCOMPARE(q->state(), Query::State::Browse);
        q->Append();
        QCOMPARE(q->state(), Query::State::Insert);
        QCOMPARE(q->RecNo(), 3);
        QCOMPARE(q->RecordCount(), 4);
        q->Close();
        QCOMPARE(q->state(), Query::State::Closed);
        QCOMPARE(m_db->value("select count(*) from hlavni").toInt(), 3); // the pending row was dropped
    }

    // The statement changes only while the list is closed.
    void statementChangesOnlyWhileClosed()
    {
        auto q = orderedList();
        q->Open();
        QVERIFY_RAISES(q->SQL().Add(QStringLiteral("limit 1")), "open list");
        QVERIFY_RAISES(q->SQL().Clear(), "open list");
        QCOMPARE(q->SQL().text(), QStringLiteral("select * from hlavni\norder by id"));
        q->Close();
        q->SQL().Add(QStringLiteral("limit 1"));
        q->Open();
        QCOMPARE(q->RecordCount(), 1);
    }

    void openNeedsActiveConnection()
    {
        db::Connection idle;
        idle.setSettings(TestDb::settings());
        Query q(&idle);
        q.SQL().Add(QStringLiteral("select * from hlavni"));
        QVERIFY_RAISES(q.Open(), "not active");
        QCOMPARE(q.state(), Query::State::Closed);
    }

    void appendPostTakesServerId()
    {
        auto q = orderedList();
        q->Open();
        q->Append();
        q->FieldByName("otazka").setAsString(QStringLiteral("nová otázka"));
        q->FieldByName("ano").setAsInteger(2);
        q->Post();
        QCOMPARE(q->state(), Query::State::Browse);
        const int id = q->FieldByName("id").AsInteger();
        QCOMPARE(id, 4);
        QCOMPARE(q->RecNo(), 3);
        const auto row = m_db->rows("select OTAZKA, ANO, NE, VOLATLEKARE from hlavni where id = 4");
        QCOMPARE(row.size(), 1);
        QCOMPARE(row[0][0].toString(), QStringLiteral("nová otázka"));
        QCOMPARE(row[0][1].toInt(), 2);
        QVERIFY(row[0][2].isNull());
        QVERIFY(row[0][3].isNull());
        // A link can point to the new row at once.
        q->First();
        q->Edit();
        q->FieldByName("NE").setAsInteger(id);
        q->Post();
        QCOMPARE(m_db->value("select NE from hlavni where id = 1").toInt(), 4);
    }

    void insertPlacesRowBeforeCurrent()
    {
        auto q = orderedList();
        q->Open();
        q->setRecNo(1);
        q->Insert();
        QCOMPARE(q->RecNo(), 1);
        QCOMPARE(q->text(2, 0), QStringLiteral("2"));
        q->Cancel();
        QCOMPARE(q->RecordCount(), 3);
        QCOMPARE(q->RecNo(), 1);
        QCOMPARE(q->FieldByName("id").AsInteger(), 2);
    }

    void editOnEmptyListStartsNewRow()
    {
        m_db->reset();
        auto q = mainList();
        q->Open();
        QCOMPARE(q->RecNo(), -1);
        q->Edit();
        QCOMPARE(q->state(), Query::State::Insert);
        QCOMPARE(q->RecordCount(), 1);
        q->Post(); // nothing written into it: a row of defaults
        QCOMPARE(q->FieldByName("id").AsInteger(), 1);
        QCOMPARE(m_db->value("select count(*) from hlavni").toInt(), 1);
    }

    void emptyValuesReadAsZero()
    {
        auto q = orderedList();
        q->Open();
        QCOMPARE(q->FieldByName("ANO").AsInteger(), 0); // null link
        QCOMPARE(q->FieldByName("volatlekare").AsString(), QString());
        QVERIFY_RAISES(q->FieldByName("nosuch"), "nosuch");
        m_db->reset();
        q->Close();
        q->Open();
        QCOMPARE(q->FieldByName("id").AsInteger(), 0);
        QCOMPARE(q->FieldByName("otazka").AsString(), QString());
    }

    // The update writes only the columns changed: another user's change to a column left alone is kept
    // on the server, and shown after the save.
    void updateKeepsAnotherUsersColumns()
    {
        auto q = orderedList();
        q->Open();
        q->setRecNo(1);
        q->Edit();
        q->FieldByName("OTAZKA").setAsString(QStringLiteral("změněno"));
        // Another user changes other columns of the same row meanwhile.
        m_db->exec("update hlavni set NE = 77, ZVIRE = 'kočka' where id = 2");
        q->Post();
        QCOMPARE(q->state(), Query::State::Browse);
        const auto row = m_db->rows("select OTAZKA, NE, ZVIRE from hlavni where id = 2");
        QCOMPARE(row[0][0].toString(), QStringLiteral("změněno"));
        QCOMPARE(row[0][1].toInt(), 77);
        QCOMPARE(row[0][2].toString(), QStringLiteral("kočka"));
        QCOMPARE(q->FieldByName("otazka").AsString(), QStringLiteral("změněno"));
        QCOMPARE(q->FieldByName("ne").AsInteger(), 77);
        QCOMPARE(q->FieldByName("zvire").AsString(), QStringLiteral("kočka"));
    }

    // A FLOAT or DOUBLE read may not compare equal to its stored value: such a column left alone is
    // not checked, so that the row can be written and deleted at all.
    void approximateColumnLeftAlone()
    {
        m_db->exec("drop table if exists vahy");
        m_db->exec("create table vahy (id int auto_increment primary key, jmeno varchar(20), f float, d double)");
        m_db->exec("insert into vahy (jmeno, f, d) values ('pes', 0.1, 0.1 + 0.2)");
        const auto cleanup = qScopeGuard([this] { m_db->exec("drop table vahy"); });
        Query q(m_conn.get());
        q.SQL().Add(QStringLiteral("select * from vahy"));
        q.Open();
        q.Edit();
        q.FieldByName("jmeno").setAsString(QStringLiteral("kůň"));
        q.Post();
        QCOMPARE(m_db->value("select jmeno from vahy").toString(), QStringLiteral("kůň"));
        q.Delete();
        QCOMPARE(m_db->value("select count(*) from vahy").toInt(), 0);
    }

    // Another client saves meanwhile what the user then saves: the very same text, or the same link
    // that the user retyped in another spelling. The update matches its row without changing it,
    // which counts as done; a retyped number is no change at all and is not written.
    void anotherClientSavedTheSameValue_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("theirs");   // what the other client saves meanwhile
        QTest::addColumn<QString>("expected"); // on the server afterwards
        QTest::newRow("the same text") << "OTAZKA" << QStringLiteral("Má pes teplotu?")
                                       << QStringLiteral("'Má pes teplotu?'") << QStringLiteral("Má pes teplotu?");
        QTest::newRow("a link retyped as 02 over 2") << "ANO"
                                                     << "02"
                                                     << "5"
                                                     << "5";
    }
    void anotherClientSavedTheSameValue()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, theirs);
        QFETCH(QString, expected);
        m_db->exec("update hlavni set ANO = 2 where id = 2");
        auto q = orderedList();
        q->Open();
        q->setRecNo(1);
        q->Edit();
        q->FieldByName(column).setAsString(typed);
        m_db->exec(QStringLiteral("update hlavni set %1 = %2 where id = 2").arg(column, theirs));
        q->Post();
        QCOMPARE(q->state(), Query::State::Browse);
        QCOMPARE(m_db->value(QStringLiteral("select %1 from hlavni where id = 2").arg(column)).toString(), expected);
    }

    // Another user deleted the row being edited: nothing is written and the row stays pending with the
    // user's values, which go in as a new row (paged list or streamed) or are dropped with the row.
    void rowDeletedWhileEdited_data()
    {
        QTest::addColumn<bool>("paged");
        QTest::addColumn<bool>("saveAsNew");
        for (const bool paged : {false, true}) {
            QTest::addRow("%s, Uložit jako novou", paged ? "paged" : "streamed") << paged << true;
            QTest::addRow("%s, Zahodit", paged ? "paged" : "streamed") << paged << false;
        }
    }
    void rowDeletedWhileEdited()
    {
        QFETCH(bool, paged);
        QFETCH(bool, saveAsNew);
        auto q = paged ? pagedList(QStringLiteral("select * from hlavni")) : orderedList();
        q->Open();
        q->setRecNo(2);
        q->Edit();
        q->FieldByName("otazka").setAsString(QStringLiteral("ztracená změna?\u00a0ř"));
        m_db->exec("delete from hlavni where id = 3");
        try {
            q->Post();
            QFAIL("Post did not raise");
        } catch (const db::RowGone& gone) {
            QCOMPARE(gone.message(), QStringLiteral("Položku 3 mezitím smazal jiný uživatel."));
            QVERIFY(gone.pending());
            QCOMPARE(q->state(), Query::State::Edit);
            QCOMPARE(q->FieldByName("otazka").AsString(), QStringLiteral("ztracená změna?\u00a0ř"));
            if (saveAsNew)
                gone.saveAsNew();
            else
                gone.discard();
        }
        QCOMPARE(q->state(), Query::State::Browse);
        if (saveAsNew) {
            const int id = q->FieldByName("id").AsInteger();
            QVERIFY(id > 3);
            QCOMPARE(m_db->value(QStringLiteral("select otazka from hlavni where id = %1").arg(id)).toString(),
                     QStringLiteral("ztracená změna?\u00a0ř"));
            QCOMPARE(q->RecordCount(), 3);
        } else {
            QCOMPARE(q->RecordCount(), 2);
            QCOMPARE(q->FieldByName("otazka").AsString(), QStringLiteral("druhá"));
        }
        QCOMPARE(m_db->value(QStringLiteral("select count(*) from hlavni")).toInt(), saveAsNew ? 3 : 2);
    }

    // A delete goes only as the row was read: another user's change since is named, and the row is
    // kept (showing the change) or deleted as it is stored now; a row gone already leaves the list.
    void deleteMeetsAnotherUser_data()
    {
        QTest::addColumn<QString>("colleague");
        QTest::addColumn<bool>("anyway");
        QTest::newRow("changed, kept") << "update hlavni set otazka = 'Třetí\u00a0upravená' where id = 3" << false;
        QTest::newRow("changed, deleted anyway")
            << "update hlavni set otazka = 'Třetí\u00a0upravená' where id = 3" << true;
        QTest::newRow("changed to null, kept") << "update hlavni set otazka = null where id = 3" << false;
        QTest::newRow("deleted") << "delete from hlavni where id = 3" << false;
    }
    void deleteMeetsAnotherUser()
    {
        QFETCH(QString, colleague);
        QFETCH(bool, anyway);
        auto q = orderedList();
        q->Open();
        q->setRecNo(2);
        m_db->exec(colleague);
        const bool deleted = colleague.startsWith(QLatin1String("delete"));
        try {
            q->Delete();
            QFAIL("Delete did not raise");
        } catch (const db::RowGone& gone) {
            QVERIFY(deleted);
            QCOMPARE(gone.message(), QStringLiteral("Položku 3 už mezitím smazal jiný uživatel."));
            QVERIFY(!gone.pending());
            QCOMPARE(q->RecordCount(), 2);
            return;
        } catch (const db::DeleteConflict& conflict) {
            QVERIFY(!deleted);
            QCOMPARE(conflict.columns().size(), 1);
            QCOMPARE(conflict.columns().front().name.toUpper(), QStringLiteral("OTAZKA"));
            QCOMPARE(conflict.columns().front().read, std::optional<QString>(QStringLiteral("třetí")));
            if (anyway)
                conflict.deleteAnyway();
            else
                conflict.keep();
        }
        QCOMPARE(q->RecordCount(), anyway ? 2 : 3);
        QCOMPARE(m_db->value(QStringLiteral("select count(*) from hlavni where id = 3")).toInt(), anyway ? 0 : 1);
        if (!anyway) {
            // The row shows the change, and a delete now goes as it shows.
            QCOMPARE(q->RecNo(), 2);
            QCOMPARE(q->FieldByName("otazka").AsString(),
                     m_db->value(QStringLiteral("select otazka from hlavni where id = 3")).toString());
            q->Delete();
            QCOMPARE(q->RecordCount(), 2);
        }
    }

    // An update writes a column only while it still holds the value read, compared exactly and
    // null-safely: another user's change of case, accents or trailing blanks, or to or from null, is
    // a conflict; nothing is written and the row stays pending with the user's value.
    void changeOfTheSameColumnIsAConflict_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("theirs");
        QTest::newRow("case") << "'druhá'"
                              << "'DRUHÁ'";
        QTest::newRow("accent") << "'druhá'"
                                << "'druha'";
        QTest::newRow("trailing blank") << "'druhá'"
                                        << "'druhá '";
        QTest::newRow("to null") << "'druhá'"
                                 << "NULL";
        QTest::newRow("from null") << "NULL"
                                   << "''";
        QTest::newRow("emoji") << "'druhá 😺'"
                               << "'druhá 😸'";
    }
    void changeOfTheSameColumnIsAConflict()
    {
        QFETCH(QString, before);
        QFETCH(QString, theirs);
        m_db->exec(QStringLiteral("update hlavni set OTAZKA = %1 where id = 2").arg(before));
        const QVariant read = m_db->value("select OTAZKA from hlavni where id = 2");
        auto q = orderedList();
        q->Open();
        q->setRecNo(1);
        q->Edit();
        q->FieldByName("otazka").setAsString(QStringLiteral("moje"));
        q->FieldByName("ne").setAsInteger(3);
        m_db->exec(QStringLiteral("update hlavni set OTAZKA = %1 where id = 2").arg(theirs));
        const QVariant now = m_db->value("select OTAZKA from hlavni where id = 2");
        try {
            q->Post();
            QFAIL("Post did not raise");
        } catch (const db::UpdateConflict& e) {
            QCOMPARE(e.key(), QStringLiteral("2"));
            QCOMPARE(e.columns().size(), 1); // NE was changed here only
            const db::UpdateConflict::Column& c = e.columns()[0];
            QCOMPARE(c.name, QStringLiteral("OTAZKA"));
            QCOMPARE(c.read.has_value(), !read.isNull());
            QCOMPARE(c.read.value_or(QString()), read.toString());
            QCOMPARE(c.theirs.has_value(), !now.isNull());
            QCOMPARE(c.theirs.value_or(QString()), now.toString());
            QCOMPARE(c.mine, std::optional<QString>(QStringLiteral("moje")));
        }
        QCOMPARE(q->state(), Query::State::Edit);
        QCOMPARE(q->FieldByName("otazka").AsString(), QStringLiteral("moje"));
        QCOMPARE(m_db->rows("select OTAZKA, NE from hlavni where id = 2").value(0), QVariantList({now, QVariant()}));
    }

    // Overwrite writes the user's values checked against those just read (a third change asks again);
    // take-theirs puts the other user's value into the pending row, keeps the user's other changes,
    // and shows the other columns as stored now.
    void conflictResolved()
    {
        auto q = orderedList();
        q->Open();
        q->setRecNo(1);
        q->Edit();
        q->FieldByName("otazka").setAsString(QStringLiteral("moje"));
        q->FieldByName("ne").setAsInteger(3);
        m_db->exec("update hlavni set OTAZKA = 'jejich', ZVIRE = 'kočka' where id = 2");
        const auto conflict = [&] {
            try {
                q->Post();
            } catch (const db::UpdateConflict& e) {
                return std::optional<db::UpdateConflict>(e);
            }
            return std::optional<db::UpdateConflict>();
        };
        std::optional<db::UpdateConflict> first = conflict();
        QVERIFY(first);
        m_db->exec("update hlavni set OTAZKA = 'třetí verze' where id = 2");
        try {
            first->overwrite();
            QFAIL("the overwrite met no change");
        } catch (const db::UpdateConflict& again) {
            QCOMPARE(again.columns().value(0).read, std::optional<QString>(QStringLiteral("jejich")));
            QCOMPARE(again.columns().value(0).theirs, std::optional<QString>(QStringLiteral("třetí verze")));
            first.emplace(again);
        }
        QCOMPARE(m_db->value("select OTAZKA from hlavni where id = 2").toString(), QStringLiteral("třetí verze"));
        first->takeTheirs();
        QCOMPARE(q->state(), Query::State::Edit);
        QCOMPARE(q->FieldByName("otazka").AsString(), QStringLiteral("třetí verze"));
        QCOMPARE(q->FieldByName("zvire").AsString(), QStringLiteral("kočka"));
        QCOMPARE(q->FieldByName("ne").AsInteger(), 3);
        QVERIFY(q->Modified());
        // A resolver of a conflict already settled does nothing unseen.
        QVERIFY_RAISES(first->overwrite(), "no longer");
        q->Post();
        QCOMPARE(m_db->rows("select OTAZKA, NE, ZVIRE from hlavni where id = 2").value(0),
                 QVariantList({QStringLiteral("třetí verze"), 3, QStringLiteral("kočka")}));

        // Overwrite without a further change writes the user's value over the other user's.
        q->Edit();
        q->FieldByName("otazka").setAsString(QStringLiteral("moje"));
        m_db->exec("update hlavni set OTAZKA = 'jejich' where id = 2");
        std::optional<db::UpdateConflict> second = conflict();
        QVERIFY(second);
        second->overwrite();
        QCOMPARE(q->state(), Query::State::Browse);
        QCOMPARE(m_db->value("select OTAZKA from hlavni where id = 2").toString(), QStringLiteral("moje"));
    }

    void cancelAndDelete()
    {
        auto q = orderedList();
        q->Open();
        q->Edit();
        q->FieldByName("otazka").setAsString(QStringLiteral("nic"));
        q->Cancel();
        QCOMPARE(q->FieldByName("otazka").AsString(), QStringLiteral("první"));
        q->setRecNo(1);
        q->Delete();
        QCOMPARE(q->RecordCount(), 2);
        QCOMPARE(q->FieldByName("id").AsInteger(), 3);
        QCOMPARE(m_db->value("select group_concat(id order by id) from hlavni").toString(), QStringLiteral("1,3"));
        q->Last();
        q->Delete();
        QCOMPARE(q->RecNo(), 0);
    }

    void settlingPostsOrDrops()
    {
        auto q = orderedList();
        q->Open();
        // An untouched new row is dropped by a move, and the move lands on the row asked for.
        q->setRecNo(1);
        q->Insert();
        q->setRecNo(2);
        QCOMPARE(q->RecordCount(), 3);
        QCOMPARE(q->FieldByName("id").AsInteger(), 2);
        // A changed row is written by a move.
        q->Edit();
        q->FieldByName("otazka").setAsString(QStringLiteral("posunuto"));
        q->setRecNo(0);
        QCOMPARE(q->state(), Query::State::Browse);
        QCOMPARE(m_db->value("select OTAZKA from hlavni where id = 2").toString(), QStringLiteral("posunuto"));
        // A post that fails stops the move and keeps the row pending.
        q->Edit();
        q->FieldByName("otazka").setAsString(QStringLiteral("nezapsáno"));
        m_db->exec("delete from hlavni where id = 1");
        QVERIFY_RAISES(q->setRecNo(2), "mezitím smazal jiný uživatel");
        QCOMPARE(q->RecNo(), 0);
        QCOMPARE(q->state(), Query::State::Edit);
        QVERIFY_RAISES(q->Append(), "mezitím smazal jiný uživatel");
        QCOMPARE(q->RecordCount(), 3);
    }

    void integerColumnRefusesText()
    {
        auto q = orderedList();
        q->Open();
        QVERIFY_RAISES(q->FieldByName("ANO").setAsString(QStringLiteral("ahoj")), "not a valid integer");
        QCOMPARE(q->state(), Query::State::Browse);
        QVERIFY_RAISES(q->FieldByName("id").setAsString(QStringLiteral("5")), "cannot be modified");
        q->FieldByName("ANO").setAsString(QStringLiteral(" 12 "));
        q->FieldByName("NEVIM").setAsString(QString());
        q->Post();
        QCOMPARE(m_db->value("select ANO from hlavni where id = 1").toInt(), 12);
    }

    void locateById()
    {
        auto q = orderedList();
        q->Open();
        QVERIFY(q->Locate("id", QStringLiteral("3")));
        QCOMPARE(q->RecNo(), 2);
        QVERIFY(!q->Locate("id", QStringLiteral("99")));
        QCOMPARE(q->RecNo(), 2);
        QVERIFY(!q->Locate("id", QStringLiteral("x")));
        QVERIFY(q->Locate("ID", 1));
        QCOMPARE(q->RecNo(), 0);
    }

    void refreshKeepsCurrentRow_data()
    {
        QTest::addColumn<bool>("paged");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("expectedId");
        // Eight rows, the fifth current (id 5).
        for (const bool paged : {false, true}) {
            const char* list = paged ? "paged by id" : "streamed";
            QTest::addRow("%s, row still there", list)
                << paged << "insert into hlavni (id, OTAZKA) values (0 + 10, 'x')" << 5;
            QTest::addRow("%s, row still there, moved up", list) << paged << "delete from hlavni where id = 1" << 5;
            QTest::addRow("%s, row gone", list) << paged << "delete from hlavni where id = 5" << 6;
            QTest::addRow("%s, row gone, list shorter: last row", list)
                << paged << "delete from hlavni where id >= 4" << 3;
        }
        // A list ordered by its key takes the nearest row by key, not the row now at the same place.
        QTest::newRow("paged by id, row gone with rows above it")
            << true << "delete from hlavni where id in (2, 3, 5)" << 6;
        QTest::newRow("paged by id, row gone with every row after it")
            << true << "delete from hlavni where id >= 5" << 4;
    }
    void refreshKeepsCurrentRow()
    {
        QFETCH(bool, paged);
        QFETCH(QString, change);
        QFETCH(int, expectedId);
        m_db->reset({"a", "b", "c", "d", "e", "f", "g", "h"});
        auto q = paged ? pagedList(QStringLiteral("select * from hlavni")) : orderedList();
        q->Open();
        q->setRecNo(4);
        QCOMPARE(q->FieldByName("id").AsInteger(), 5);
        m_db->exec(change);
        q->Refresh();
        QCOMPARE(q->FieldByName("id").AsInteger(), expectedId);
    }
    void refreshOfEmptyListTakesFirstRow()
    {
        m_db->reset();
        auto q = orderedList();
        q->Open();
        m_db->reset({"a", "b"});
        q->Refresh();
        QCOMPARE(q->RecNo(), 0);
        QCOMPARE(q->RecordCount(), 2);
    }

    void filteringHidesRejectedRows()
    {
        auto q = orderedList();
        q->setOnFilterRecord([](Query& query, bool& accept) {
            accept = query.FieldByName("otazka").AsString().contains(QStringLiteral("í"));
        });
        q->Open();
        q->setFiltered(true);
        QCOMPARE(q->RecordCount(), 2);
        QCOMPARE(q->FieldByName("id").AsInteger(), 1);
        q->Next();
        QCOMPARE(q->FieldByName("id").AsInteger(), 3);
        m_db->insert(QStringLiteral("čtvrtí"));
        m_db->insert(QStringLiteral("pátá"));
        q->Refresh();
        QCOMPARE(q->RecordCount(), 3);
        QCOMPARE(q->FieldByName("id").AsInteger(), 3);
        q->setFiltered(false);
        QCOMPARE(q->RecordCount(), 5);
    }

    // A list of 3,000 rows, up to 900 bytes each, emoji stored by another program among them: a new row, an edit and a
    // delete in its middle, and an edit while filtering, leave each row where it was and as the server holds it.
    void editsAmongThousandsOfRows()
    {
        m_db->reset();
        m_db->exec(QStringLiteral(
            "insert into hlavni (ZVIRE, OTAZKA, ANO, VOLATLEKARE) select elt(1 + seq % 3, 'kočka', 'králík', 'morče'), "
            "concat('řádek ', seq, ' \U0001F43E\u00A0', repeat('ž', seq % 450)), if(seq % 4 = 0, null, seq), "
            "elt(1 + seq % 2, 'A', 'N') from seq_1_to_3000"));
        auto q = orderedList();
        q->Open();
        scrolled(*q);
        QList<int> order = ids(*q);
        QCOMPARE(order.size(), 3000);

        q->setRecNo(1500);
        q->Insert();
        q->FieldByName("otazka").setAsString(QStringLiteral("vložený uprostřed, ďábelské ódy"));
        q->Post();
        order.insert(1500, q->FieldByName("id").AsInteger());
        q->setRecNo(800);
        q->Edit();
        q->FieldByName("otazka").setAsString(QString());
        q->FieldByName("ANO").setAsString(QStringLiteral("17"));
        q->Post();
        q->setRecNo(2000);
        const int gone = q->FieldByName("id").AsInteger();
        q->Delete();
        order.removeAt(2000);

        q->setOnFilterRecord([](Query& query, bool& accept) {
            accept = query.FieldByName("zvire").AsString() == QStringLiteral("kočka");
        });
        q->setFiltered(true);
        q->setRecNo(q->RecordCount() / 2);
        q->Edit();
        q->FieldByName("otazka").setAsString(QStringLiteral("kočka opravená"));
        q->Post();
        q->setFiltered(false);

        QCOMPARE(ids(*q), order);
        auto server = orderedList();
        server->Open();
        const QStringList serverRows = scrolled(*server);
        const QList<int> serverIds = ids(*server);
        QHash<int, QString> byId;
        for (int r = 0; r < serverIds.size(); ++r)
            byId.insert(serverIds[r], serverRows[r]);
        QVERIFY(!byId.contains(gone));
        const QStringList rows = held(*q);
        QCOMPARE(rows.size(), byId.size());
        for (int r = 0; r < rows.size(); ++r)
            QCOMPARE(rows[r], byId.value(order[r]));
    }

    void czechTextRoundTrip()
    {
        const QString text = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");
        auto q = orderedList();
        q->Open();
        q->Append();
        q->FieldByName("otazka").setAsString(text);
        q->Post();
        QCOMPARE(m_db->value("select OTAZKA from hlavni where id = 4").toString(), text);
        m_db->exec(QStringLiteral("update hlavni set OTAZKA = 'ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ áčďéěíňóřšťúůýž' where id = 1"));
        q->Close();
        q->Open();
        QCOMPARE(q->FieldByName("otazka").AsString(), QStringLiteral("ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ áčďéěíňóřšťúůýž"));
        q->Last();
        QCOMPARE(q->FieldByName("otazka").AsString(), text);
    }

    // The server words its errors in the connection's code page, also those that arrive with the rows.
    void serverErrorTextsInCzech()
    {
        TestDb admin(TestDb::Role::Admin);
        admin.exec(QStringLiteral("CREATE OR REPLACE FUNCTION pawdesk_fails(x INT) RETURNS INT DETERMINISTIC BEGIN "
                                  "IF x = 2 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Příliš žluťoučký kůň'; "
                                  "END IF; RETURN x; END"));
        auto q = std::make_unique<Query>(m_conn.get());
        q->SQL().Add(QStringLiteral("select id, pawdesk_fails(id) as f from hlavni order by id"));
        QVERIFY_RAISES(q->Open(), QStringLiteral("Příliš žluťoučký kůň"));
        QVERIFY(!q->Active());
        // The connection is usable afterwards.
        auto list = orderedList();
        list->Open();
        QCOMPARE(list->RecordCount(), 3);
        admin.exec(QStringLiteral("DROP FUNCTION pawdesk_fails"));
    }

    void unrepresentableCharacterIsRefused()
    {
        auto q = orderedList();
        q->Open();
        q->Append();
        q->FieldByName("otazka").setAsString(QStringLiteral("pes ☺ kočka"));
        QVERIFY_RAISES(q->Post(), QStringLiteral("U+263A"));
        QCOMPARE(q->state(), Query::State::Insert);
        QCOMPARE(q->FieldByName("otazka").AsString(), QStringLiteral("pes ☺ kočka"));
        QCOMPARE(m_db->value("select count(*) from hlavni").toInt(), 3);
        q->FieldByName("otazka").setAsString(QStringLiteral("pes 😀"));
        QVERIFY_RAISES(q->Post(), QStringLiteral("U+1F600"));
        q->Cancel();
    }

    void hostileTextStoredVerbatim_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << "it's \"quoted\" `ticked`";
        QTest::newRow("backslashes") << "C:\\temp\\n \\' \\\\";
        QTest::newRow("injection") << "'; DROP TABLE hlavni; --";
        QTest::newRow("percent and question") << "100 % ? ?? %s";
    }
    void hostileTextStoredVerbatim()
    {
        QFETCH(QString, text);
        auto q = orderedList();
        q->Open();
        q->Edit();
        q->FieldByName("otazka").setAsString(text);
        q->Post();
        QCOMPARE(m_db->value("select OTAZKA from hlavni where id = 1").toString(), text);
        q->Close();
        q->Open();
        QCOMPARE(q->FieldByName("otazka").AsString(), text);
        QCOMPARE(m_db->value("select count(*) from hlavni").toInt(), 3);
    }

    void wrongPasswordHidesPassword()
    {
        db::Settings s = TestDb::settings();
        s.password = QStringLiteral("Wr0ng-Secret-Pass");
        db::Connection c;
        c.setSettings(s);
        const auto refusal = raisedMessage<db::Error>([&] { c.setConnected(true); });
        QVERIFY2(refusal, "connected with a wrong password");
        QVERIFY2(refusal->contains(QStringLiteral("Access denied")), qPrintable(*refusal));
        QVERIFY(!refusal->contains(s.password));
        QVERIFY(!c.Connected());
        s.server.clear();
        c.setSettings(s);
        QVERIFY_RAISES(c.setConnected(true), "no server");
    }

    // Connecting, reading and writing run nothing besides the statements themselves: no SET NAMES,
    // no metadata queries, no SELECT LAST_INSERT_ID().
    void noExtraStatements()
    {
        auto counters = [this] {
            QHash<QString, qlonglong> c;
            for (const auto& r : m_db->rows("show global status like 'Com\\_%'"))
                c.insert(r[0].toString(), r[1].toLongLong());
            return c;
        };
        const auto before = counters();
        db::Connection c;
        c.setSettings(TestDb::settings());
        c.setConnected(true);
        Query q(&c);
        q.SQL().Add(QStringLiteral("select * from hlavni"));
        q.Open();
        q.Append();
        q.FieldByName("otazka").setAsString(QStringLiteral("x"));
        q.Post();
        q.Edit();
        q.FieldByName("ano").setAsInteger(1);
        q.Post();
        // The same change again is only executed: its statement stays prepared.
        q.Edit();
        q.FieldByName("ano").setAsInteger(2);
        q.Post();
        // The server does not answer a statement's close; a round trip on the same connection (counted
        // as an admin command) makes sure it has been counted before another connection reads them.
        QCOMPARE(mysql_ping(c.handle()), 0);
        const auto after = counters();
        QStringList changed;
        for (auto it = after.begin(); it != after.end(); ++it) {
            const qlonglong d = it.value() - before.value(it.key());
            if (d && it.key() != QLatin1String("Com_show_status"))
                changed << QStringLiteral("%1+%2").arg(it.key()).arg(d);
        }
        changed.sort();
        // Com_admin_commands+1 is the ping above; any admin command of the program's own would add to it.
        // Com_set_option+1 is the session's lock wait, set as the connection opens. An insert first reads
        // the table's highest key, by which an insert whose answer is lost is found; every row written is
        // read back, so that it shows what is stored. Statements stay prepared while the session lasts:
        // none is closed, and the second update and the read-backs only run again.
        QCOMPARE(changed.join(' '), QStringLiteral("Com_admin_commands+1 Com_insert+1 Com_select+5 Com_set_option+1 "
                                                   "Com_stmt_execute+7 Com_stmt_prepare+4 Com_update+2"));
    }

    // A list longer than a rowset arrives on demand; any other statement on the connection first
    // takes the rest of it, and nothing is lost or out of step.
    void rowsArriveOnDemand()
    {
        m_db->exec("insert into hlavni (OTAZKA) select concat('řádek ', seq) from seq_4_to_2500");
        auto q = orderedList();
        // Rows reach the list by a reset (opening) and then by fetches; every one is announced.
        int rows = 0;
        connect(q.get(), &Query::rowsReset, this, [&] { rows = q->fetchedCount(); });
        connect(q.get(), &Query::rowsFetched, this, [&](int first, int last) { rows += last - first + 1; });
        q->Open();
        QCOMPARE(q->fetchedCount(), Query::RowsetSize);
        QVERIFY(q->canFetchMore());
        q->setRecNo(1500); // moving past the rows fetched fetches them
        QCOMPARE(q->FieldByName("id").AsInteger(), 1501);
        QVERIFY(q->fetchedCount() >= 1501);

        // Another list's statement first takes the rest of this one.
        auto other = orderedList();
        other->Open();
        QVERIFY(!q->canFetchMore());
        QCOMPARE(q->fetchedCount(), 2500);
        QCOMPARE(other->fetchedCount(), Query::RowsetSize);
        // So does a write.
        other->Edit();
        other->FieldByName("otazka").setAsString(QStringLiteral("první!"));
        other->Post();
        QVERIFY(!other->canFetchMore());
        QCOMPARE(m_db->value("select OTAZKA from hlavni where id = 1").toString(), QStringLiteral("první!"));
        QCOMPARE(rows, 2500);

        // Walking to the end, appending, locating and counting see every row.
        auto walk = orderedList();
        walk->Open();
        int walked = 1;
        while (!walk->Eof()) {
            walk->Next();
            ++walked;
        }
        QCOMPARE(walked, 2500);
        QVERIFY(walk->Locate("id", 2499));
        walk->Close();
        walk->Open();
        walk->Append();
        QCOMPARE(walk->RecNo(), 2500);
        walk->Cancel();
        QCOMPARE(walk->RecordCount(), 2500);

        // Closing the connection in the middle of a result drops what was not fetched.
        db::Connection c;
        c.setSettings(TestDb::settings());
        c.setConnected(true);
        Query half(&c);
        half.SQL().Add(QStringLiteral("select * from hlavni"));
        half.Open();
        QVERIFY(half.canFetchMore());
        c.setConnected(false);
        QVERIFY(!half.canFetchMore());
        QCOMPARE(half.fetchedCount(), Query::RowsetSize);
    }

    void lostConnectionKeepsPendingRow()
    {
        auto q = orderedList();
        q->Open();
        q->Edit();
        q->FieldByName("otazka").setAsString(QStringLiteral("důležitá změna"));
        const QString threadId = QString::number(mysql_thread_id(m_conn->handle()));
        m_db->exec(QStringLiteral("KILL CONNECTION ") + threadId);
        QVERIFY_RAISES(q->Post(), "next action will connect again");
        QVERIFY(m_conn->lost());
        QCOMPARE(q->state(), Query::State::Edit);
        QCOMPARE(q->FieldByName("otazka").AsString(), QStringLiteral("důležitá změna"));
        // Nothing is repeated behind the user's back; the user's next post connects again and writes.
        QCOMPARE(m_db->value("select OTAZKA from hlavni where id = 1").toString(), QStringLiteral("první"));
        q->Post();
        QVERIFY(!m_conn->lost());
        QVERIFY(QString::number(mysql_thread_id(m_conn->handle())) != threadId);
        QCOMPARE(q->state(), Query::State::Browse);
        QCOMPARE(m_db->value("select OTAZKA from hlavni where id = 1").toString(), QStringLiteral("důležitá změna"));
        m_conn->setConnected(false);
    }

    // A list read as one stream whose connection breaks keeps the rows it read and says what it lost;
    // the next statement connects again.
    void lostStreamKeepsItsRows()
    {
        Query q(m_conn.get());
        // Far more than the socket buffers hold, so that the server is still sending when it is cut off.
        q.SQL().Add(QStringLiteral("select seq as id, repeat('x', 1000) as t from seq_1_to_200000"));
        q.Open();
        QVERIFY(q.canFetchMore());
        m_db->exec(QStringLiteral("KILL CONNECTION %1").arg(mysql_thread_id(m_conn->handle())));
        const auto raised = raisedMessage<db::Error>([&] { q.fetchAll(); });
        QVERIFY2(raised, "reading on after the connection was cut raised nothing");
        QVERIFY2(raised->contains(QStringLiteral("Seznam ponechal řádky přečtené předtím (%1)").arg(q.fetchedCount())),
                 qPrintable(*raised));
        QVERIFY(q.fetchedCount() >= Query::RowsetSize && q.fetchedCount() < 200000);
        QVERIFY(!q.canFetchMore());
        QCOMPARE(q.text(q.fetchedCount() - 1, 0), QString::number(q.fetchedCount()));
        QVERIFY(m_conn->lost());
        auto next = orderedList();
        next->Open();
        QCOMPARE(next->RecordCount(), 3);
    }

    // An integer column is searched by number, whatever the text looks like.
    void locateConvertsToTheColumnsType_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("row"); // -1: not found
        QTest::newRow("id as text") << "id" << QVariant(QStringLiteral("3")) << 2;
        QTest::newRow("id with a blank in front") << "id" << QVariant(QStringLiteral(" 3")) << 2;
        QTest::newRow("id with a blank behind") << "id" << QVariant(QStringLiteral("3 ")) << 2;
        QTest::newRow("id with a leading zero") << "id" << QVariant(QStringLiteral("03")) << 2;
        QTest::newRow("id as a number") << "id" << QVariant(2) << 1;
        QTest::newRow("id not there") << "id" << QVariant(QStringLiteral("30")) << -1;
        QTest::newRow("id not a number") << "id" << QVariant(QStringLiteral("3x")) << -1;
        QTest::newRow("id empty") << "id" << QVariant(QString()) << -1;
        QTest::newRow("text exactly") << "otazka" << QVariant(QStringLiteral("třetí")) << 2;
        QTest::newRow("text with a blank") << "otazka" << QVariant(QStringLiteral(" třetí")) << -1;
        QTest::newRow("text in another case") << "otazka" << QVariant(QStringLiteral("TŘETÍ")) << -1;
    }
    void locateConvertsToTheColumnsType()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(int, row);
        auto q = orderedList();
        q->Open();
        q->setRecNo(1);
        QCOMPARE(q->Locate(column, value), row >= 0);
        QCOMPARE(q->RecNo(), row >= 0 ? row : 1);
    }

    // Names are quoted wherever they are written into a statement, also ones holding a backtick.
    void identifiersWithBacktick()
    {
        m_db->exec("drop table if exists `ta``b`");
        m_db->exec("create table `ta``b` (`i``d` int auto_increment primary key, `te``xt` text, other int)");
        Query q(m_conn.get());
        q.SQL().Add(QStringLiteral("select * from `ta``b`"));
        q.Open();
        q.Append();
        q.FieldByName(QStringLiteral("te`xt")).setAsString(QStringLiteral("první"));
        q.Post();
        q.Append();
        q.FieldByName(QStringLiteral("te`xt")).setAsString(QStringLiteral("druhý"));
        q.Post();
        QCOMPARE(q.FieldByName(QStringLiteral("i`d")).AsInteger(), 2);
        q.First();
        q.Edit();
        q.FieldByName(QStringLiteral("te`xt")).setAsString(QStringLiteral("změněný"));
        q.FieldByName(QStringLiteral("other")).setAsInteger(7);
        q.Post();
        q.Last();
        q.Delete();
        const auto rows = m_db->rows("select `i``d`, `te``xt`, other from `ta``b`");
        m_db->exec("drop table `ta``b`");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0], (QVariantList{QStringLiteral("1"), QStringLiteral("změněný"), QStringLiteral("7")}));
    }

    // An installer started by the program must not inherit the connection.
    void connectionSocketIsCloseOnExec()
    {
        const int socket = mysql_get_socket(m_conn->handle());
        QVERIFY(socket >= 0);
        const int flags = ::fcntl(socket, F_GETFD);
        QVERIFY(flags >= 0);
        QVERIFY(flags & FD_CLOEXEC);
    }

    // The session opened again after a loss is set up as the first: character set, auto-commit, an
    // update counting the rows it matched, the socket closed on exec.
    void reconnectKeepsSessionOptions()
    {
        db::Connection c;
        c.setSettings(TestDb::settings());
        c.setConnected(true);
        const auto session = [&c] {
            QList<QVariantList> r = TestDb::rowsOf(c.handle(), QStringLiteral("select @@character_set_client, "
                                                                              "@@character_set_results, "
                                                                              "@@collation_connection, @@autocommit"));
            const int flags = ::fcntl(mysql_get_socket(c.handle()), F_GETFD);
            r[0] << (flags >= 0 && (flags & FD_CLOEXEC));
            return r.value(0);
        };
        const QVariantList first = session();
        const unsigned long firstId = c.sessionId();
        m_db->exec(QStringLiteral("KILL CONNECTION %1").arg(firstId));
        Query q(&c);
        q.SQL().Add(QStringLiteral("select * from hlavni"));
        QVERIFY_RAISES(q.Open(), "connect again");
        q.Open();
        QVERIFY(c.sessionId() != firstId);
        QCOMPARE(session(), first);
        // The same value again still matches one row: the update counts matched rows, not changed ones.
        q.FieldByName("otazka").setAsString(q.FieldByName("otazka").AsString());
        q.Post();
        QCOMPARE(q.state(), Query::State::Browse);
    }
};

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
