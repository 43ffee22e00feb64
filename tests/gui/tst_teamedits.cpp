// Several users on one table: a colleague's change is never overwritten unseen, entries another user
// added or deleted are found or reported, the lists can be read again, and the grid refuses links and
// flags the tree cannot use. A second client (TestDb) changes the table between the user's steps.
#include "common/TestDb.h"
#include "db/Query.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/Button.h"
#include "ui/ConflictWindow.h"
#include "ui/DBGrid.h"
#include "ui/DBMemo.h"
#include "ui/ShownText.h"
#include "windows/EntryChecks.h"
#include "windows/PendingEdit.h"
#include "windows/Unit1.h"
#include "windows/hledat.h"
#include "windows/otazka.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>

namespace {
constexpr int ZvireColumn = 1;
constexpr int OtazkaColumn = 2;
constexpr int AnoColumn = 3;
constexpr int NeColumn = 4;
constexpr int NevimColumn = 5;
constexpr int FlagColumn = 6;
} // namespace

class TestTeamEdits final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db; // the other user
    std::unique_ptr<BoxScript> m_boxes;

    db::Query* list() { return Form1->FDQuery1; }
    db::Query* answers() { return Fotazka->FDQuery12; }
    ui::DBGrid* grid() { return Form1->DBGrid1; }

    void goToCell(int row, int column)
    {
        QApplication::setActiveWindow(Form1);
        grid()->setFocus();
        grid()->setCurrentIndex(grid()->model()->index(row, column));
        QCOMPARE(list()->RecNo(), row);
    }
    QString stored(int id)
    {
        return m_db->value(QStringLiteral("select OTAZKA from hlavni where id = %1").arg(id)).toString();
    }
    QVariant storedValue(const QString& column, int id)
    {
        return m_db->value(QStringLiteral("select %1 from hlavni where id = %2").arg(column).arg(id));
    }
    QList<int> listedIds()
    {
        QList<int> out;
        for (int r = 0; r < list()->RecordCount(); ++r)
            out << list()->text(r, 0).toInt();
        return out;
    }
    qlonglong updates()
    {
        return m_db
            ->value("select variable_value from information_schema.global_status where variable_name = 'Com_update'")
            .toLongLong();
    }

private slots:
    void initTestCase() { m_db = std::make_unique<TestDb>(); }

    void init()
    {
        m_db->reset();
        m_db->insert(QStringLiteral("Kašle pes?"), 2, 3, QStringLiteral("N")); // id 1
        m_db->insert(QStringLiteral("Jděte k veterináři."));                   // id 2
        m_db->insert(QStringLiteral("Sledujte stav."));                        // id 3
        m_boxes = std::make_unique<BoxScript>();
        createWindows();
        QCOMPARE(list()->RecordCount(), 3);
    }

    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
    }

    // B reads entry 1, A changes its text, B changes the same text and saves: the window shows the
    // three values, and nothing is written until B chooses.
    void conflictWindow_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<int>("choice");
        for (const bool editor : {false, true}) {
            const char* where = editor ? "editor" : "grid";
            QTest::addRow("%s, Přepsat", where) << editor << ui::ConflictWindow::Overwrite;
            QTest::addRow("%s, Převzít", where) << editor << ui::ConflictWindow::TakeTheirs;
            QTest::addRow("%s, Zrušit", where) << editor << ui::ConflictWindow::Keep;
        }
    }
    void conflictWindow()
    {
        QFETCH(bool, editor);
        QFETCH(int, choice);
        const QString theirs = QStringLiteral("Kašle kočka?\u00a0😺");
        const QString mine = QStringLiteral("Kašle pes? Ano, v noci.");
        const auto otherUserSaves = [&] {
            m_db->exec(QStringLiteral("update hlavni set OTAZKA = %1 where id = 1").arg(TestDb::quote(theirs)));
        };
        const auto checkWindow = [&] {
            QVERIFY(!m_boxes->shown().isEmpty());
            const ui::MessageRecord& box = m_boxes->shown().first();
            QCOMPARE(box.caption, QStringLiteral("Změna jiného uživatele"));
            QCOMPARE(box.buttons, QStringList({"Přepsat", "Převzít", "Zrušit"}));
            QVERIFY2(box.text.contains(QStringLiteral("Položku 1 mezitím změnil jiný uživatel")) &&
                         box.text.contains(QStringLiteral("načteno: „Kašle pes?“")) &&
                         box.text.contains(QStringLiteral("jiný uživatel: „Kašle kočka?\u237D😺“")) &&
                         box.text.contains(QStringLiteral("vaše: „%1“").arg(mine)) &&
                         box.text.contains(QStringLiteral("\u237D pevná mezera")),
                     qPrintable(box.text));
            // The details keep the values as they are, to be copied.
            QVERIFY2(box.details.contains(QStringLiteral("jiný uživatel: „%1“").arg(theirs)), qPrintable(box.details));
            // Nothing was written before the choice.
        };
        m_boxes->answer({choice});

        if (!editor) {
            goToCell(0, OtazkaColumn);
            typeKey(Qt::Key_F2);
            typeKey(Qt::Key_End);
            typeText(QStringLiteral(" Ano, v noci."));
            otherUserSaves();
            typeKey(Qt::Key_Down);
            checkWindow();
            QCOMPARE(list()->RecNo(), 0);
            QVERIFY(!grid()->isEditing());
        } else {
            QVERIFY(inEditor(0, [&] {
                Fotazka->DBMemo1->setFocus();
                Fotazka->DBMemo1->moveCursor(QTextCursor::End);
                typeText(QStringLiteral(" Ano, v noci."));
                otherUserSaves();
                Fotazka->Button1->click();
                checkWindow();
                // Only a written row closes the editor.
                QCOMPARE(Fotazka->isVisible(), choice != ui::ConflictWindow::Overwrite);
                if (choice == ui::ConflictWindow::TakeTheirs)
                    QCOMPARE(ui::shownText(Fotazka->DBMemo1), theirs);
                if (choice == ui::ConflictWindow::Keep)
                    QCOMPARE(ui::shownText(Fotazka->DBMemo1), mine);
                // The editor stays open: "Uložit" again after Zrušit asks again; the test leaves by "Zpět".
                if (choice == ui::ConflictWindow::Keep) {
                    m_boxes->answer({ui::ConflictWindow::Keep});
                    Fotazka->Button1->click();
                    QCOMPARE(m_boxes->shown().size(), 2);
                    QCOMPARE(m_boxes->shown().last().caption, QStringLiteral("Změna jiného uživatele"));
                    // "Zpět" asks about the changes; "Ne" drops them.
                    m_boxes->answer({PendingEdit::Drop});
                    Fotazka->Button2->click();
                    QCOMPARE(m_boxes->shown().size(), 3);
                    QCOMPARE(m_boxes->shown().last().text, QStringLiteral("Uložit změny položky 1?"));
                }
            }));
        }

        if (choice == ui::ConflictWindow::Overwrite) {
            QCOMPARE(m_boxes->shown().size(), 1);
            QCOMPARE(stored(1), mine);
            QCOMPARE(list()->state(), db::Query::State::Browse);
            QCOMPARE(list()->FieldByName("otazka").AsString(), mine);
        } else if (choice == ui::ConflictWindow::TakeTheirs) {
            // The user's own text is shown again, to be copied.
            QCOMPARE(m_boxes->shown().size(), 2);
            QVERIFY(m_boxes->shown()[1].details.contains(mine));
            QCOMPARE(stored(1), theirs);
            if (!editor) {
                QCOMPARE(list()->FieldByName("otazka").AsString(), theirs);
                QCOMPARE(grid()->model()->index(0, OtazkaColumn).data().toString(), theirs);
                // Leaving the row writes nothing: there is nothing of the user's left in it.
                const qlonglong before = updates();
                typeKey(Qt::Key_Down);
                QCOMPARE(list()->RecNo(), 1);
                QCOMPARE(updates(), before);
            }
            QCOMPARE(stored(1), theirs);
        } else {
            QCOMPARE(stored(1), theirs);
            if (!editor) {
                QCOMPARE(list()->state(), db::Query::State::Edit);
                QCOMPARE(list()->FieldByName("otazka").AsString(), mine);
                // Every later save asks again, until the user chooses.
                m_boxes->answer({ui::ConflictWindow::Overwrite});
                typeKey(Qt::Key_Down);
                QCOMPARE(m_boxes->shown().size(), 2);
                QCOMPARE(stored(1), mine);
            }
        }
    }

    // The conflict window tells a missing value from an empty text, and shows blanks a quote would hide;
    // the details keep the value exactly.
    void conflictWindowShowsWhatQuotesHide_data()
    {
        QTest::addColumn<QString>("theirsSql");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("legend");
        QTest::newRow("NULL") << "NULL"
                              << "jiný uživatel: (bez hodnoty)" << false;
        QTest::newRow("empty") << "''"
                               << "jiný uživatel: (prázdný text)" << false;
        QTest::newRow("trailing blanks") << "'kočka  '"
                                         << "jiný uživatel: „kočka\u2423\u2423“" << true;
        QTest::newRow("no-break space") << "'ko\u00a0čka'"
                                        << "jiný uživatel: „ko\u237Dčka“" << true;
        QTest::newRow("inner blanks") << "'ko  čka'"
                                      << "jiný uživatel: „ko  čka“" << false;
    }
    void conflictWindowShowsWhatQuotesHide()
    {
        QFETCH(QString, theirsSql);
        QFETCH(QString, shown);
        QFETCH(bool, legend);
        m_db->exec("update hlavni set ZVIRE = 'pes' where id = 1");
        Form1->Obnovit1->trigger();
        goToCell(0, ZvireColumn);
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(QStringLiteral("ík"));
        m_db->exec(QStringLiteral("update hlavni set ZVIRE = %1 where id = 1").arg(theirsSql));
        m_boxes->answer({ui::ConflictWindow::Keep});
        typeKey(Qt::Key_Down);
        QCOMPARE(m_boxes->shown().size(), 1);
        const ui::MessageRecord& box = m_boxes->shown()[0];
        QVERIFY2(box.text.contains(QStringLiteral("načteno: „pes“")) && box.text.contains(shown) &&
                     box.text.contains(QStringLiteral("vaše: „pesík“")),
                 qPrintable(box.text));
        QCOMPARE(box.text.contains(QStringLiteral("\u237D pevná mezera, \u2423 mezera na konci textu")), legend);
        const QVariant theirs = storedValue(QStringLiteral("ZVIRE"), 1);
        if (!theirs.isNull() && !theirs.toString().isEmpty())
            QVERIFY2(box.details.contains(QStringLiteral("jiný uživatel: „%1“").arg(theirs.toString())),
                     qPrintable(box.details));
        QCOMPARE(list()->state(), db::Query::State::Edit);
    }

    // A change to a column the user did not change is no conflict: both are kept, with no window.
    void anotherColumnChangedMerges()
    {
        goToCell(0, OtazkaColumn);
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(QStringLiteral("!"));
        m_db->exec("update hlavni set ZVIRE = 'kočka', NE = 2 where id = 1");
        typeKey(Qt::Key_Down);
        QVERIFY(m_boxes->shown().isEmpty());
        QCOMPARE(list()->RecNo(), 1);
        QCOMPARE(stored(1), QStringLiteral("Kašle pes?!"));
        QCOMPARE(storedValue("ZVIRE", 1).toString(), QStringLiteral("kočka"));
        QCOMPARE(storedValue("NE", 1).toInt(), 2);
    }

    // "Uložit" of an entry another user deleted meanwhile says so; "Zrušit" keeps the editor open with
    // the user's text.
    void savingADeletedEntry()
    {
        QVERIFY(inEditor(1, [&] {
            Fotazka->DBMemo1->setFocus();
            Fotazka->DBMemo1->moveCursor(QTextCursor::End);
            typeText(QStringLiteral("!"));
            m_db->exec("delete from hlavni where id = 2");
            m_boxes->answer({ui::ConflictWindow::Keep});
            Fotazka->Button1->click();
            QCOMPARE(m_boxes->shown().size(), 1);
            QVERIFY(m_boxes->shown()[0].text.startsWith(QStringLiteral("Položku 2 mezitím smazal jiný uživatel.")));
            QVERIFY(Fotazka->isVisible());
            QCOMPARE(list()->state(), db::Query::State::Edit);
            QCOMPARE(ui::shownText(Fotazka->DBMemo1), QStringLiteral("Jděte k veterináři.!"));
        }));
    }

    // "převzít" in the search dialog of an entry the answers list does not hold yet: the list is read
    // again and moves to it, and "Ano" links that entry. One deleted meanwhile is reported and the
    // selection stays.
    void takingAnEntryAddedOrDeletedMeanwhile_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("added after the editor opened") << false;
        QTest::newRow("deleted meanwhile") << true;
    }
    void takingAnEntryAddedOrDeletedMeanwhile()
    {
        QFETCH(bool, deleted);
        QVERIFY(inEditor(0, [&] {
            // The answers list rests on the no-linked entry, 3.
            QCOMPARE(answers()->FieldByName("id").AsInteger(), 3);
            const int added = m_db->insert(QStringLiteral("Nová odpověď od kolegy"));
            auto watch = whenShown("TFhledat", [&] {
                QVERIFY(Fhledat->FDQuery2->Locate("id", added));
                if (deleted)
                    m_db->exec(QStringLiteral("delete from hlavni where id = %1").arg(added));
                Fhledat->Button1->click();
            });
            Fotazka->Button5->click();
            QCOMPARE(Fhledat->vyhl, QString::number(added));
            if (deleted) {
                QCOMPARE(m_boxes->texts(), QStringList(EntryChecks::goneText(added)));
                QCOMPARE(answers()->FieldByName("id").AsInteger(), 3);
                return;
            }
            QVERIFY(m_boxes->shown().isEmpty());
            QCOMPARE(answers()->FieldByName("id").AsInteger(), added);
            m_boxes->answer({ui::mrOk});
            Fotazka->Button3->click();
            QVERIFY(m_boxes->texts().value(0).endsWith(QStringLiteral("na: Nová odpověď od kolegy")));
            Fotazka->Button1->click();
            QVERIFY(!Fotazka->isVisible());
            QCOMPARE(storedValue("ANO", 1).toInt(), added);
        }));
    }

    // F5 reads the main list again: other users' new, changed and deleted entries show, and the
    // current entry stays current; when it is gone, the nearest row is.
    void refreshShowsOtherUsersChanges()
    {
        goToCell(1, OtazkaColumn);
        m_db->insert(QStringLiteral("Přidal kolega"));
        m_db->exec("update hlavni set OTAZKA = 'Kašle kočka?' where id = 1");
        m_db->exec("delete from hlavni where id = 3");
        typeKey(Qt::Key_F5);
        QVERIFY(m_boxes->shown().isEmpty());
        QCOMPARE(listedIds(), QList<int>({1, 2, 4}));
        QCOMPARE(list()->text(0, OtazkaColumn), QStringLiteral("Kašle kočka?"));
        QCOMPARE(list()->FieldByName("id").AsInteger(), 2);
        QCOMPARE(grid()->currentIndex().row(), 1);
        QCOMPARE(grid()->currentIndex().column(), OtazkaColumn);

        m_db->exec("delete from hlavni where id = 2");
        typeKey(Qt::Key_F5);
        QCOMPARE(listedIds(), QList<int>({1, 4}));
        QCOMPARE(list()->FieldByName("id").AsInteger(), 4);

        // A pending row settles first, as at any move.
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(QStringLiteral("!"));
        typeKey(Qt::Key_F5);
        QVERIFY2(m_boxes->shown().isEmpty(), qPrintable(m_boxes->texts().join('|')));
        QCOMPARE(list()->state(), db::Query::State::Browse);
        QCOMPARE(stored(4), QStringLiteral("Přidal kolega!"));
        QCOMPARE(Form1->Obnovit1->text(), QStringLiteral("O&bnovit"));
    }

    // "Opravit" reads the row again first: the editor shows what is stored now, and a row another user
    // deleted is reported and leaves the list.
    void opravitReadsTheRowAgain()
    {
        m_db->exec("update hlavni set OTAZKA = 'Kašle kočka?', NE = 2 where id = 1");
        QVERIFY(inEditor(0, [&] {
            QCOMPARE(Fotazka->DBMemo1->toPlainText(), QStringLiteral("Kašle kočka?"));
            QCOMPARE(Fotazka->Memo2->toPlainText(), QStringLiteral("Jděte k veterináři."));
        }));

        m_db->exec("delete from hlavni where id = 2");
        bool shown = false;
        auto watch = whenShown("TFotazka", [&] {
            shown = true;
            Fotazka->Button2->click();
        });
        goToCell(1, OtazkaColumn);
        Form1->Button2->click();
        QVERIFY(!shown);
        QCOMPARE(m_boxes->texts(), QStringList(EntryChecks::goneText(2)));
        QCOMPARE(listedIds(), QList<int>({1, 3}));
        QCOMPARE(list()->state(), db::Query::State::Browse);
    }

    // After "Delete record?" and OK, an entry others link to asks again, naming them: id and the start
    // of the text, up to 10, and how many more.
    void deletingALinkedEntry_data()
    {
        QTest::addColumn<int>("referrers");
        QTest::addColumn<int>("second");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("two, Cancel") << 2 << int(ui::mrCancel);
        QTest::newRow("two, OK") << 2 << int(ui::mrOk);
        QTest::newRow("twelve, OK") << 12 << int(ui::mrOk);
    }
    void deletingALinkedEntry()
    {
        QFETCH(int, referrers);
        QFETCH(int, second);
        m_db->exec("update hlavni set ANO = NULL, NE = NULL");
        // Entry 3 links to itself: that is no other entry.
        m_db->exec("update hlavni set NEVIM = 3 where id = 3");
        for (int i = 0; i < referrers; ++i) {
            const QString column = i % 3 == 0   ? QStringLiteral("ANO")
                                   : i % 3 == 1 ? QStringLiteral("NE")
                                                : QStringLiteral("NEVIM");
            m_db->exec(QStringLiteral("insert into hlavni (OTAZKA, %1) values ('Odkazuje %2: %3', 3)")
                           .arg(column)
                           .arg(i)
                           .arg(QString(80, QChar(0x17E)))); // "ž" × 80, cut in the box
        }
        m_db->exec(QStringLiteral("insert into hlavni (OTAZKA, ANO) values ('jinam', 2)"));
        destroyWindows();
        createWindows();
        goToCell(2, OtazkaColumn);
        m_boxes->answer({ui::mrOk, second});
        typeKey(Qt::Key_Delete, Qt::ControlModifier);
        const QStringList texts = m_boxes->texts();
        QCOMPARE(texts.size(), referrers ? 2 : 1);
        QCOMPARE(texts[0], QStringLiteral("Delete record?"));
        const bool deleted = !referrers || second == ui::mrOk;
        QCOMPARE(m_db->value("select count(*) from hlavni where id = 3").toInt(), deleted ? 0 : 1);
        if (!referrers)
            return;
        const QString& warning = texts[1];
        QCOMPARE(m_boxes->shown()[1].caption, QStringLiteral("Confirm"));
        QCOMPARE(m_boxes->shown()[1].buttons, QStringList({"OK", "Cancel"}));
        QVERIFY2(warning.startsWith(QStringLiteral("Na položku 3 odkazují jiné položky (%1):").arg(referrers)),
                 qPrintable(warning));
        QVERIFY(warning.contains(QStringLiteral("\n4 – Odkazuje 0: ") + QString(48, QChar(0x17E)) + QChar(0x2026)));
        QCOMPARE(warning.count(QStringLiteral("Odkazuje")), qMin(referrers, 10));
        QCOMPARE(warning.contains(QStringLiteral("\n… a 2 dalších")), referrers == 12);
        QVERIFY(!warning.contains(QStringLiteral("jinam")));
    }

    // A link naming no entry and a flag other than "A", "N" or empty are refused in the cell, naming
    // the value; an empty link (nothing or 0) and an existing entry are taken.
    void gridRefusesUnusableLinksAndFlags_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::newRow("ANO 999") << AnoColumn << "999" << QStringLiteral("Odkaz ANO = 999 nevede na žádnou položku");
        QTest::newRow("NE 999") << NeColumn << "999" << QStringLiteral("Odkaz NE = 999 nevede na žádnou položku");
        QTest::newRow("NEVIM -1") << NevimColumn << "-1" << QStringLiteral("Odkaz NEVIM = -1 nevede");
        QTest::newRow("flag x") << FlagColumn << "x" << QStringLiteral("„x“ není platná hodnota VOLATLEKARE");
        QTest::newRow("flag a") << FlagColumn << "a" << QStringLiteral("„a“ není platná hodnota");
        QTest::newRow("flag AN") << FlagColumn << "AN" << QStringLiteral("„AN“ není platná hodnota");
        QTest::newRow("ANO 0") << AnoColumn << "0" << QString();
        QTest::newRow("ANO empty") << AnoColumn << "" << QString();
        QTest::newRow("NE existing") << NeColumn << "1" << QString();
        QTest::newRow("flag A") << FlagColumn << "A" << QString();
        QTest::newRow("flag empty") << FlagColumn << "" << QString();
    }
    void gridRefusesUnusableLinksAndFlags()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        goToCell(1, column);
        typeKey(Qt::Key_F2);
        grid()->openEditor()->selectAll();
        typeKey(Qt::Key_Delete);
        typeText(typed);
        typeKey(Qt::Key_Return);
        const QString name = grid()->model()->headerData(column, Qt::Horizontal).toString();
        if (!refusal.isEmpty()) {
            QCOMPARE(m_boxes->shown().size(), 1);
            QVERIFY2(m_boxes->shown()[0].text.contains(refusal), qPrintable(m_boxes->shown()[0].text));
            // The text stays in its open cell, and nothing reaches the row or the server.
            QVERIFY(grid()->openEditor());
            QCOMPARE(grid()->openEditor()->text(), typed);
            QVERIFY(!list()->Modified());
            typeKey(Qt::Key_Escape);
            typeKey(Qt::Key_Down);
            QVERIFY(storedValue(name, 2).isNull());
            return;
        }
        QVERIFY2(m_boxes->shown().isEmpty(), qPrintable(m_boxes->texts().join('|')));
        typeKey(Qt::Key_Down);
        QCOMPARE(list()->RecNo(), 2);
        QCOMPARE(storedValue(name, 2).toString(), typed == "0" ? QStringLiteral("0") : typed);
    }
};

PAWDESK_GUI_TEST_MAIN(TestTeamEdits)
#include "tst_teamedits.moc"
