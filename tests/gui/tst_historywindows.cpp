// "Historie" and "Smazané položky" driven as a user drives them, on a versioned table of the real
// server: from the main menu, the editor and the tree window, with keys and clicks, boxes answered by
// BoxScript, and the values checked on the server.
#include "common/TestDb.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "gui/CloseOnExit.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "history/EntryHistory.h"
#include "history/VersionedTable.h"
#include "ui/Button.h"
#include "ui/ConflictWindow.h"
#include "ui/DBMemo.h"
#include "windows/Unit1.h"
#include "windows/historie.h"
#include "windows/otazka.h"
#include "windows/smazane.h"
#include "windows/strom.h"

#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QTreeWidget>

#include <memory>

namespace {

// Opens the history and deleted-entries windows by triggering main-menu actions or clicking
// buttons in the editor and the tree window, then checks what they show and what ends up in the
// table hlavni. The windows are modal, so a test first registers a lambda with whenShown and then
// triggers the command; the lambda runs while that call is still in progress, works the window and
// clicks it closed. init gives a test a new versioned table, an entry m_id with a known past, an
// empty box script and new windows, and cleanup takes them down again. Changes by other users are
// made straight through m_db while a window is open.
template <typename Window> Window* shownWindow()
{
    // Null when no modal window is up or when the active one is of another type, which the lambdas
    // that check the pointer report as a failure. With a history window opened over the tree
    // window, the active modal widget is the inner one, so the type asked for has to match the
    // window on top.
    return qobject_cast<Window*>(QApplication::activeModalWidget());
}

// Reads top-level rows only, in the order shown, so a comparison with a list checks texts, order
// and row count at once.
QStringList column(const QTreeWidget* list, int c)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(c);
    return texts;
}

// Needs an item in every cell of the column, since QTableWidget::item gives null for a cell that
// was not filled. An empty value therefore has to be an item with empty text, as the expected ""
// entries show.
QStringList gridColumn(const QTableWidget* grid, int c)
{
    QStringList texts;
    for (int r = 0; r < grid->rowCount(); ++r)
        texts << grid->item(r, c)->text();
    return texts;
}

} // namespace

class TestHistoryWindows final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Built on *m_db and declared after it, so it is also destroyed first. Destroying it ends the
    // versioning of the table, which unversionedTable uses in the middle of a test.
    std::unique_ptr<VersionedTable> m_versioned;
    // Holds the answers queued for message boxes and records the boxes shown. It is new for each
    // test, so counts such as texts().size() start from zero.
    std::unique_ptr<BoxScript> m_boxes;
    // Id of the entry that init writes. It differs from test to test, so the expected texts are
    // built from it.
    int m_id = 0;

    // The six columns of the current row as the server holds them, in the order the expected lists
    // use: index 1 is the text, 2 the ANO link, 5 the flag. Without such a row value(0) gives an
    // empty list, so a comparison fails instead of reading past the end.
    QVariantList stored(int id)
    {
        return m_db
            ->rows(
                QStringLiteral("select ZVIRE, OTAZKA, ANO, NE, NEVIM, VOLATLEKARE from hlavni where id = %1").arg(id))
            .value(0);
    }
    // Counts the current row together with the superseded ones, so an entry inserted once and
    // updated twice gives 3. A write that should not have happened shows up here even when it
    // leaves the values as they were.
    int versionCount(int id)
    {
        return m_db->value(QStringLiteral("select count(*) from hlavni for system_time all where id = %1").arg(id))
            .toInt();
    }
    // "Historie" in the main menu acts on the current row of the main list, so this comes before
    // the trigger. A failing QVERIFY returns from this helper only: the test is marked failed, but
    // the caller goes on.
    void selectMainRow(qint64 id) { QVERIFY(Form1->FDQuery1->Locate(QStringLiteral("id"), id)); }

private slots:
    // One database object serves the whole run; the table and the windows are made anew for each
    // test.
    void initTestCase() { m_db = std::make_unique<TestDb>(); }

    // Entry m_id has three versions: as first written, its text changed, then its link and flag.
    void init()
    {
        // The root entry comes first, so it has the smallest id; deletedEntries finds it by
        // min(id).
        m_versioned = std::make_unique<VersionedTable>(*m_db, QStringList{QStringLiteral("Kořen")});
        // Arguments after the text are ANO, NE and the flag, so the first version reads pes, the
        // text, 1, null, null, N. The no-break space inside the text has to survive showing,
        // restoring and writing, and the later comparisons include it.
        m_id = m_db->insert(QStringLiteral("Kašle pes?\u00a0Suchý kašel"), 1, {}, QStringLiteral("N"));
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Kašle pes často?' WHERE id = %1").arg(m_id));
        // Two columns in one statement make one version, whose change is listed as "ANO,
        // VOLATLEKARE". The entry now holds 7 and A, with the text of the second version.
        m_db->exec(QStringLiteral("UPDATE hlavni SET ANO = 7, VOLATLEKARE = 'A' WHERE id = %1").arg(m_id));
        m_boxes = std::make_unique<BoxScript>();
        // Comes last, so that the windows load a table that already holds m_id and its versions.
        createWindows();
    }
    void cleanup()
    {
        // The windows go before the table they show and before the script that answers their
        // boxes. In unversionedTable m_versioned is already empty by the end, and resetting it
        // again does nothing.
        destroyWindows();
        m_boxes.reset();
        m_versioned.reset();
    }
    // The arrow calls TestDb's own reset; the object itself stays until the test class is
    // destroyed. The dot in m_versioned.reset() above destroys the object instead.
    void cleanupTestCase() { m_db->reset(); }

    // The versions newest first with their times; the selected one beside the one before, changes marked.
    void versionsAndTheirChanges()
    {
        selectMainRow(m_id);
        // A lambda that does not run cannot fail, so the flag is what proves that the window came
        // up. It is set first, before a check can return from the lambda.
        bool shown = false;
        auto watch = whenShown("TFhistorie", [&] {
            shown = true;
            auto* h = shownWindow<TFhistorie>();
            QVERIFY(h);
            // A failed QVERIFY or QCOMPARE returns from the lambda at once, before the click on
            // Button2 at its end. The guard covers that path, so that the modal window does not
            // stay open and hold up the trigger below.
            CloseOnExit guard(h);
            QCOMPARE(h->windowTitle(), QStringLiteral("Historie položky %1").arg(m_id));
            QTreeWidget* list = h->ListView1;
            // The two newest versions have the same text, because the last update changed only the
            // link and the flag. The texts alone do not tell them apart; the column of changes
            // checked next does.
            QCOMPARE(column(list, TFhistorie::ColText),
                     QStringList({"Kašle pes často?", "Kašle pes často?", "Kašle pes?\u00a0Suchý kašel"}));
            // Each row names the columns in which it differs from the version below it. The oldest
            // has nothing below it and says so instead of listing its columns as changed.
            QCOMPARE(column(list, TFhistorie::ColChanged),
                     QStringList({"ANO, VOLATLEKARE", "OTAZKA", "nejstarší verze"}));
            QCOMPARE(list->topLevelItem(0)->text(TFhistorie::ColReplaced), QStringLiteral("platí"));
            // Each older version was replaced when the next was written.
            for (int i = 1; i < list->topLevelItemCount(); ++i)
                QCOMPARE(list->topLevelItem(i)->text(TFhistorie::ColReplaced),
                         list->topLevelItem(i - 1)->text(TFhistorie::ColWritten));
            // The current version cannot be restored: it is what the entry holds.
            QVERIFY(!h->Button1->isEnabled());

            list->setFocus();
            // One step down from the current version selects the second one: the changed text,
            // still with link 1 and flag N. Its predecessor is the first version, so only OTAZKA
            // is marked and the other five rows show equal values on both sides.
            QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(gridColumn(h->StringGrid1, TFhistorie::GridName),
                     QStringList({"ZVIRE", "OTAZKA – změněno", "ANO", "NE", "NEVIM", "VOLATLEKARE"}));
            QCOMPARE(gridColumn(h->StringGrid1, TFhistorie::GridValue),
                     QStringList({"pes", "Kašle pes často?", "1", "", "", "N"}));
            QCOMPARE(gridColumn(h->StringGrid1, TFhistorie::GridBefore),
                     QStringList({"pes", "Kašle pes?\u00a0Suchý kašel", "1", "", "", "N"}));
            // Row 1 is OTAZKA and row 0 is ZVIRE: the changed row is bold and an unchanged one is
            // not, besides the mark in the name.
            QVERIFY(h->StringGrid1->item(1, TFhistorie::GridValue)->font().bold());
            QVERIFY(!h->StringGrid1->item(0, TFhistorie::GridValue)->font().bold());
            QVERIFY(h->Button1->isEnabled());
            // Runs only when the variable is set, and its value is used as a folder. The picture
            // takes no part in the result of the test.
            if (qEnvironmentVariableIsSet("PAWDESK_TEST_SCREENSHOTS"))
                h->grab().save(qEnvironmentVariable("PAWDESK_TEST_SCREENSHOTS") + QStringLiteral("/historie.png"));
            QTest::mouseClick(h->Button2, Qt::LeftButton);
        });
        Form1->Historie1->trigger();
        QVERIFY(shown);
        // Looking through versions and closing the window asks nothing and reports nothing.
        QCOMPARE(m_boxes->texts(), QStringList());
    }

    // The count of versions in Czech: "1 verze", "2 verze", "5 verzí".
    void versionCountIsCounted_data()
    {
        // The number of updates after the insert; the insert is itself a version, so 4 updates
        // make 5 versions. Rows 4 and 5 stand on the two sides of the point where the Czech plural
        // changes from "verze" to "verzí".
        QTest::addColumn<int>("updates");
        QTest::addColumn<QString>("counted");
        QTest::newRow("1") << 0 << "1 verze";
        QTest::newRow("2") << 1 << "2 verze";
        QTest::newRow("4") << 3 << "4 verze";
        QTest::newRow("5") << 4 << "5 verzí";
    }
    void versionCountIsCounted()
    {
        QFETCH(int, updates);
        QFETCH(QString, counted);
        // Uses an entry of its own, because m_id already has three versions and could not show the
        // count for 1.
        const int id = m_db->insert(QStringLiteral("verze 0"));
        for (int i = 1; i <= updates; ++i)
            m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'verze %1' WHERE id = %2").arg(i).arg(id));
        QCOMPARE(versionCount(id), updates + 1);
        // The windows were created in init, before this entry was inserted, so the main list is
        // reloaded before the row is looked up.
        Form1->Obnovit1->trigger();
        selectMainRow(id);
        QString label;
        auto watch = whenShown("TFhistorie", [&] {
            auto* h = shownWindow<TFhistorie>();
            QVERIFY(h);
            CloseOnExit guard(h);
            // Copied out so that the comparison can run after the window is closed. If the window
            // did not open, label stays empty and the comparison fails, so no separate flag is
            // needed.
            label = h->Label1->text();
            QTest::mouseClick(h->Button2, Qt::LeftButton);
        });
        Form1->Historie1->trigger();
        QCOMPARE(label, QStringLiteral("Položka %1: %2, nejnovější první").arg(id).arg(counted));
    }

    // The oldest version written back as an edit: text, link and flag, as a new version of its own.
    void restoreAVersion()
    {
        selectMainRow(m_id);
        // The first version as init wrote it. Empty links are null and not zero, and the link is
        // compared as text.
        const QVariantList original{QStringLiteral("pes"),
                                    QStringLiteral("Kašle pes?\u00a0Suchý kašel"),
                                    QStringLiteral("1"),
                                    QVariant(),
                                    QVariant(),
                                    QStringLiteral("N")};
        bool shown = false;
        auto watch = whenShown("TFhistorie", [&] {
            shown = true;
            auto* h = shownWindow<TFhistorie>();
            QVERIFY(h);
            CloseOnExit guard(h);
            h->ListView1->setFocus();
            // End goes to the last row, the oldest version. It differs from the current one in
            // three columns, more than the step from the second version, which changed only the
            // text.
            QTest::keyClick(h->ListView1, Qt::Key_End);
            // Queued before the click, because the confirmation comes up and is answered while the
            // click is still being handled.
            m_boxes->answer({ui::mrOk});
            QTest::mouseClick(h->Button1, Qt::LeftButton);
            QCOMPARE(m_boxes->texts().size(), 1);
            // The confirmation compares the chosen version with the current one, not with its
            // neighbour in the list: the text goes back, the link from 7 to 1 and the flag from A
            // to N.
            QVERIFY2(m_boxes->texts().front().contains(QStringLiteral("Změní se: OTAZKA, ANO, VOLATLEKARE")),
                     qPrintable(m_boxes->texts().front()));
            QCOMPARE(stored(m_id), original);
            // The window shows the new version at the top, as the current one.
            QCOMPARE(h->ListView1->topLevelItemCount(), 4);
            QCOMPARE(h->ListView1->topLevelItem(0)->text(TFhistorie::ColReplaced), QStringLiteral("platí"));
            QCOMPARE(h->ListView1->topLevelItem(0)->text(TFhistorie::ColChanged),
                     QStringLiteral("OTAZKA, ANO, VOLATLEKARE"));
            QTest::mouseClick(h->Button2, Qt::LeftButton);
        });
        Form1->Historie1->trigger();
        QVERIFY(shown);
        // Three versions from init and one from the restore. Restoring adds to the history; the
        // versions in between stay.
        QCOMPARE(versionCount(m_id), 4);
        // The main list shows what was restored.
        QCOMPARE(Form1->FDQuery1->FieldByName(QStringLiteral("OTAZKA")).AsString(), original[1].toString());

        // Cancel in the confirmation writes nothing.
        auto again = whenShown("TFhistorie", [&] {
            auto* h = shownWindow<TFhistorie>();
            CloseOnExit guard(h);
            h->ListView1->setFocus();
            // The list now starts with the restored version, so one step down selects the one with
            // link 7 and flag A. It differs from the current one, so accepting the question would
            // have made a fifth version.
            QTest::keyClick(h->ListView1, Qt::Key_Down);
            m_boxes->answer({ui::mrCancel});
            QTest::mouseClick(h->Button1, Qt::LeftButton);
            QTest::mouseClick(h->Button2, Qt::LeftButton);
        });
        Form1->Historie1->trigger();
        QCOMPARE(versionCount(m_id), 4);
        QCOMPARE(stored(m_id), original);
    }

    // Another user changes another column while the history is open: only the restored version's
    // changed columns are written, so that change stays.
    void restoreWritesOnlyTheChangedColumns()
    {
        selectMainRow(m_id);
        auto watch = whenShown("TFhistorie", [&] {
            auto* h = shownWindow<TFhistorie>();
            CloseOnExit guard(h);
            // Done after the window has read the entry and before the restore. The two columns
            // changed here are ones in which the chosen version does not differ from what the
            // window read, so the changes do not clash.
            m_db->exec(QStringLiteral("UPDATE hlavni SET ZVIRE = 'kočka', NEVIM = 3 WHERE id = %1").arg(m_id));
            h->ListView1->setFocus();
            QTest::keyClick(h->ListView1, Qt::Key_Down);
            QTest::mouseClick(h->Button1, Qt::LeftButton);
            QTest::mouseClick(h->Button2, Qt::LeftButton);
        });
        Form1->Historie1->trigger();
        // The restore brings back link 1 and flag N, while kočka and 3 stay from the other user.
        // Writing the whole old row would have put back pes and null. The parentheses around the
        // list keep the commas in its braces from splitting the macro's arguments.
        QCOMPARE(stored(m_id),
                 (QVariantList{QStringLiteral("kočka"), QStringLiteral("Kašle pes často?"), QStringLiteral("1"),
                               QVariant(), QStringLiteral("3"), QStringLiteral("N")}));
    }

    // The window was read before another user changed the entry: restoring a version over that change
    // shows the conflict window, never writes silently, and its three choices act as in the editor.
    void staleWindowShowsTheConflict_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QVariantList>("expected");
        const QString theirs = QStringLiteral("Kašle kočka?\u00a0Ne.");
        // Overwriting writes the old version in full, so the other user's text is replaced by the
        // first one and the row equals the first version.
        QTest::newRow("Přepsat") << ui::ConflictWindow::Overwrite
                                 << QVariantList{QStringLiteral("pes"),
                                                 QStringLiteral("Kašle pes?\u00a0Suchý kašel"),
                                                 QStringLiteral("1"),
                                                 QVariant(),
                                                 QVariant(),
                                                 QStringLiteral("N")};
        // Taking theirs settles only the column in conflict: the text stays the other user's,
        // while link 1 and flag N, which nobody else touched, are still written from the old
        // version.
        QTest::newRow("Převzít") << ui::ConflictWindow::TakeTheirs
                                 << QVariantList{
                                        QStringLiteral("pes"), theirs, QStringLiteral("1"), QVariant(), QVariant(),
                                        QStringLiteral("N")};
        // Cancelling drops the whole restore and not just the text: link 7 and flag A stay as init
        // left them.
        QTest::newRow("Zrušit") << ui::ConflictWindow::Keep
                                << QVariantList{
                                       QStringLiteral("pes"), theirs, QStringLiteral("7"), QVariant(), QVariant(),
                                       QStringLiteral("A")};
    }
    void staleWindowShowsTheConflict()
    {
        QFETCH(int, choice);
        QFETCH(QVariantList, expected);
        selectMainRow(m_id);
        auto watch = whenShown("TFhistorie", [&] {
            auto* h = shownWindow<TFhistorie>();
            CloseOnExit guard(h);
            // Changes the same column that the restore will write. The window still holds "Kašle
            // pes často?" as the text it read, and that difference from the stored text is what
            // brings up the conflict.
            m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Kašle kočka?\u00a0Ne.' WHERE id = %1").arg(m_id));
            h->ListView1->setFocus();
            QTest::keyClick(h->ListView1, Qt::Key_End);
            // Two answers in the order of the boxes: the confirmation of the restore, then the
            // choice in the conflict window.
            m_boxes->answer({ui::mrOk, choice});
            QTest::mouseClick(h->Button1, Qt::LeftButton);
            // Checked before at(1) is used, which needs two records. Index 0 is the confirmation
            // and index 1 the conflict.
            QVERIFY(m_boxes->shown().size() >= 2);
            const ui::MessageRecord& conflict = m_boxes->shown().at(1);
            QCOMPARE(conflict.caption, QStringLiteral("Změna jiného uživatele"));
            // The conflict text shows the no-break space as the visible sign U+237D, so the
            // expected string differs there from the stored text, which has U+00A0.
            QVERIFY2(conflict.text.contains(QStringLiteral("načteno: „Kašle pes často?“")) &&
                         conflict.text.contains(QStringLiteral("jiný uživatel: „Kašle kočka?\u237DNe.“")),
                     qPrintable(conflict.text));
            // The window shows the entry as it is stored now, with the other user's version on top.
            QCOMPARE(h->ListView1->topLevelItem(0)->text(TFhistorie::ColText), expected.value(1).toString());
            QTest::mouseClick(h->Button2, Qt::LeftButton);
        });
        Form1->Historie1->trigger();
        QCOMPARE(stored(m_id), expected);
    }

    // A version holding a character outside the code page, which another program wrote, is refused
    // as typed text would be, and nothing is written.
    void versionOutsideTheCodePage()
    {
        // Written straight to the server, past the program's own check of typed text. The second
        // update makes a plain text current, so the version with the emoji is an older one that
        // can be chosen, and the entry has five versions.
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Štěká pes 🐕' WHERE id = %1").arg(m_id));
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Štěká pes' WHERE id = %1").arg(m_id));
        selectMainRow(m_id);
        auto watch = whenShown("TFhistorie", [&] {
            auto* h = shownWindow<TFhistorie>();
            CloseOnExit guard(h);
            h->ListView1->setFocus();
            QTest::keyClick(h->ListView1, Qt::Key_Down);
            QCOMPARE(h->ListView1->currentItem()->text(TFhistorie::ColText), QStringLiteral("Štěká pes 🐕"));
            QTest::mouseClick(h->Button1, Qt::LeftButton);
            // The first box is the confirmation, the second the refusal, which has to name the
            // character that cannot be stored.
            QCOMPARE(m_boxes->texts().size(), 2);
            QVERIFY2(m_boxes->texts().at(1).contains(QStringLiteral("🐕")), qPrintable(m_boxes->texts().at(1)));
            QTest::mouseClick(h->Button2, Qt::LeftButton);
        });
        Form1->Historie1->trigger();
        QCOMPARE(stored(m_id).value(1).toString(), QStringLiteral("Štěká pes"));
        // Still the five versions from before the click: the refused restore left no trace in the
        // history either.
        QCOMPARE(versionCount(m_id), 5);
    }

    // From the editor the chosen version goes into the edited row; "Uložit" writes it.
    void fromTheEditor()
    {
        selectMainRow(m_id);
        // The editor is opened on a row number, so the position is read after the entry has been
        // located.
        const int row = Form1->FDQuery1->RecNo();
        QVERIFY(inEditor(row, [&] {
            auto watch = whenShown("TFhistorie", [&] {
                auto* h = shownWindow<TFhistorie>();
                CloseOnExit guard(h);
                h->ListView1->setFocus();
                QTest::keyClick(h->ListView1, Qt::Key_End);
                QTest::mouseClick(h->Button1, Qt::LeftButton);
                // Taking a version closes the history window by itself here, unlike from the main
                // menu, where it stays open and shows the new version.
                QVERIFY(!h->isVisible());
            });
            QTest::mouseClick(Fotazka->Button6, Qt::LeftButton);
            QCOMPARE(Form1->FDQuery1->FieldByName(QStringLiteral("OTAZKA")).AsString(),
                     QStringLiteral("Kašle pes?\u00a0Suchý kašel"));
            QVERIFY(Fotazka->DBMemo1->toPlainText().startsWith(QStringLiteral("Kašle pes?")));
            // Nothing is written before "Uložit".
            QCOMPARE(versionCount(m_id), 3);
            // The only write in this test. It turns the three versions checked above into the four
            // checked below.
            QTest::mouseClick(Fotazka->Button1, Qt::LeftButton);
        }));
        QCOMPARE(stored(m_id), (QVariantList{QStringLiteral("pes"), QStringLiteral("Kašle pes?\u00a0Suchý kašel"),
                                             QStringLiteral("1"), QVariant(), QVariant(), QStringLiteral("N")}));
        QCOMPARE(versionCount(m_id), 4);
    }

    // Here the history opens over another modal window, so its watcher is registered inside the
    // lambda of the tree window. The flag is set in the inner one and so proves that both windows
    // came up. Three versions match what init wrote for m_id, the entry whose tree is shown.
    void fromTheTreeWindow()
    {
        selectMainRow(m_id);
        bool shown = false;
        auto tree = whenShown("TFstrom", [&] {
            auto* strom = shownWindow<TFstrom>();
            CloseOnExit guard(strom);
            strom->TreeView1->setCurrentItem(strom->TreeView1->topLevelItem(0));
            auto history = whenShown("TFhistorie", [&] {
                shown = true;
                auto* h = shownWindow<TFhistorie>();
                CloseOnExit inner(h);
                QCOMPARE(h->ListView1->topLevelItemCount(), 3);
                QTest::mouseClick(h->Button2, Qt::LeftButton);
            });
            QTest::mouseClick(strom->Button12, Qt::LeftButton);
            QTest::mouseClick(strom->Button3, Qt::LeftButton);
        });
        Form1->Stromodaktulnpoloky1->trigger();
        QVERIFY(shown);
    }

    // A deleted entry goes back under its id, and its link works again; one whose id another entry
    // took goes back under a new id after a question.
    void deletedEntries()
    {
        const int root = m_db->value(QStringLiteral("select min(id) from hlavni")).toInt();
        // Gives the root a link to m_id that is left without a target when the entry is deleted.
        // The last check of this test joins over it.
        m_db->exec(QStringLiteral("UPDATE hlavni SET ANO = %1 WHERE id = %2").arg(m_id).arg(root));
        const int other = m_db->insert(QStringLiteral("Zvrací kočka? 😿"), {}, 4, QStringLiteral("A"));
        // This one is deleted first and m_id second, and the list is expected the other way round:
        // the latest deletion on top.
        m_db->exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(other));
        m_db->exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(m_id));

        bool shown = false;
        auto watch = whenShown("TFsmazane", [&] {
            shown = true;
            auto* s = shownWindow<TFsmazane>();
            QVERIFY(s);
            CloseOnExit guard(s);
            QCOMPARE(column(s->ListView1, TFsmazane::ColId),
                     QStringList({QString::number(m_id), QString::number(other)}));
            QCOMPARE(column(s->ListView1, TFsmazane::ColText), QStringList({"Kašle pes často?", "Zvrací kočka? 😿"}));
            QVERIFY(!s->ListView1->topLevelItem(0)->text(TFsmazane::ColDeleted).isEmpty());

            // The first goes back under its id, at Enter.
            s->ListView1->setFocus();
            // No row is chosen beforehand, so Enter acts on the one selected when the window
            // opens, the first. The id is free, so the entry goes back without a box.
            QTest::keyClick(s->ListView1, Qt::Key_Return);
            QCOMPARE(m_boxes->texts(), QStringList());
            QCOMPARE(stored(m_id).value(1).toString(), QStringLiteral("Kašle pes často?"));
            QCOMPARE(column(s->ListView1, TFsmazane::ColId), QStringList({QString::number(other)}));

            // Another user takes the second one's id meanwhile: asked, it goes back under a new id.
            m_db->exec(QStringLiteral("INSERT INTO hlavni (id, OTAZKA) VALUES (%1, 'cizí')").arg(other));
            // One answer for the question about the new id and one for the message that then tells
            // which id it is.
            m_boxes->answer({ui::mrOk, ui::mrOk});
            QTest::mouseClick(s->Button1, Qt::LeftButton);
            QCOMPARE(m_boxes->texts().size(), 2);
            QVERIFY(m_boxes->texts().at(0).startsWith(QStringLiteral("Id %1 má nyní jiná položka.").arg(other)));
            // The restored row has the highest id in the table, above the one that was taken. Both
            // are checked: the old entry under newId and the other client's row untouched under
            // its own id.
            const int newId = m_db->value(QStringLiteral("select max(id) from hlavni")).toInt();
            QVERIFY(newId > other);
            QCOMPARE(m_boxes->texts().at(1), QStringLiteral("Položka je obnovena pod id %1.").arg(newId));
            QCOMPARE(stored(newId), (QVariantList{QStringLiteral("pes"), QStringLiteral("Zvrací kočka? 😿"), QVariant(),
                                                  QStringLiteral("4"), QVariant(), QStringLiteral("A")}));
            QCOMPARE(stored(other).value(1).toString(), QStringLiteral("cizí"));
            QCOMPARE(s->ListView1->topLevelItemCount(), 0);
            // With the list empty there is nothing left to restore, so the button goes off.
            QVERIFY(!s->Button1->isEnabled());
            QTest::mouseClick(s->Button2, Qt::LeftButton);
        });
        Form1->Smazanpoloky1->trigger();
        QVERIFY(shown);
        // The main list shows the entries back, the last one restored current.
        QCOMPARE(Form1->FDQuery1->FieldByName(QStringLiteral("OTAZKA")).AsString(), QStringLiteral("Zvrací kočka? 😿"));
        QVERIFY(Form1->FDQuery1->Locate(QStringLiteral("id"), m_id));
        // The root's link leads to the restored entry again: the tree shows it.
        QCOMPARE(m_db->value(QStringLiteral("select h.OTAZKA from hlavni r join hlavni h on h.id = r.ANO "
                                            "where r.id = %1")
                                 .arg(root))
                     .toString(),
                 QStringLiteral("Kašle pes často?"));
    }

    // Entry m_id deleted, and another client inserts a new entry under its id: "Historie" of the id shows
    // the new entry's versions alone; "Smazané položky" lists the deleted one and, asked, puts it back
    // under a new id.
    void deletedWhileIdReused()
    {
        m_db->exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(m_id));
        m_db->exec(QStringLiteral("INSERT INTO hlavni (id, OTAZKA) VALUES (%1, 'cizí')").arg(m_id));
        // The main list was loaded with the old entry under this id, so it is read again before
        // the row is selected.
        Form1->FDQuery1->Refresh();
        selectMainRow(m_id);
        bool shown = false;
        auto history = whenShown("TFhistorie", [&] {
            shown = true;
            auto* h = shownWindow<TFhistorie>();
            CloseOnExit guard(h);
            // The server keeps the versions of both entries under one id. The history has to stop
            // at the deletion, so the deleted entry's three versions are left out and the insert
            // counts as the oldest version.
            QCOMPARE(column(h->ListView1, TFhistorie::ColText), QStringList({"cizí"}));
            QCOMPARE(column(h->ListView1, TFhistorie::ColChanged), QStringList({"nejstarší verze"}));
            QCOMPARE(h->ListView1->topLevelItem(0)->text(TFhistorie::ColReplaced), QStringLiteral("platí"));
            QTest::mouseClick(h->Button2, Qt::LeftButton);
        });
        Form1->Historie1->trigger();
        QVERIFY(shown);

        auto deleted = whenShown("TFsmazane", [&] {
            auto* s = shownWindow<TFsmazane>();
            CloseOnExit guard(s);
            QCOMPARE(column(s->ListView1, TFsmazane::ColId), QStringList({QString::number(m_id)}));
            QCOMPARE(column(s->ListView1, TFsmazane::ColText), QStringList({"Kašle pes často?"}));
            m_boxes->answer({ui::mrOk, ui::mrOk});
            QTest::mouseClick(s->Button1, Qt::LeftButton);
            QCOMPARE(m_boxes->texts().size(), 2);
            QVERIFY(m_boxes->texts().at(0).startsWith(QStringLiteral("Id %1 má nyní jiná položka.").arg(m_id)));
            const int newId = m_db->value(QStringLiteral("select max(id) from hlavni")).toInt();
            QVERIFY(newId > m_id);
            QCOMPARE(m_boxes->texts().at(1), QStringLiteral("Položka je obnovena pod id %1.").arg(newId));
            QCOMPARE(stored(newId), (QVariantList{QStringLiteral("pes"), QStringLiteral("Kašle pes často?"),
                                                  QStringLiteral("7"), QVariant(), QVariant(), QStringLiteral("A")}));
            QCOMPARE(stored(m_id).value(1).toString(), QStringLiteral("cizí"));
            QCOMPARE(s->ListView1->topLevelItemCount(), 0);
            QTest::mouseClick(s->Button2, Qt::LeftButton);
        });
        Form1->Smazanpoloky1->trigger();
        // Without a flag of its own for the second window, this also proves that its lambda ran:
        // the two boxes are the question and the message with the new id.
        QCOMPARE(m_boxes->texts().size(), 2);
    }

    // Another user restores the entry while the list shows it: "Obnovit" says under which id it is
    // back, writes nothing and drops it from the list.
    void restoredByAnotherUserFirst_data()
    {
        QTest::addColumn<bool>("underOldId");
        QTest::newRow("under its old id") << true;
        QTest::newRow("under a new id, its own taken") << false;
    }
    void restoredByAnotherUserFirst()
    {
        QFETCH(bool, underOldId);
        m_db->exec(QStringLiteral("DELETE FROM hlavni WHERE id = %1").arg(m_id));
        bool shown = false;
        auto watch = whenShown("TFsmazane", [&] {
            shown = true;
            auto* s = shownWindow<TFsmazane>();
            CloseOnExit guard(s);
            QCOMPARE(column(s->ListView1, TFsmazane::ColId), QStringList({QString::number(m_id)}));
            // Only in the second case: the id has to be taken before the other user's restore, so
            // that the entry gets a new one.
            if (!underOldId)
                m_db->exec(QStringLiteral("INSERT INTO hlavni (id, OTAZKA) VALUES (%1, 'cizí')").arg(m_id));
            // A second connection acts as the other user. It restores the entry after the window
            // has read its list, so the window still offers an entry that is already back.
            db::Connection other;
            other.setSettings(TestDb::settings());
            other.setConnected(true);
            history::EntryHistory theirs(other);
            const qint64 back = theirs.restoreDeleted(theirs.deleted().at(0), underOldId);
            // Checks the setup itself: the entry is back under m_id exactly in the case that asked
            // for it.
            QCOMPARE(back == m_id, underOldId);

            s->ListView1->setFocus();
            QTest::keyClick(s->ListView1, Qt::Key_Return);
            QCOMPARE(m_boxes->texts(),
                     QStringList({QStringLiteral("Smazaná položka %1 už je obnovena, pod id %2. Znovu se neobnoví.")
                                      .arg(m_id)
                                      .arg(back)}));
            QCOMPARE(s->ListView1->topLevelItemCount(), 0);
            QVERIFY(!s->Button1->isEnabled());
            // An entry that somebody else brought back is not counted among those this window
            // restored.
            QVERIFY(s->restoredIds().empty());
            QTest::mouseClick(s->Button2, Qt::LeftButton);
        });
        Form1->Smazanpoloky1->trigger();
        QVERIFY(shown);
        // Counted by text and not by id, so that a second copy under another id would be found as
        // well.
        QCOMPARE(m_db->value(QStringLiteral("select count(*) from hlavni where OTAZKA = 'Kašle pes často?'")).toInt(),
                 1);
    }

    // A table versioned by hand with named period columns: the main list and the editor show and write
    // the entry's own columns, and the history reads the period by its names.
    void namedPeriodColumns()
    {
        destroyWindows();
        // The old object has to be gone before the new one is made. Assigning make_unique alone
        // would build the new table first and destroy the old object after it, ending the
        // versioning that was just set up.
        m_versioned.reset();
        m_versioned = std::make_unique<VersionedTable>(*m_db, QStringList{QStringLiteral("Kořen")},
                                                       VersionedTable::Period::Named);
        m_id = m_db->insert(QStringLiteral("Kašle pes?"), 1, {}, QStringLiteral("N"));
        m_db->exec(QStringLiteral("UPDATE hlavni SET OTAZKA = 'Kašle pes často?' WHERE id = %1").arg(m_id));
        createWindows();
        // The id and the six columns that stored reads. Named period columns would raise the
        // number if the main list took them in.
        QCOMPARE(Form1->FDQuery1->FieldCount(), 7);
        selectMainRow(m_id);
        QVERIFY(inEditor(Form1->FDQuery1->RecNo(), [&] {
            auto watch = whenShown("TFhistorie", [&] {
                auto* h = shownWindow<TFhistorie>();
                CloseOnExit guard(h);
                QCOMPARE(column(h->ListView1, TFhistorie::ColText), QStringList({"Kašle pes často?", "Kašle pes?"}));
                h->ListView1->setFocus();
                QTest::keyClick(h->ListView1, Qt::Key_End);
                QTest::mouseClick(h->Button1, Qt::LeftButton);
            });
            QTest::mouseClick(Fotazka->Button6, Qt::LeftButton);
            QTest::mouseClick(Fotazka->Button1, Qt::LeftButton);
        }));
        QCOMPARE(m_boxes->texts(), QStringList());
        QCOMPARE(stored(m_id), (QVariantList{QStringLiteral("pes"), QStringLiteral("Kašle pes?"), QStringLiteral("1"),
                                             QVariant(), QVariant(), QStringLiteral("N")}));
        // Insert, update and the restore saved from the editor make three versions; the version
        // taken into the edited row is not written before the save.
        QCOMPARE(versionCount(m_id), 3);
    }

    // Without versioning the commands say so and name the administrator's command; nothing fails.
    void unversionedTable()
    {
        m_versioned.reset();
        selectMainRow(m_id);
        // These two stay in force to the end of the test, so they also catch a history window
        // opened from the editor below.
        auto never = whenShown("TFhistorie", [] { QFAIL("the history window opened"); });
        auto neverDeleted = whenShown("TFsmazane", [] { QFAIL("the deleted entries opened"); });
        Form1->Historie1->trigger();
        Form1->Smazanpoloky1->trigger();
        // One message for each of the two commands, both with the same reason and the same hint.
        QCOMPARE(m_boxes->texts().size(), 2);
        for (const QString& text : m_boxes->texts())
            QVERIFY2(text.contains(QStringLiteral("nevede")) &&
                         text.contains(QStringLiteral("pawdesk --enable-history")),
                     qPrintable(text));
        QCOMPARE(m_boxes->shown().front().caption, QStringLiteral("Information"));
        // The editor's command too; on a new entry it says there is no history yet.
        QVERIFY(inEditor(-1, [&] {
            // -1 opens the editor on a new entry. The two earlier messages are dropped first, so
            // that the comparison sees only what Button6 brings up.
            m_boxes->clear();
            QTest::mouseClick(Fotazka->Button6, Qt::LeftButton);
            QCOMPARE(m_boxes->texts(), QStringList({"Nová položka ještě nemá historii."}));
        }));
    }
};

PAWDESK_GUI_TEST_MAIN(TestHistoryWindows)
#include "tst_historywindows.moc"
