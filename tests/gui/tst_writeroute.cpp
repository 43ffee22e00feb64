// Every window that writes an entry, against a colleague who changes or deletes that entry at the moment
// that matters: after the user saw it, before the save or the delete reaches the server. Each window
// meets the same conflict window, the same question for an entry deleted meanwhile, and the same
// question before deleting an entry changed since it was read; the server holds what the user chose.
#include "common/TestDb.h"
#include "db/Query.h"
#include "gui/CloseOnExit.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/Button.h"
#include "ui/ConflictWindow.h"
#include "ui/DBGrid.h"
#include "ui/DBMemo.h"
#include "ui/LockWaitWindow.h"
#include "ui/ShownText.h"
#include "windows/EntryPanel.h"
#include "windows/Unit1.h"
#include "windows/novapolozka.h"
#include "windows/odkaz.h"
#include "windows/otazka.h"
#include "windows/strom.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

constexpr int OtazkaColumn = 2;
const QString Theirs = QStringLiteral("Kašle kočka?\u00a0😺");

enum class Window { Grid, Editor, Panel, ChangeLink, ClearLink, GridDelete, TreeDelete };
enum class Colleague { Changes, Deletes };

bool deletes(Window w)
{
    return w == Window::GridDelete || w == Window::TreeDelete;
}
bool writesLink(Window w)
{
    return w == Window::ChangeLink || w == Window::ClearLink;
}

// Selects the "Ano" link of the top entry, opened.
void selectAnoOfTop(QTreeWidget* tv)
{
    tv->setCurrentItem(tv->topLevelItem(0));
    QTest::keyClick(tv, Qt::Key_Right);
    tv->setCurrentItem(tv->topLevelItem(0)->child(0));
}

// The id the top entry's "Ano" shows, none when the entry is gone.
QString shownAno(QTreeWidget* tv)
{
    QTreeWidgetItem* top = tv->topLevelItem(0);
    return top && top->childCount() > 0 ? top->child(0)->text(TFstrom::ColId) : QString();
}

} // namespace

Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(Colleague)

class TestWriteRoute final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db; // the colleague
    std::unique_ptr<BoxScript> m_boxes;

    db::Query* list() { return Form1->FDQuery1; }

    QVariantList stored(int id)
    {
        return m_db->rows(QStringLiteral("select OTAZKA, ANO from hlavni where id = %1").arg(id)).value(0);
    }
    int count() { return m_db->value(QStringLiteral("select count(*) from hlavni")).toInt(); }

    void colleague(Window window, Colleague action)
    {
        if (action == Colleague::Deletes)
            m_db->exec(QStringLiteral("delete from hlavni where id = 1"));
        else if (writesLink(window))
            m_db->exec(QStringLiteral("update hlavni set ANO = 4 where id = 1"));
        else
            m_db->exec(QStringLiteral("update hlavni set OTAZKA = %1 where id = 1").arg(TestDb::quote(Theirs)));
    }

    // The user's part in each window: the change, the colleague's act, the save or delete.
    void drive(Window window, Colleague action)
    {
        const auto act = [&] { colleague(window, action); };
        QApplication::setActiveWindow(Form1);
        switch (window) {
        case Window::Grid: {
            ui::DBGrid* grid = Form1->DBGrid1;
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, OtazkaColumn));
            typeKey(Qt::Key_F2);
            typeKey(Qt::Key_End);
            typeText(QStringLiteral(" Ano."));
            act();
            typeKey(Qt::Key_Down);
            break;
        }
        case Window::Editor:
            QVERIFY(inEditor(0, [&] {
                Fotazka->DBMemo1->setFocus();
                Fotazka->DBMemo1->moveCursor(QTextCursor::End);
                typeText(QStringLiteral(" Ano."));
                act();
                QTest::mouseClick(Fotazka->Button1, Qt::LeftButton);
            }));
            break;
        case Window::Panel:
            QVERIFY(inTree(1, [&](TFstrom* strom) {
                strom->TreeView1->setCurrentItem(strom->TreeView1->topLevelItem(0));
                QTest::keyClick(strom->TreeView1, Qt::Key_F2);
                QVERIFY(strom->Panel1->isVisible());
                strom->Memo1->setFocus();
                strom->Memo1->moveCursor(QTextCursor::End);
                typeText(QStringLiteral(" Ano."));
                act();
                QTest::mouseClick(strom->Button10, Qt::LeftButton);
                m_panelOpen = strom->Panel1->isVisible();
                m_panelText = ui::shownText(strom->Memo1);
            }));
            break;
        case Window::ChangeLink:
            QVERIFY(inTree(1, [&](TFstrom* strom) {
                QTreeWidget* tv = strom->TreeView1;
                selectAnoOfTop(tv);
                act();
                auto watch = whenShown("TFodkaz", [&] {
                    auto* d = qobject_cast<TFodkaz*>(QApplication::activeModalWidget());
                    CloseOnExit guard(d);
                    d->Edit1->setFocus();
                    d->Edit1->selectAll();
                    typeText(QStringLiteral("3"));
                    QTest::mouseClick(d->Button1, Qt::LeftButton);
                });
                QTest::keyClick(tv, Qt::Key_L, Qt::ControlModifier);
                m_treeAno = shownAno(tv);
            }));
            break;
        case Window::ClearLink:
            QVERIFY(inTree(1, [&](TFstrom* strom) {
                QTreeWidget* tv = strom->TreeView1;
                selectAnoOfTop(tv);
                act();
                QTest::keyClick(tv, Qt::Key_Delete);
                m_treeAno = shownAno(tv);
            }));
            break;
        case Window::GridDelete: {
            ui::DBGrid* grid = Form1->DBGrid1;
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, OtazkaColumn));
            m_boxes->setOnShown([&](const ui::MessageRecord& box) {
                if (box.text == QStringLiteral("Delete record?"))
                    act();
            });
            typeKey(Qt::Key_Delete, Qt::ControlModifier);
            break;
        }
        case Window::TreeDelete:
            QVERIFY(inTree(1, [&](TFstrom* strom) {
                strom->TreeView1->setCurrentItem(strom->TreeView1->topLevelItem(0));
                m_boxes->setOnShown([&](const ui::MessageRecord& box) {
                    if (box.text.startsWith(QStringLiteral("Smazat položku 1")))
                        act();
                });
                QTest::keyClick(strom->TreeView1, Qt::Key_Delete, Qt::ControlModifier);
            }));
            break;
        }
        m_boxes->setOnShown({});
    }

    bool m_panelOpen = false;
    QString m_panelText;
    QString m_treeAno;

private slots:
    void initTestCase() { m_db = std::make_unique<TestDb>(); }

    void init()
    {
        m_db->reset();
        m_db->insert(QStringLiteral("Kašle pes?"), 2, 3, QStringLiteral("N")); // 1
        m_db->insert(QStringLiteral("Jděte k veterináři."));                   // 2
        m_db->insert(QStringLiteral("Sledujte stav."));                        // 3
        m_db->insert(QStringLiteral("Podávejte vodu."));                       // 4
        m_boxes = std::make_unique<BoxScript>();
        createWindows();
        m_panelOpen = false;
        m_panelText.clear();
        m_treeAno.clear();
    }

    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
    }

    void colleagueMeanwhile_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<Colleague>("action");
        QTest::addColumn<int>("choice");
        const std::pair<Window, const char*> windows[] = {
            {Window::Grid, "grid"},
            {Window::Editor, "editor"},
            {Window::Panel, "Upravit panel"},
            {Window::ChangeLink, "Změnit odkaz"},
            {Window::ClearLink, "Zrušit odkaz"},
            {Window::GridDelete, "grid Ctrl+Delete"},
            {Window::TreeDelete, "tree Smazat"},
        };
        using W = ui::ConflictWindow;
        for (const auto& [w, name] : windows) {
            if (deletes(w)) {
                QTest::addRow("%s, changed, Smazat", name) << w << Colleague::Changes << W::DeleteAnyway;
                QTest::addRow("%s, changed, Zrušit", name) << w << Colleague::Changes << W::Keep;
                QTest::addRow("%s, deleted", name) << w << Colleague::Deletes << int(ui::mrOk);
            } else {
                QTest::addRow("%s, changed, Přepsat", name) << w << Colleague::Changes << W::Overwrite;
                QTest::addRow("%s, changed, Zrušit", name) << w << Colleague::Changes << W::Keep;
                QTest::addRow("%s, changed, Převzít", name) << w << Colleague::Changes << W::TakeTheirs;
                if (writesLink(w)) {
                    QTest::addRow("%s, deleted", name) << w << Colleague::Deletes << int(ui::mrOk);
                    continue;
                }
                QTest::addRow("%s, deleted, Uložit jako novou", name) << w << Colleague::Deletes << W::SaveAsNew;
                QTest::addRow("%s, deleted, Zahodit", name) << w << Colleague::Deletes << W::Discard;
            }
        }
    }
    void colleagueMeanwhile()
    {
        QFETCH(Window, window);
        QFETCH(Colleague, action);
        QFETCH(int, choice);
        using W = ui::ConflictWindow;
        // A delete is confirmed first ("Delete record?", "Smazat položku …?").
        m_boxes->answer(deletes(window) ? QList<int>{ui::mrOk, choice} : QList<int>{choice});
        drive(window, action);
        if (QTest::currentTestFailed())
            return;

        const QList<ui::MessageRecord> boxes = m_boxes->shown();
        const auto shownBox = [&](const QString& text) {
            for (const ui::MessageRecord& b : boxes)
                if (b.text.contains(text))
                    return b;
            return ui::MessageRecord{};
        };
        // No error box: every case is one the windows know.
        for (const ui::MessageRecord& b : boxes)
            QVERIFY2(b.icon != ui::MsgIcon::Stop, qPrintable(b.text));

        const QString mineText = QStringLiteral("Kašle pes? Ano.");
        if (action == Colleague::Changes && !deletes(window)) {
            const ui::MessageRecord box = shownBox(QStringLiteral("Položku 1 mezitím změnil jiný uživatel"));
            QCOMPARE(box.caption, QStringLiteral("Změna jiného uživatele"));
            QCOMPARE(box.buttons, QStringList({"Přepsat", "Převzít", "Zrušit"}));
            if (writesLink(window)) {
                // The value the tree showed is the value read: 2, not the colleague's 4.
                QVERIFY2(box.text.contains(QStringLiteral("načteno: „2“")) &&
                             box.text.contains(QStringLiteral("jiný uživatel: „4“")),
                         qPrintable(box.text));
                // A link cleared takes the table's form of an empty link: null here.
                const QVariant mine = window == Window::ChangeLink ? QVariant(QStringLiteral("3")) : QVariant();
                QCOMPARE(stored(1).value(1), choice == W::Overwrite ? mine : QVariant(QStringLiteral("4")));
                // Whatever the choice, the tree shows what is stored.
                QCOMPARE(m_treeAno, choice == W::Overwrite ? (window == Window::ChangeLink ? "3" : "") : "4");
            } else {
                QCOMPARE(stored(1).value(0).toString(), choice == W::Overwrite ? mineText : Theirs);
            }
            if (window == Window::Panel) {
                // Written, the panel closes; kept, it stays open with the user's text.
                QCOMPARE(m_panelOpen, choice != W::Overwrite);
                if (choice != W::Overwrite)
                    QCOMPARE(m_panelText, choice == W::Keep ? mineText : Theirs);
            }
        } else if (action == Colleague::Changes) {
            const ui::MessageRecord box = shownBox(QStringLiteral("Položku 1 mezitím změnil jiný uživatel"));
            QCOMPARE(box.buttons, QStringList({"Smazat", "Zrušit"}));
            // The window marks the no-break space; the details keep the value exact.
            const QString shownTheirs = QString(Theirs).replace(QChar(0x00A0), QChar(0x237D));
            QVERIFY2(box.text.contains(QStringLiteral("OTAZKA")) && box.text.contains(shownTheirs) &&
                         box.details.contains(Theirs),
                     qPrintable(box.text));
            QCOMPARE(count(), choice == W::DeleteAnyway ? 3 : 4);
            if (choice == W::Keep)
                QCOMPARE(stored(1).value(0).toString(), Theirs);
        } else if (deletes(window)) {
            const ui::MessageRecord box = shownBox(QStringLiteral("Položku 1 už mezitím smazal jiný uživatel."));
            QCOMPARE(box.buttons, QStringList({"OK"}));
            QCOMPARE(count(), 3);
        } else if (writesLink(window)) {
            // A link command has nothing typed to keep: it says that the entry is gone, and the tree drops it.
            const ui::MessageRecord box = shownBox(QStringLiteral("Položku 1 mezitím smazal jiný uživatel."));
            QCOMPARE(box.buttons, QStringList({"OK"}));
            QCOMPARE(count(), 3);
            QCOMPARE(m_treeAno, QString());
        } else {
            const ui::MessageRecord box = shownBox(QStringLiteral("Položku 1 mezitím smazal jiný uživatel."));
            QCOMPARE(box.buttons, QStringList({"Uložit jako novou", "Zahodit", "Zrušit"}));
            if (choice == W::SaveAsNew) {
                QCOMPARE(count(), 4);
                QCOMPARE(stored(5).value(0).toString(), mineText);
            } else {
                QCOMPARE(count(), 3);
            }
        }

        // The main list shows only what exists, and the rows show what is stored.
        if (window == Window::Grid || window == Window::GridDelete) {
            // Kept by the user, the grid's row stays pending with the user's values.
            QCOMPARE(list()->state() == db::Query::State::Edit, window == Window::Grid &&
                                                                    action == Colleague::Changes &&
                                                                    (choice == W::Keep || choice == W::TakeTheirs));
            if (list()->state() == db::Query::State::Browse) {
                QStringList ids;
                for (int r = 0; r < list()->RecordCount(); ++r)
                    ids << list()->text(r, 0);
                ids.sort();
                QStringList expected;
                for (const QVariantList& row : m_db->rows(QStringLiteral("select id from hlavni order by id")))
                    expected << row.value(0).toString();
                QCOMPARE(ids, expected);
            }
        }
    }

    // A link to an entry deleted after the user chose it is refused at the save, naming the link and
    // the id, in the grid, the editor and the panel; the panel refuses a link to the entry itself.
    void linkToAGoneEntryRefused_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("grid") << "grid"
                              << "4"
                              << "Odkaz ANO vede na položku 4, která v databázi už není.";
        QTest::newRow("editor") << "editor"
                                << "4"
                                << "Odkaz ANO vede na položku 4, která v databázi už není.";
        QTest::newRow("panel") << "panel"
                               << "4"
                               << "Odkaz ANO vede na položku 4, která v databázi už není.";
        QTest::newRow("panel, itself") << "panel"
                                       << "1"
                                       << "Odkaz ANO položky 1 nemůže vést na ni samu.";
    }
    void linkToAGoneEntryRefused()
    {
        QFETCH(QString, where);
        QFETCH(QString, target);
        QFETCH(QString, refusal);
        const auto gone = [&] { m_db->exec(QStringLiteral("delete from hlavni where id = 4")); };
        if (where == QLatin1String("grid")) {
            ui::DBGrid* grid = Form1->DBGrid1;
            QApplication::setActiveWindow(Form1);
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 3));
            typeKey(Qt::Key_F2);
            typeKey(Qt::Key_A, Qt::ControlModifier);
            typeText(target);
            // The cell takes the link while the entry exists; it is deleted before the row is saved.
            typeKey(Qt::Key_Return);
            gone();
            typeKey(Qt::Key_Down);
            QCOMPARE(list()->state(), db::Query::State::Edit);
        } else if (where == QLatin1String("editor")) {
            QVERIFY(inEditor(0, [&] {
                QVERIFY(Fotazka->FDQuery12->Locate(QStringLiteral("id"), 4));
                m_boxes->answer({ui::mrOk});
                QTest::mouseClick(Fotazka->Button3, Qt::LeftButton);
                gone();
                QTest::mouseClick(Fotazka->Button1, Qt::LeftButton);
                QVERIFY(Fotazka->isVisible());
            }));
        } else {
            QVERIFY(inTree(1, [&](TFstrom* strom) {
                strom->TreeView1->setCurrentItem(strom->TreeView1->topLevelItem(0));
                QTest::keyClick(strom->TreeView1, Qt::Key_F2);
                strom->Edit2->setFocus();
                strom->Edit2->selectAll();
                typeText(target);
                gone();
                QTest::mouseClick(strom->Button10, Qt::LeftButton);
                QVERIFY(strom->Panel1->isVisible());
                QCOMPARE(strom->Edit2->text(), target);
            }));
        }
        QStringList texts = m_boxes->texts();
        QVERIFY2(texts.join('\n').contains(refusal), qPrintable(texts.join('\n')));
        QCOMPARE(stored(1).value(1), QVariant(QStringLiteral("2")));
    }

    // The editor shows the answers and the link texts as stored when it opens, and again on F5: an
    // answer another user changed or deleted since start-up, or while the editor is open.
    void editorReadsAnswersWhenOpenedAndOnF5()
    {
        m_db->exec(QStringLiteral("update hlavni set OTAZKA = 'Jděte hned k veterináři.' where id = 2"));
        m_db->exec(QStringLiteral("delete from hlavni where id = 4"));
        QVERIFY(inEditor(0, [&] {
            QCOMPARE(Fotazka->Memo1->toPlainText(), QStringLiteral("Jděte hned k veterináři."));
            QVERIFY(!Fotazka->FDQuery12->Locate(QStringLiteral("id"), 4));
            m_db->exec(QStringLiteral("update hlavni set OTAZKA = 'Sledujte stav dva dny.' where id = 3"));
            m_db->exec(QStringLiteral("insert into hlavni (id, OTAZKA) values (9, 'Nová odpověď')"));
            QTest::keyClick(Fotazka, Qt::Key_F5);
            QCOMPARE(Fotazka->Memo2->toPlainText(), QStringLiteral("Sledujte stav dva dny."));
            QVERIFY(Fotazka->FDQuery12->Locate(QStringLiteral("id"), 9));
        }));
        QVERIFY(m_boxes->shown().isEmpty());
    }

    // "Nová položka" whose link another user set meanwhile, or whose entry another user deleted: the
    // conflict window shows the link as it is now; "Přepsat" adds the entry over it, "Převzít" and
    // "Zrušit" add nothing and keep the dialog with the typed text, as does the entry gone.
    void newEntryMeetsAnotherUser_data()
    {
        QTest::addColumn<QString>("colleague"); // what the other user does before "Uložit"
        QTest::addColumn<int>("answer");        // the conflict window's
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("said"); // in the first box
        const QString changed = QStringLiteral("Položku 1 mezitím změnil jiný uživatel");
        QTest::newRow("link set, Přepsat")
            << "update hlavni set NEVIM = 3 where id = 1" << ui::ConflictWindow::Overwrite << true << changed;
        QTest::newRow("link set, Převzít")
            << "update hlavni set NEVIM = 3 where id = 1" << ui::ConflictWindow::TakeTheirs << false << changed;
        QTest::newRow("link set, Zrušit")
            << "update hlavni set NEVIM = 3 where id = 1" << ui::ConflictWindow::Keep << false << changed;
        QTest::newRow("text changed") << "update hlavni set OTAZKA = 'Jiná otázka' where id = 1"
                                      << ui::ConflictWindow::Keep << true << QString();
        QTest::newRow("entry deleted") << "delete from hlavni where id = 1" << int(ui::mrOk) << false
                                       << QStringLiteral("Položku 1 mezitím smazal jiný uživatel.");
    }
    void newEntryMeetsAnotherUser()
    {
        QFETCH(QString, colleague);
        QFETCH(int, answer);
        QFETCH(bool, added);
        QFETCH(QString, said);
        m_db->exec(QStringLiteral("update hlavni set NEVIM = null where id = 1"));
        const int before = count();
        const QString typed = QStringLiteral("Změřte teplotu.\u00a0Horečka?");
        QString kept;
        bool stillOpen = false;
        m_boxes->answer({answer});
        QVERIFY(inTree(1, [&](TFstrom* strom) {
            QTreeWidget* tv = strom->TreeView1;
            tv->setCurrentItem(tv->topLevelItem(0));
            QTest::keyClick(tv, Qt::Key_Right);
            tv->setCurrentItem(tv->topLevelItem(0)->child(2));
            auto watch = whenShown("TFnovapolozka", [&] {
                auto* d = qobject_cast<TFnovapolozka*>(QApplication::activeModalWidget());
                CloseOnExit guard(d);
                d->Memo1->setFocus();
                typeText(typed);
                m_db->exec(colleague);
                QTest::mouseClick(d->Button1, Qt::LeftButton);
                stillOpen = d->isVisible();
                kept = ui::shownText(d->Memo1);
                if (stillOpen)
                    QTest::mouseClick(d->Button2, Qt::LeftButton);
            });
            QTest::sendKeyEvent(QTest::Click, tv, Qt::Key_Insert, QString(), Qt::NoModifier);
        }));
        const QStringList texts = m_boxes->texts();
        if (said.isEmpty())
            QVERIFY2(texts.isEmpty(), qPrintable(texts.join('\n')));
        else
            QVERIFY2(!texts.isEmpty() && texts.front().contains(said), qPrintable(texts.join('\n')));
        const QVariant newId = m_db->value(QStringLiteral("select id from hlavni where OTAZKA = '%1'").arg(typed));
        if (added) {
            QVERIFY(!stillOpen);
            QVERIFY(newId.isValid());
            QCOMPARE(count(), before + 1);
            QCOMPARE(m_db->value(QStringLiteral("select NEVIM from hlavni where id = 1")).toLongLong(),
                     newId.toLongLong());
            return;
        }
        QVERIFY(stillOpen);
        QCOMPARE(kept, typed);
        QVERIFY(!newId.isValid());
        if (colleague.startsWith(QLatin1String("delete")))
            QCOMPARE(count(), before - 1);
        else
            QCOMPARE(m_db->value(QStringLiteral("select NEVIM from hlavni where id = 1")).toInt(), 3);
    }

    // A row another session holds locked stops a save for LockWaitTimeout seconds, not the server's 50,
    // with a window from the first second on whose "Zrušit" gives up; either way the user is told in
    // Czech, nothing is written, and the row stays pending until the lock is gone.
    void lockWaitIsBoundedAndSaid_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("waited out") << false;
        QTest::newRow("Zrušit") << true;
    }
    void lockWaitIsBoundedAndSaid()
    {
        QFETCH(bool, cancel);
        destroyWindows();
        db::Settings settings = TestDb::settings();
        settings.lockWaitTimeout = cancel ? 30 : 2;
        createWindows(settings);
        TestDb holder;
        holder.exec(QStringLiteral("start transaction"));
        holder.exec(QStringLiteral("select * from hlavni where id = 1 for update"));
        ui::DBGrid* grid = Form1->DBGrid1;
        QApplication::setActiveWindow(Form1);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, OtazkaColumn));
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(QStringLiteral("!"));
        // The window shows once the first second is over; "Zrušit" is taken between the attempts.
        QString waitText;
        QTimer watch;
        watch.setInterval(50);
        connect(&watch, &QTimer::timeout, this, [&] {
            auto* window = Form1->findChild<ui::LockWaitWindow*>();
            if (!window || !window->isVisible())
                return;
            waitText = window->text();
            if (cancel)
                QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
        });
        watch.start();
        typeKey(Qt::Key_Down);
        watch.stop();
        holder.exec(QStringLiteral("rollback"));
        QVERIFY2(waitText.startsWith(QStringLiteral("Položku právě zapisuje jiný uživatel.")), qPrintable(waitText));
        QVERIFY(!Form1->findChild<ui::LockWaitWindow*>()->isVisible());
        QCOMPARE(m_boxes->texts().size(), 1);
        QVERIFY2(m_boxes->texts().front().startsWith(cancel ? QStringLiteral("Čekání na položku")
                                                            : QStringLiteral("Položku právě zapisuje jiný uživatel")),
                 qPrintable(m_boxes->texts().front()));
        // The server's refusal stays readable behind "Podrobnosti".
        QVERIFY2(m_boxes->shown().front().details.contains(QLatin1String("[MariaDB] 1205: Lock wait timeout")),
                 qPrintable(m_boxes->shown().front().details));
        QCOMPARE(list()->state(), db::Query::State::Edit);
        QCOMPARE(stored(1).value(0).toString(), QStringLiteral("Kašle pes?"));
        // Once the lock is gone, the same move saves.
        QApplication::setActiveWindow(Form1); // as the window system does when the wait's window is gone
        QVERIFY(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
        typeKey(Qt::Key_Down);
        QCOMPARE(stored(1).value(0).toString(), QStringLiteral("Kašle pes?!"));
    }
};

PAWDESK_GUI_TEST_MAIN(TestWriteRoute)
#include "tst_writeroute.moc"
