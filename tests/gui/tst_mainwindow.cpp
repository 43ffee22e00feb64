// The main window on a real server: editing in place, the pending row, the editor's callers,
// start-up and the platform pieces it stands on.
#include "app/Startup.h"
#include "common/TestDb.h"
#include "common/TestSupport.h"
#include "db/Query.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ConflictWindow.h"
#include "ui/DBGrid.h"
#include "ui/QueryModel.h"
#include "windows/PendingEdit.h"
#include "windows/StatusLine.h"
#include "windows/Unit1.h"
#include "windows/otazka.h"

#include "ui/DBMemo.h"

#include <QAbstractItemModelTester>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QWindow>

#include <memory>

namespace {
constexpr int OtazkaColumn = 2;
constexpr int ZvireColumn = 1;
constexpr int AnoColumn = 3;
} // namespace

class TestMainWindow final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<BoxScript> m_boxes;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;

    db::Query* list() { return Form1->FDQuery1; }
    ui::DBGrid* grid() { return Form1->DBGrid1; }

    void goToCell(int row, int column)
    {
        QApplication::setActiveWindow(Form1);
        grid()->setFocus();
        grid()->setCurrentIndex(grid()->model()->index(row, column));
        QCOMPARE(list()->RecNo(), row);
    }
    // Opens the cell with F2 and types at the end of its text, as a user adding to it does.
    void typeAtEndOfCell(int row, int column, const QString& text)
    {
        goToCell(row, column);
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(text);
    }
    QString stored(int id)
    {
        return m_db->value(QStringLiteral("select OTAZKA from hlavni where id = %1").arg(id)).toString();
    }
    int count() { return m_db->value("select count(*) from hlavni").toInt(); }
    // The focus is in the grid: on it, or in its open cell (the window's focus, which it has again
    // when it is active again after a box).
    bool focusInGrid()
    {
        QWidget* f = Form1->focusWidget();
        return f && (f == grid() || grid()->isAncestorOf(f));
    }
    QModelIndex cell(int row, int column) { return grid()->model()->index(row, column); }
    // The main window anew on a table of `extra` more entries, its model watched like the first one.
    void reopenWithMoreEntries(int extra)
    {
        m_modelTester.reset();
        m_db->exec(
            QStringLiteral("insert into hlavni (OTAZKA) select concat('řádek ', seq) from seq_1_to_%1").arg(extra));
        destroyWindows();
        createWindows();
        m_modelTester = std::make_unique<QAbstractItemModelTester>(
            grid()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // The ids the grid shows, row by row (0 for a row not read yet).
    QList<int> shownIds()
    {
        QList<int> out;
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            out << cell(r, 0).data().toInt();
        return out;
    }
    QList<int> storedIds()
    {
        QList<int> out;
        for (const auto& r : m_db->rows("select id from hlavni order by id"))
            out << r[0].toInt();
        return out;
    }
    // The rows that scrolling brings into view are read once the scroll has been handled.
    void settleView()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void click(QWidget* widget, QPoint at = {}) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }
    // The width the text column takes: what the grid's other columns leave.
    int textColumnRoom()
    {
        int others = 0;
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            others += c == OtazkaColumn ? 0 : grid()->columnWidth(c);
        return grid()->viewport()->width() - others;
    }
    QString status() { return Form1->statusLine()->entriesText(); }
    // What a jump reads: the first rows, the rows from the entry on, and a rowset of the rows above it that the
    // grid shows with the entry at its bottom.
    static constexpr int shownAfterAJump = 3 * db::Query::RowsetSize;

private slots:
    void initTestCase() { m_db = std::make_unique<TestDb>(); }

    void init()
    {
        m_db->reset({QStringLiteral("první"), QStringLiteral("druhá"), QStringLiteral("třetí")});
        m_boxes = std::make_unique<BoxScript>();
        createWindows();
        QVERIFY(list()->Active());
        QCOMPARE(list()->RecordCount(), 3);
        // Every change of the list reaches the grid as an item model must report it.
        m_modelTester = std::make_unique<QAbstractItemModelTester>(
            grid()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        m_modelTester.reset();
        destroyWindows();
        m_boxes.reset();
        m_db->exec("DROP TRIGGER IF EXISTS simultaneous");
    }

    void layoutAndTexts()
    {
        const db::Settings settings = TestDb::settings();
        QCOMPARE(Form1->windowTitle(), QStringLiteral("pawDesk – %1 @ %2").arg(settings.database, settings.server));
        QCOMPARE(Form1->centralWidget()->size(), QSize(1080, 336));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->Button1));
        QCOMPARE(Form1->Button1->text(), QStringLiteral("Přidat"));
        QCOMPARE(Form1->Button2->text(), QStringLiteral("Opravit"));
        QStringList menus;
        for (QAction* a : Form1->MainMenu1->actions()) {
            QStringList items;
            for (QAction* i : a->menu()->actions())
                items << i->text();
            menus << a->text() + ": " + items.join(", ");
        }
        // Every menu and item has its Alt letter, none twice in one menu.
        QCOMPARE(menus, QStringList({"&Hlavní nabídka: &Přidat, &Opravit, &Smazat, O&bnovit, &Najít…, &Historie, "
                                     "S&mazané položky",
                                     "&Servis: &Kontrola nové verze, &Připojení…",
                                     "S&trom: Strom od &aktuální položky, Strom od &kořenů, Kontrola &odkazů, "
                                     "&Vyzkoušet, &Diagram",
                                     "&Konec: &Opravdu"}));
        QCOMPARE(Form1->Opravdu1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        auto* model = grid()->model();
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c)
            titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(titles, QStringList({"id", "ZVIRE", "  Otázka / odpověď", "ANO", "NE", "NEVIM", "VOLATLEKARE"}));
        QCOMPARE(model->headerData(AnoColumn, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter,
                 int(Qt::AlignHCenter));
        QCOMPARE(grid()->columnWidth(OtazkaColumn), textColumnRoom());
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable)); // id is read-only
        QVERIFY(model->flags(model->index(0, OtazkaColumn)) & Qt::ItemIsEditable);
    }

    // The focus starts on "Přidat", so Enter opens the editor on a new entry.
    void enterAtFirstShowAddsAnEntry()
    {
        bool shown = false;
        auto watch = whenShown("TFotazka", [&] {
            shown = true;
            QCOMPARE(list()->state(), db::Query::State::Insert);
            Fotazka->Button2->click();
        });
        typeKey(Qt::Key_Return);
        QVERIFY(shown);
        QCOMPARE(list()->RecordCount(), 3);
    }

    void resizeKeepsButtonsBottomLeft()
    {
        Form1->resize(700, 500);
        QTest::qWait(20);
        const QSize client = Form1->centralWidget()->size();
        QCOMPARE(Form1->Panel1->geometry(), QRect(0, client.height() - 55, client.width(), 55));
        QCOMPARE(Form1->Button1->geometry(), QRect(70, 15, 75, 25));
        QCOMPARE(Form1->Button2->geometry(), QRect(170, 15, 75, 25));
        QCOMPARE(grid()->geometry(), QRect(0, 0, client.width(), client.height() - 55));
    }

    void editingACellThenMovingWritesIt()
    {
        goToCell(1, OtazkaColumn);
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(QStringLiteral(" řádka"));
        QCOMPARE(list()->state(), db::Query::State::Edit);
        QCOMPARE(grid()->model()->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("I"));
        QCOMPARE(stored(2), QStringLiteral("druhá"));
        typeKey(Qt::Key_Down);
        QCOMPARE(list()->RecNo(), 2);
        QCOMPARE(list()->state(), db::Query::State::Browse);
        QCOMPARE(stored(2), QStringLiteral("druhá řádka"));
        QVERIFY(m_boxes->shown().isEmpty());
    }

    void downOnLastRowAppendsOnce()
    {
        goToCell(2, OtazkaColumn);
        const auto indicator = [this](int row) {
            return grid()->model()->headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
        };
        QCOMPARE(indicator(2), QStringLiteral("\u25B6"));
        typeKey(Qt::Key_Down);
        QCOMPARE(list()->state(), db::Query::State::Insert);
        QCOMPARE(list()->RecordCount(), 4);
        QCOMPARE(list()->RecNo(), 3);
        QCOMPARE(indicator(3), QStringLiteral("*"));
        QCOMPARE(indicator(2), QString());
        typeKey(Qt::Key_Down); // an untouched new last row: nothing happens
        QCOMPARE(list()->RecordCount(), 4);
        typeKey(Qt::Key_Up); // moving away drops it
        QCOMPARE(list()->RecordCount(), 3);
        QCOMPARE(list()->RecNo(), 2);
        QCOMPARE(count(), 3);
        // Typed into, the new row is written by the move.
        typeKey(Qt::Key_Down);
        typeText(QStringLiteral("čtvrtá"));
        typeKey(Qt::Key_Up);
        QCOMPARE(count(), 4);
        QCOMPARE(stored(4), QStringLiteral("čtvrtá"));
        QCOMPARE(list()->RecordCount(), 4);
    }

    void insertAndEscape()
    {
        goToCell(1, OtazkaColumn);
        typeKey(Qt::Key_Insert);
        QCOMPARE(list()->state(), db::Query::State::Insert);
        QCOMPARE(list()->RecNo(), 1);
        QCOMPARE(grid()->model()->data(grid()->model()->index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("2"));
        typeKey(Qt::Key_Escape);
        QCOMPARE(list()->RecordCount(), 3);
        QCOMPARE(list()->state(), db::Query::State::Browse);

        // Esc first restores the open cell, then cancels the row.
        goToCell(0, OtazkaColumn);
        typeKey(Qt::Key_F2);
        typeText(QStringLiteral("xyz"));
        typeKey(Qt::Key_Escape);
        QVERIFY(!grid()->isEditing());
        QCOMPARE(list()->FieldByName("OTAZKA").AsString(), QStringLiteral("první"));
        QVERIFY(!list()->Modified());
        typeKey(Qt::Key_Escape);
        QCOMPARE(list()->state(), db::Query::State::Browse);
        QCOMPARE(stored(1), QStringLiteral("první"));
    }

    void ctrlDeleteAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("cellOpen");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<bool>("menu");
        QTest::newRow("OK deletes") << int(ui::mrOk) << false << 2 << false;
        QTest::newRow("Cancel keeps") << int(ui::mrCancel) << false << 3 << false;
        // Ctrl+Delete in an open cell is not the line edit's "delete word".
        QTest::newRow("open cell, OK deletes") << int(ui::mrOk) << true << 2 << false;
        QTest::newRow("open cell, Cancel keeps the typed text") << int(ui::mrCancel) << true << 3 << false;
        // "Smazat" in the menu does the same.
        QTest::newRow("menu, OK deletes") << int(ui::mrOk) << false << 2 << true;
        QTest::newRow("menu, Cancel keeps") << int(ui::mrCancel) << false << 3 << true;
        QTest::newRow("menu, open cell, OK deletes") << int(ui::mrOk) << true << 2 << true;
    }
    void ctrlDeleteAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, cellOpen);
        QFETCH(int, remaining);
        QFETCH(bool, menu);
        goToCell(1, 1);
        if (cellOpen) {
            typeKey(Qt::Key_F2);
            typeText(QStringLiteral("kočka"));
        }
        m_boxes->answer({answer});
        if (menu)
            Form1->Smazat1->trigger();
        else
            typeKey(Qt::Key_Delete, Qt::ControlModifier);
        if (cellOpen && remaining == 3) {
            QVERIFY(grid()->openEditor());
            QCOMPARE(grid()->openEditor()->text(), QStringLiteral("kočka"));
        }
        if (cellOpen && remaining == 2)
            QVERIFY(!grid()->isEditing());
        QCOMPARE(m_boxes->shown().size(), 1);
        QCOMPARE(m_boxes->shown()[0].text, QStringLiteral("Delete record?"));
        QCOMPARE(m_boxes->shown()[0].caption, QStringLiteral("Confirm"));
        QCOMPARE(m_boxes->shown()[0].buttons, QStringList({"OK", "Cancel"}));
        QCOMPARE(m_boxes->shown()[0].defaultButton, QStringLiteral("Cancel")); // Enter deletes nothing
        QCOMPARE(count(), remaining);
        QCOMPARE(list()->RecordCount(), remaining);
    }

    void failedPostKeepsRowPendingAndFocus()
    {
        goToCell(0, OtazkaColumn);
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(QStringLiteral("!"));
        m_db->exec("delete from hlavni where id = 1");
        m_boxes->answer({ui::ConflictWindow::Keep});
        typeKey(Qt::Key_Down);
        QCOMPARE(m_boxes->shown().size(), 1);
        QVERIFY(m_boxes->shown()[0].text.startsWith(QStringLiteral("Položku 1 mezitím smazal jiný uživatel.")));
        QCOMPARE(m_boxes->shown()[0].caption, QStringLiteral("Položka smazána"));
        QCOMPARE(list()->RecNo(), 0);
        QCOMPARE(grid()->currentIndex().row(), 0);
        QCOMPARE(list()->state(), db::Query::State::Edit);
        QCOMPARE(list()->FieldByName("otazka").AsString(), QStringLiteral("první!"));
        QVERIFY(focusInGrid());
    }

    void textAnIntegerColumnCannotTake()
    {
        goToCell(0, AnoColumn);
        typeText(QStringLiteral("ab"));
        typeKey(Qt::Key_Down);
        QCOMPARE(m_boxes->shown().size(), 1);
        QVERIFY(m_boxes->shown()[0].text.contains(QStringLiteral("not a valid integer")));
        QCOMPARE(list()->RecNo(), 0);
        QCOMPARE(list()->state(), db::Query::State::Edit);
        QVERIFY(focusInGrid());
    }

    // A refused cell text stops "Přidat": the editor does not open, the row stays pending with its
    // other change unwritten, and the typed text is still in the cell.
    void refusedCellTextStopsAdding()
    {
        goToCell(0, OtazkaColumn);
        typeText(QStringLiteral("změna"));
        typeKey(Qt::Key_Tab);
        QCOMPARE(grid()->currentIndex().column(), AnoColumn);
        typeText(QStringLiteral("ab"));
        bool editorShown = false;
        auto watch = whenShown("TFotazka", [&] {
            editorShown = true;
            Fotazka->Button2->click();
        });
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QTest::qWait(50);
        QVERIFY(!editorShown);
        QVERIFY(!m_boxes->shown().isEmpty());
        for (const auto& box : m_boxes->shown())
            QVERIFY2(box.text.contains(QStringLiteral("not a valid integer")), qPrintable(box.text));
        QCOMPARE(list()->state(), db::Query::State::Edit);
        QCOMPARE(list()->RecordCount(), 3);
        QCOMPARE(stored(1), QStringLiteral("první"));
        auto* editor = qobject_cast<QLineEdit*>(grid()->indexWidget(grid()->currentIndex()));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("ab"));
    }

    // Esc in a cell opened with F2 and not typed into cancels the pending row at once.
    void escapeInUntouchedCellCancelsRow()
    {
        goToCell(0, OtazkaColumn);
        typeText(QStringLiteral("x"));
        typeKey(Qt::Key_Tab);
        QCOMPARE(list()->state(), db::Query::State::Edit);
        typeKey(Qt::Key_F2);
        QVERIFY(grid()->isEditing());
        typeKey(Qt::Key_Escape);
        QVERIFY(!grid()->isEditing());
        QCOMPARE(list()->state(), db::Query::State::Browse);
        QCOMPARE(list()->FieldByName("otazka").AsString(), QStringLiteral("první"));
    }

    void addingWritesThePendingRowFirst()
    {
        goToCell(1, OtazkaColumn);
        typeText(QStringLiteral("nový text"));
        bool editorShown = false;
        auto watch = whenShown("TFotazka", [&] {
            editorShown = true;
            QCOMPARE(list()->state(), db::Query::State::Insert);
            Fotazka->Button2->click(); // "Zpět"
        });
        Form1->Button1->click();
        QVERIFY(editorShown);
        QCOMPARE(stored(2), QStringLiteral("nový text"));
        QCOMPARE(list()->RecordCount(), 3);

        // When the pending row cannot be written, the editor does not open.
        goToCell(2, OtazkaColumn);
        typeText(QStringLiteral("x"));
        m_db->exec("delete from hlavni where id = 3");
        editorShown = false;
        auto watch2 = whenShown("TFotazka", [&] {
            editorShown = true;
            Fotazka->Button2->click();
        });
        Form1->Button1->click();
        QTest::qWait(50);
        QVERIFY(!editorShown);
        QCOMPARE(m_boxes->shown().size(), 1);
        QCOMPARE(list()->state(), db::Query::State::Edit);
    }

    void addAfterDownDropsTheUntouchedRow()
    {
        goToCell(2, OtazkaColumn);
        typeKey(Qt::Key_Down);
        QCOMPARE(list()->RecordCount(), 4);
        auto watch = whenShown("TFotazka", [&] {
            QCOMPARE(list()->RecordCount(), 4);
            QCOMPARE(list()->RecNo(), 3);
            Fotazka->Button2->click();
        });
        Form1->Button1->click();
        QCOMPARE(list()->RecordCount(), 3);
        QCOMPARE(count(), 3);
    }

    void editOnEmptyListOpensNewRow()
    {
        destroyWindows();
        m_db->reset();
        createWindows();
        auto watch = whenShown("TFotazka", [&] {
            QCOMPARE(list()->state(), db::Query::State::Insert);
            Fotazka->DBMemo1->setPlainText(QStringLiteral("první záznam"));
            Fotazka->Button1->click(); // "Uložit"
        });
        Form1->Button2->click();
        QCOMPARE(count(), 1);
        QCOMPARE(stored(1), QStringLiteral("první záznam"));
    }

    // A text the column refuses stays in its open cell, whatever the user does next: the error shows
    // once, the grid keeps the focus and the row stays pending. A valid value then goes through.
    void refusedCellTextStaysInItsCell_data()
    {
        QTest::addColumn<QString>("action");
        for (const char* action : {"Enter", "Tab", "Shift+Tab", "Down", "Up", "click another row", "click same row",
                                   "Přidat", "Opravit", "menu Přidat", "menu Opravit"})
            QTest::newRow(action) << QString::fromUtf8(action);
    }
    void refusedCellTextStaysInItsCell()
    {
        QFETCH(QString, action);
        goToCell(1, AnoColumn);
        typeText(QStringLiteral("ab"));
        QVERIFY(grid()->isEditing());
        bool editorShown = false;
        auto watch = whenShown("TFotazka", [&] {
            editorShown = true;
            Fotazka->Button2->click();
        });
        const QPoint otherRow = grid()->visualRect(cell(0, OtazkaColumn)).center();
        const QPoint sameRow = grid()->visualRect(cell(1, OtazkaColumn)).center();
        if (action == "Enter")
            typeKey(Qt::Key_Return);
        else if (action == "Tab")
            typeKey(Qt::Key_Tab);
        else if (action == "Shift+Tab")
            typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
        else if (action == "Down")
            typeKey(Qt::Key_Down);
        else if (action == "Up")
            typeKey(Qt::Key_Up);
        else if (action == "click another row")
            click(grid()->viewport(), otherRow);
        else if (action == "click same row")
            click(grid()->viewport(), sameRow);
        else if (action == QStringLiteral("Přidat"))
            click(Form1->Button1);
        else if (action == "Opravit")
            click(Form1->Button2);
        else if (action == QStringLiteral("menu Přidat"))
            Form1->Pidat1->trigger();
        else if (action == "menu Opravit")
            Form1->Opravit1->trigger();
        QTest::qWait(50);

        QVERIFY(!editorShown);
        QCOMPARE(m_boxes->shown().size(), 1);
        QVERIFY2(m_boxes->shown()[0].text.contains(QStringLiteral("not a valid integer")),
                 qPrintable(m_boxes->shown()[0].text));
        QCOMPARE(grid()->currentIndex(), cell(1, AnoColumn));
        QVERIFY(grid()->openEditor());
        QCOMPARE(grid()->openEditor()->text(), QStringLiteral("ab"));
        QVERIFY(focusInGrid());
        QCOMPARE(list()->RecNo(), 1);
        QCOMPARE(list()->state(), db::Query::State::Edit);
        QCOMPARE(list()->RecordCount(), 3);

        // Mended, the value goes through, and nothing stale comes back at the next move.
        m_boxes->clear();
        grid()->openEditor()->selectAll();
        typeText(QStringLiteral("3"));
        typeKey(Qt::Key_Return);
        QVERIFY(!grid()->isEditing());
        typeKey(Qt::Key_Down);
        QTest::qWait(20);
        QVERIFY2(m_boxes->shown().isEmpty(), qPrintable(m_boxes->texts().join('|')));
        QCOMPARE(list()->RecNo(), 2);
        QCOMPARE(m_db->value("select ANO from hlavni where id = 2").toInt(), 3);
    }

    // A post that fails on a move leaves the view where it was, with the real error box running its
    // own event loop in the middle of the move: the cell stays open with the text, and Esc twice
    // drops the change without meeting the box again.
    void failedPostOnMoveKeepsTheCell_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("deletedMeanwhile");
        QTest::addColumn<QString>("error");
        QTest::newRow("character cp1250 cannot hold") << QStringLiteral("猫") << false << QStringLiteral("U+732B");
        QTest::newRow("row deleted by another user")
            << QStringLiteral("!") << true << QStringLiteral("Položku 1 mezitím smazal jiný uživatel.");
    }
    void failedPostOnMoveKeepsTheCell()
    {
        QFETCH(QString, typed);
        QFETCH(bool, deletedMeanwhile);
        QFETCH(QString, error);
        m_boxes.reset();
        // An entry deleted meanwhile is kept pending by "Zrušit", as a refused text by "OK".
        RealBoxes boxes(deletedMeanwhile ? QStringLiteral("Zrušit") : QStringLiteral("OK"));
        goToCell(0, OtazkaColumn);
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(typed);
        if (deletedMeanwhile)
            m_db->exec("delete from hlavni where id = 1");
        typeKey(Qt::Key_Down);
        QTest::qWait(50);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts()[0].contains(error), qPrintable(boxes.texts()[0]));
        QCOMPARE(grid()->currentIndex(), cell(0, OtazkaColumn));
        QCOMPARE(list()->RecNo(), 0);
        QCOMPARE(list()->state(), db::Query::State::Edit);
        if (deletedMeanwhile)
            QCOMPARE(list()->FieldByName("otazka").AsString(), QStringLiteral("první") + typed);
        // A refused text stays in its cell to be mended; the row of an entry deleted meanwhile holds it,
        // its cell closed as after another user's change.
        QCOMPARE(grid()->openEditor() != nullptr, !deletedMeanwhile);
        if (grid()->openEditor())
            QCOMPARE(grid()->openEditor()->text(), QStringLiteral("první") + typed);
        QVERIFY(focusInGrid());
        QApplication::setActiveWindow(Form1); // as the window system does when the box is gone

        if (!deletedMeanwhile) {
            typeKey(Qt::Key_Escape); // restores the cell
            QVERIFY(!grid()->isEditing());
        }
        typeKey(Qt::Key_Escape); // cancels the row
        QTest::qWait(50);
        QCOMPARE(list()->state(), db::Query::State::Browse);
        QCOMPARE(list()->FieldByName("otazka").AsString(), QStringLiteral("první"));
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(count(), deletedMeanwhile ? 2 : 3);
        if (!deletedMeanwhile)
            QCOMPARE(stored(1), QStringLiteral("první"));
    }

    // After a refused move, OK on the box and Esc, the highlighted cell, the list's current row and
    // the row that takes typing are one and the same, whether the refusal came from the cell (a letter
    // in an integer column) or from the server (a text too long for its column), and whether the
    // move was Down or a click.
    void refusedMoveThenEscapeKeepsOneCurrentRow_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        const QString tooLong(60, QLatin1Char('z'));
        for (const char* move : {"Down", "click"}) {
            QTest::addRow("%s, letter in ANO", move) << move << AnoColumn << "x1"
                                                     << "not a valid integer value";
            QTest::addRow("%s, text too long for ZVIRE", move) << move << ZvireColumn << tooLong << "Data too long";
        }
    }
    void refusedMoveThenEscapeKeepsOneCurrentRow()
    {
        QFETCH(QString, move);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        m_db->reset({QStringLiteral("jedna"), QStringLiteral("dvě"), QStringLiteral("tři"), QStringLiteral("čtyři"),
                     QStringLiteral("pět"), QStringLiteral("šest"), QStringLiteral("sedm")});
        destroyWindows();
        m_modelTester.reset();
        m_boxes.reset();
        createWindows();
        RealBoxes boxes;
        goToCell(4, column);
        typeText(typed);
        QVERIFY(grid()->isEditing());
        if (move == "Down")
            typeKey(Qt::Key_Down);
        else
            click(grid()->viewport(), grid()->visualRect(cell(5, OtazkaColumn)).center());
        QTest::qWait(50);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts()[0].contains(error), qPrintable(boxes.texts()[0]));
        QApplication::setActiveWindow(Form1);
        typeKey(Qt::Key_Escape);
        QTest::qWait(50);

        const auto rowShown = [this] {
            const QModelIndexList selected = grid()->selectionModel()->selectedIndexes();
            return selected.size() == 1 ? selected[0].row() : -1;
        };
        QCOMPARE(grid()->currentIndex().row(), 4);
        QCOMPARE(rowShown(), 4);
        QCOMPARE(list()->RecNo(), 4);

        // Typing goes where the highlight is: the same cell of that same row.
        typeText(QStringLiteral("7"));
        typeKey(Qt::Key_Return);
        click(grid()->viewport(), grid()->visualRect(cell(1, OtazkaColumn)).center());
        QTest::qWait(50);
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(list()->RecNo(), 1);
        const QString name = column == AnoColumn ? QStringLiteral("ANO") : QStringLiteral("ZVIRE");
        QCOMPARE(m_db->value(QStringLiteral("select %1 from hlavni where id = 5").arg(name)).toString(),
                 QStringLiteral("7"));
        QVERIFY(m_db->value("select ANO from hlavni where id = 6").isNull());
        QCOMPARE(m_db->value("select count(*) from hlavni where ZVIRE = 'pes'").toInt(), column == AnoColumn ? 7 : 6);
        QCOMPARE(m_db->value("select count(*) from hlavni where ANO is not null").toInt(), column == AnoColumn ? 1 : 0);
    }

    // A stored CJK character and emoji survive an edit of their cell; a character the code page
    // cannot hold that the user types is refused at once, on Enter and on Tab, with the cell kept open.
    void foreignCharactersInACell()
    {
        const QString theirs = QStringLiteral("Kočka 猫 a emoji 😺 konec");
        m_db->exec(QStringLiteral("update hlavni set OTAZKA = %1 where id = 1").arg(TestDb::quote(theirs)));
        destroyWindows();
        m_modelTester.reset();
        createWindows();
        QCOMPARE(grid()->model()->data(cell(0, OtazkaColumn)).toString(), theirs);
        typeAtEndOfCell(0, OtazkaColumn, QStringLiteral("!"));
        typeKey(Qt::Key_Return);
        typeKey(Qt::Key_Down);
        QVERIFY2(m_boxes->shown().isEmpty(), qPrintable(m_boxes->texts().join('|')));
        QCOMPARE(stored(1), theirs + QStringLiteral("!"));

        for (const int key : {Qt::Key_Return, Qt::Key_Tab}) {
            m_boxes->clear();
            typeAtEndOfCell(1, OtazkaColumn, QStringLiteral("🐶"));
            typeKey(key);
            QCOMPARE(m_boxes->shown().size(), 1);
            QVERIFY2(m_boxes->shown()[0].text.contains(QStringLiteral("U+1F436")), qPrintable(m_boxes->texts()[0]));
            QCOMPARE(grid()->currentIndex(), cell(1, OtazkaColumn));
            QVERIFY(grid()->openEditor());
            QCOMPARE(grid()->openEditor()->text(), QStringLiteral("druhá🐶"));
            typeKey(Qt::Key_Escape);
            typeKey(Qt::Key_Escape);
            QCOMPARE(list()->state(), db::Query::State::Browse);
        }
        QCOMPARE(stored(2), QStringLiteral("druhá"));
    }

    // A cell changed and changed back writes nothing when the row is left, so that another user's
    // newer value of that column stays.
    void cellChangedBackKeepsAnotherUsersChange()
    {
        const qlonglong updates = m_db->value("select variable_value from information_schema.global_status "
                                              "where variable_name = 'Com_update'")
                                      .toLongLong();
        typeAtEndOfCell(0, OtazkaColumn, QStringLiteral("x"));
        typeKey(Qt::Key_Return);
        QVERIFY(list()->Modified());
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeKey(Qt::Key_Backspace);
        typeKey(Qt::Key_Return);
        QVERIFY(!list()->Modified());
        m_db->exec("update hlavni set OTAZKA = 'jejich' where id = 1");
        typeKey(Qt::Key_Down);
        QCOMPARE(list()->RecNo(), 1);
        QVERIFY(m_boxes->shown().isEmpty());
        QCOMPARE(stored(1), QStringLiteral("jejich"));
        QCOMPARE(m_db->value("select variable_value from information_schema.global_status "
                             "where variable_name = 'Com_update'")
                     .toLongLong(),
                 updates + 1);
    }

    // A change refused because another user changed the same entry at the same moment (a cluster's
    // certification conflict, which the server reports as error 1213) says so in plain words, keeps
    // the row pending, and goes through when the user saves again.
    void simultaneousChangeIsRefusedThenRetried()
    {
        m_db->exec("CREATE TRIGGER simultaneous BEFORE UPDATE ON hlavni FOR EACH ROW SIGNAL SQLSTATE '40001' "
                   "SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found when trying to get lock; try restarting "
                   "transaction'");
        typeAtEndOfCell(0, OtazkaColumn, QStringLiteral("!"));
        typeKey(Qt::Key_Return);
        typeKey(Qt::Key_Down);
        QCOMPARE(m_boxes->shown().size(), 1);
        QVERIFY2(m_boxes->shown()[0].text.contains(QStringLiteral("another user changed the same entry at the same "
                                                                  "moment")) &&
                     m_boxes->shown()[0].text.contains(QStringLiteral("saving again will retry")),
                 qPrintable(m_boxes->shown()[0].text));
        QCOMPARE(list()->RecNo(), 0);
        QCOMPARE(list()->state(), db::Query::State::Edit);
        QCOMPARE(stored(1), QStringLiteral("první"));

        m_db->exec("DROP TRIGGER simultaneous");
        typeKey(Qt::Key_Down);
        QCOMPARE(m_boxes->shown().size(), 1);
        QCOMPARE(list()->RecNo(), 1);
        QCOMPARE(stored(1), QStringLiteral("první!"));
    }

    // A cell is edited whole: no-break spaces stay, and a text longer than a line edit's default
    // limit of 32767 characters is not cut.
    void cellKeepsEveryCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no-break spaces") << QStringLiteral("Je pes v\u00a0domě s\u00a0kočkou?");
        QTest::newRow("40000 characters") << QString(40000, QLatin1Char('a')) + QStringLiteral("ž");
    }
    void cellKeepsEveryCharacter()
    {
        QFETCH(QString, text);
        m_db->exec(QStringLiteral("update hlavni set OTAZKA = %1 where id = 2").arg(TestDb::quote(text)));
        destroyWindows();
        createWindows();
        goToCell(1, OtazkaColumn);
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(QStringLiteral("!"));
        typeKey(Qt::Key_Down);
        QVERIFY(m_boxes->shown().isEmpty());
        QCOMPARE(stored(2), text + QStringLiteral("!"));
    }

    // On a table longer than a page the grid spans every entry before they are read, so the scroll
    // bar is as long as the table. Ctrl+End lands on the table's last entry without reading the
    // rows between; scrolling back up reads the rows as they come into view, each once, in order.
    void ctrlEndReachesTheLastEntry()
    {
        reopenWithMoreEntries(2500);
        const QList<int> entries = storedIds();
        QCOMPARE(grid()->model()->rowCount(), entries.size());
        QVERIFY(list()->fetchedCount() < entries.size());
        goToCell(0, OtazkaColumn);
        typeKey(Qt::Key_End, Qt::ControlModifier);
        settleView();
        QCOMPARE(list()->FieldByName("id").AsInteger(), entries.last());
        QCOMPARE(grid()->currentIndex().row(), entries.size() - 1);
        QCOMPARE(cell(entries.size() - 1, 0).data().toInt(), entries.last());
        QVERIFY(grid()->viewport()->rect().intersects(grid()->visualRect(grid()->currentIndex())));
        QVERIFY(list()->fetchedCount() < entries.size());

        QScrollBar* bar = grid()->verticalScrollBar();
        for (int value = bar->maximum(); value > 0; value -= bar->pageStep()) {
            bar->setValue(value);
            settleView();
            QCOMPARE(cell(grid()->rowAt(0), 0).data().toInt(), entries.at(grid()->rowAt(0)));
        }
        bar->setValue(0);
        settleView();
        QVERIFY(!list()->canFetchMore());
        QCOMPARE(shownIds(), entries);
        QCOMPARE(list()->FieldByName("id").AsInteger(), entries.last());
    }

    // Dragging the scroll bar to its bottom shows the table's last entries; letting it go in the
    // middle shows the entries there.
    void draggingTheScrollBarShowsTheRowsThere()
    {
        reopenWithMoreEntries(5000);
        const QList<int> entries = storedIds();
        QScrollBar* bar = grid()->verticalScrollBar();
        const auto drag = [&](int value) {
            bar->setSliderDown(true);
            bar->setSliderPosition(value);
            bar->setSliderDown(false);
            settleView();
        };
        drag(bar->maximum());
        const QModelIndex bottom = cell(entries.size() - 1, 0);
        QVERIFY(grid()->viewport()->rect().intersects(grid()->visualRect(bottom)));
        QCOMPARE(bottom.data().toInt(), entries.last());
        QVERIFY(list()->fetchedCount() < entries.size());
        drag(bar->maximum() / 2);
        const int top = grid()->rowAt(0);
        QVERIFY(top > 2000);
        QCOMPARE(cell(top, 0).data().toInt(), entries.at(top));
        QCOMPARE(list()->RecNo(), 0);
    }

    // After "Přidat" the new entry is the last row, behind the table's last entries, and PageDown
    // from the top goes through every entry to it.
    void newEntryIsLastAndEveryEntryShows()
    {
        reopenWithMoreEntries(2500);
        QList<int> entries = storedIds();
        QVERIFY(inEditor(-1, [] {
            Fotazka->DBMemo1->setFocus();
            typeText(QStringLiteral("nejnovější"));
            Fotazka->Button1->click();
        }));
        settleView();
        const int added = m_db->value("select max(id) from hlavni").toInt();
        QCOMPARE(stored(added), QStringLiteral("nejnovější"));
        QCOMPARE(grid()->model()->rowCount(), entries.size() + 1);
        QCOMPARE(grid()->currentIndex().row(), entries.size());
        QCOMPARE(cell(entries.size(), 0).data().toInt(), added);
        QCOMPARE(cell(entries.size() - 1, 0).data().toInt(), entries.last());
        QVERIFY(list()->fetchedCount() < entries.size());

        goToCell(0, OtazkaColumn);
        int row = -1;
        while (grid()->currentIndex().row() != row) {
            row = grid()->currentIndex().row();
            typeKey(Qt::Key_PageDown);
            settleView();
        }
        QCOMPARE(row, entries.size());
        QCOMPARE(list()->FieldByName("id").AsInteger(), added);
        entries << added;
        QCOMPARE(shownIds(), entries);
    }

    // A jump to an entry far down (the editor's caller, as "Opravit" in the link check and the tree uses
    // it) reads only the rows around it, and the grid still counts every entry at its place. Up and
    // PageUp read the rows between as they come into view, each once and in order; a cell written after
    // the jump reaches the server; Ctrl+Home and Ctrl+End reach the ends; F5 keeps the entry.
    void jumpFarDownReadsOnlyTheRowsAroundIt()
    {
        reopenWithMoreEntries(20000);
        const QList<int> entries = storedIds();
        const int target = 6000;
        const QString text = stored(entries.at(target));
        bool editor = false;
        {
            auto watch = whenShown("TFotazka", [&] {
                editor = true;
                QCOMPARE(list()->FieldByName("id").AsInteger(), entries.at(target));
                Fotazka->DBMemo1->setFocus();
                typeKey(Qt::Key_End, Qt::ControlModifier);
                typeText(QStringLiteral(" – opraveno, kůň úpěl"));
                Fotazka->Button1->click();
                if (Fotazka->isVisible())
                    Fotazka->Button2->click();
            });
            QVERIFY(Form1->editEntry(entries.at(target)));
        }
        QVERIFY(editor);
        settleView();
        QCOMPARE(stored(entries.at(target)), text + QStringLiteral(" – opraveno, kůň úpěl"));
        QVERIFY(list()->fetchedCount() <= shownAfterAJump);
        QCOMPARE(grid()->model()->rowCount(), entries.size());
        QCOMPARE(grid()->currentIndex().row(), target);
        QCOMPARE(cell(target, OtazkaColumn).data().toString(), text + QStringLiteral(" – opraveno, kůň úpěl"));

        // A tall grid: fewer pages to the top.
        Form1->resize(Form1->width(), 1000);
        settleView();
        QApplication::setActiveWindow(Form1);
        grid()->setFocus();
        const auto onRow = [&](int row) {
            QCOMPARE(grid()->currentIndex().row(), row);
            QCOMPARE(list()->FieldByName("id").AsInteger(), entries.at(row));
            QCOMPARE(cell(row, 0).data().toInt(), entries.at(row));
        };
        for (int up = 1; up <= 3; ++up) {
            typeKey(Qt::Key_Up);
            settleView();
            onRow(target - up);
        }
        QVERIFY(list()->fetchedCount() <= shownAfterAJump);
        for (int row = target - 3; row > 0;) {
            typeKey(Qt::Key_PageUp);
            settleView();
            QVERIFY(grid()->currentIndex().row() < row);
            row = grid()->currentIndex().row();
            onRow(row);
        }
        QCOMPARE(shownIds().mid(0, target + 1), entries.mid(0, target + 1));
        QCOMPARE(grid()->model()->rowCount(), entries.size());

        typeKey(Qt::Key_End, Qt::ControlModifier);
        settleView();
        onRow(entries.size() - 1);
        typeKey(Qt::Key_Home, Qt::ControlModifier);
        settleView();
        onRow(0);
        QVERIFY(list()->fetchedCount() < entries.size() / 2);
    }

    // After a jump, a cell of the entry is written with the keys and reaches the server; Down goes on to the
    // next entry, F5 keeps the entry without reading the rows before it, and a second jump far away works.
    void editAndRefreshAfterAJump()
    {
        reopenWithMoreEntries(20000);
        const QList<int> entries = storedIds();
        const auto jump = [&](int row) {
            auto watch = whenShown("TFotazka", [] { Fotazka->Button2->click(); });
            QVERIFY(Form1->editEntry(entries.at(row)));
            settleView();
            QCOMPARE(grid()->currentIndex().row(), row);
            QCOMPARE(list()->FieldByName("id").AsInteger(), entries.at(row));
        };
        jump(15000);
        const QString text = stored(entries.at(15000));
        QApplication::setActiveWindow(Form1);
        grid()->setFocus();
        grid()->setCurrentIndex(cell(15000, OtazkaColumn));
        typeKey(Qt::Key_F2);
        typeKey(Qt::Key_End);
        typeText(QStringLiteral("\u00A0kulhá"));
        typeKey(Qt::Key_Down);
        settleView();
        QCOMPARE(stored(entries.at(15000)), text + QStringLiteral("\u00A0kulhá"));
        QCOMPARE(list()->FieldByName("id").AsInteger(), entries.at(15001));
        QCOMPARE(grid()->currentIndex().row(), 15001);

        typeKey(Qt::Key_F5);
        settleView();
        QCOMPARE(list()->FieldByName("id").AsInteger(), entries.at(15001));
        QCOMPARE(grid()->currentIndex().row(), 15001);
        QVERIFY(list()->fetchedCount() <= shownAfterAJump);
        QCOMPARE(cell(15000, OtazkaColumn).data().toString(), text + QStringLiteral("\u00A0kulhá"));

        jump(8000);
        jump(19500);
        QApplication::setActiveWindow(Form1);
        grid()->setFocus();
        QVERIFY(list()->fetchedCount() <= shownAfterAJump);
        QCOMPARE(grid()->model()->rowCount(), entries.size());
        typeKey(Qt::Key_Home, Qt::ControlModifier);
        settleView();
        QCOMPARE(list()->FieldByName("id").AsInteger(), entries.first());
    }

    // "Přidat" left open by the editor's close box, with rows not read yet: Down on the untouched new
    // row at the end neither reads a page nor adds another row, and Ctrl+Home drops it.
    void downOnNewRowBehindUnreadRowsAddsNothing()
    {
        reopenWithMoreEntries(2500);
        const QList<int> entries = storedIds();
        QVERIFY(inEditor(
            -1, [] {}, true));
        settleView();
        const int fetched = list()->fetchedCount();
        QVERIFY(fetched < entries.size());
        QApplication::setActiveWindow(Form1);
        grid()->setFocus();
        QCOMPARE(grid()->currentIndex().row(), entries.size());
        typeKey(Qt::Key_Down);
        settleView();
        QCOMPARE(list()->fetchedCount(), fetched);
        QCOMPARE(grid()->model()->rowCount(), entries.size() + 1);
        QCOMPARE(list()->state(), db::Query::State::Insert);
        typeKey(Qt::Key_Home, Qt::ControlModifier);
        settleView();
        QCOMPARE(list()->state(), db::Query::State::Browse);
        QCOMPARE(list()->FieldByName("id").AsInteger(), entries.first());
        QCOMPARE(grid()->model()->rowCount(), entries.size());
        QCOMPARE(count(), entries.size());
    }

    // Keys that cannot edit a cell do nothing there: Qt's item views would jump to a row whose
    // text starts with the typed letter, posting the pending row on the way.
    void typingInTheIdColumnMovesNothing()
    {
        goToCell(1, OtazkaColumn);
        typeText(QStringLiteral("x"));
        typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
        typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(grid()->currentIndex(), cell(1, 0));
        typeText(QStringLiteral("T3"));
        QCOMPARE(grid()->currentIndex(), cell(1, 0));
        QCOMPARE(list()->RecNo(), 1);
        QCOMPARE(list()->state(), db::Query::State::Edit);
        QCOMPARE(stored(2), QStringLiteral("druhá"));
        QVERIFY(m_boxes->shown().isEmpty());
    }

    // Tab and Shift+Tab go on to the next or previous row and never wrap; on the last row Tab is Down.
    void tabNeverWraps_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<int>("toColumn");
        QTest::addColumn<int>("rows");
        QTest::newRow("past a row's last cell") << 0 << 6 << "" << true << 1 << 0 << 3;
        QTest::newRow("last cell of the last row: a new row") << 2 << 6 << "" << true << 3 << 0 << 4;
        QTest::newRow("typed last cell of the last row: written, then a new row")
            << 2 << 6 << "N" << true << 3 << 0 << 4;
        QTest::newRow("back before a row's first cell") << 1 << 0 << "" << false << 0 << 6 << 3;
        QTest::newRow("back at the first cell stays") << 0 << 0 << "" << false << 0 << 0 << 3;
    }
    void tabNeverWraps()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(bool, forward);
        QFETCH(int, toRow);
        QFETCH(int, toColumn);
        QFETCH(int, rows);
        goToCell(row, column);
        if (!typed.isEmpty())
            typeText(typed);
        if (forward)
            typeKey(Qt::Key_Tab);
        else
            typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(grid()->currentIndex(), cell(toRow, toColumn));
        QCOMPARE(list()->RecNo(), toRow);
        QCOMPARE(list()->RecordCount(), rows);
        QCOMPARE(list()->state(), rows == 4 ? db::Query::State::Insert : db::Query::State::Browse);
        QCOMPARE(count(), 3);
        if (!typed.isEmpty())
            QCOMPARE(m_db->value("select VOLATLEKARE from hlavni where id = 3").toString(), typed);
        QVERIFY(m_boxes->shown().isEmpty());
    }

    // The grid takes Tab for itself; Ctrl+Tab and Ctrl+Shift+Tab lead out of it to the buttons, also
    // from an open cell, and Shift+Tab from "Přidat" back in. Neither way moves the current row.
    void ctrlTabLeavesTheGrid_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("focus");
        QTest::newRow("last cell of the last row, where Tab adds a row") << 2 << 6 << "" << true << "Přidat";
        QTest::newRow("first cell, back") << 0 << 0 << "" << false << "Opravit";
        QTest::newRow("open cell with typed text") << 1 << 6 << "A" << true << "Přidat";
    }
    void ctrlTabLeavesTheGrid()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(bool, forward);
        QFETCH(QString, focus);
        goToCell(row, column);
        if (!typed.isEmpty())
            typeText(typed);
        if (forward)
            typeKey(Qt::Key_Tab, Qt::ControlModifier);
        else
            typeKey(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QVERIFY(button);
        QCOMPARE(button->text(), focus);
        QCOMPARE(list()->RecNo(), row);
        QCOMPARE(list()->RecordCount(), 3);
        // Text typed into the cell is in the row, which stays pending as when a click leaves the grid.
        QCOMPARE(list()->state(), typed.isEmpty() ? db::Query::State::Browse : db::Query::State::Edit);
        if (!typed.isEmpty())
            QCOMPARE(list()->FieldByName("VOLATLEKARE").AsString(), typed);

        Form1->Button1->setFocus(Qt::TabFocusReason);
        typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid()));
        QCOMPARE(grid()->currentIndex(), cell(row, column));
        QCOMPARE(list()->RecNo(), row);
        QCOMPARE(count(), 3);
        QVERIFY(m_boxes->shown().isEmpty());
    }

    // "Najít…" with phrases that look like the placeholders of a text template: each is searched as it
    // is typed, and a phrase not found is named whole.
    void findTakesEveryPhraseAsItIs_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("found"); // the entry's text; empty: "nenalezen"
        QTest::newRow("digit 5") << "5"
                                 << "Podávejte 5 dní";
        QTest::newRow("digit 2") << "2"
                                 << "Sleva 2 % z ceny";
        QTest::newRow("%1") << "%1"
                            << "Text %1 zůstává";
        QTest::newRow("%9") << "%9"
                            << "Vzorec %9x";
        QTest::newRow("per cent") << "2 %"
                                  << "Sleva 2 % z ceny";
        QTest::newRow("50, absent") << "50"
                                    << "";
        QTest::newRow("%1%2, absent") << "%1%2"
                                      << "";
    }
    void findTakesEveryPhraseAsItIs()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, found);
        m_modelTester.reset();
        destroyWindows();
        m_db->reset({QStringLiteral("první"), QStringLiteral("Podávejte 5 dní"), QStringLiteral("Sleva 2 % z ceny"),
                     QStringLiteral("Text %1 zůstává"), QStringLiteral("Vzorec %9x")});
        createWindows();
        auto watch = whenShown("QInputDialog", [&] {
            auto* edit = QApplication::activeModalWidget()->findChild<QLineEdit*>();
            edit->setFocus();
            edit->selectAll();
            typeText(phrase);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QApplication::setActiveWindow(Form1);
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
        if (found.isEmpty()) {
            QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("Text „%1“ nenalezen.").arg(phrase)});
            QCOMPARE(list()->FieldByName(QStringLiteral("OTAZKA")).AsString(), QStringLiteral("první"));
            return;
        }
        QCOMPARE(m_boxes->texts(), QStringList());
        QCOMPARE(list()->FieldByName(QStringLiteral("OTAZKA")).AsString(), found);
    }

    // Hostile data another client stored: an id at the INT maximum shows whole, and a direction override
    // is shown, not obeyed ("exe.txt" never reads as "txt.exe"); the cell's editor gets the text as stored.
    void hostileDataShowsAsStored()
    {
        m_modelTester.reset();
        destroyWindows();
        m_db->exec(QStringLiteral("INSERT INTO hlavni (id, OTAZKA) VALUES (2147483647, "
                                  "'Příloha \u202Etxt.exe a\u200Bb')"));
        createWindows();
        grid()->setFocus();
        typeKey(Qt::Key_End, Qt::ControlModifier);
        const QModelIndex id = cell(list()->RecNo(), 0);
        QCOMPARE(id.data().toString(), QStringLiteral("2147483647"));
        const int margin = grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid()) + 1;
        const int needed = QFontMetrics(grid()->font()).horizontalAdvance(QStringLiteral("2147483647")) + 2 * margin;
        QVERIFY2(grid()->visualRect(id).width() >= needed, qPrintable(QString::number(grid()->columnWidth(0))));
        const QModelIndex text = cell(list()->RecNo(), OtazkaColumn);
        QCOMPARE(text.data().toString(), QStringLiteral("Příloha <U+202E>txt.exe a<U+200B>b"));
        QCOMPARE(text.data(Qt::EditRole).toString(), QStringLiteral("Příloha \u202Etxt.exe a\u200Bb"));
    }

    // A text of 16 MB another client stored (in a table widened to MEDIUMTEXT): the grid shows its
    // start, the cell's editor and the editor take it whole, and an edit of another column of that
    // entry leaves it as stored.
    void megabytesOfTextShowTheirStart()
    {
        m_modelTester.reset();
        destroyWindows();
        m_db->exec(QStringLiteral("ALTER TABLE hlavni MODIFY OTAZKA MEDIUMTEXT"));
        const auto narrow = qScopeGuard([this] {
            m_db->exec(QStringLiteral("TRUNCATE TABLE hlavni"));
            m_db->exec(QStringLiteral("ALTER TABLE hlavni MODIFY OTAZKA TEXT"));
        });
        const QString sentence = QStringLiteral("Klíště v uchu. ");
        const qsizetype times = 888888;
        m_db->exec(QStringLiteral("INSERT INTO hlavni (ZVIRE, OTAZKA) VALUES ('pes', REPEAT('%1', %2))")
                       .arg(sentence)
                       .arg(times));
        createWindows();
        grid()->setFocus();
        typeKey(Qt::Key_End, Qt::ControlModifier);
        const QModelIndex text = cell(list()->RecNo(), OtazkaColumn);
        const QString shown = text.data().toString();
        QCOMPARE(shown.size(), ui::QueryModel::ShownLength + 1);
        QCOMPARE(shown.back(), QChar(0x2026));
        QVERIFY(sentence.repeated(100).startsWith(shown.chopped(1)));
        QCOMPARE(text.data(Qt::EditRole).toString().size(), sentence.size() * times);

        qsizetype inEditor = 0;
        auto watch = whenShown("TFotazka", [&] {
            inEditor = Fotazka->DBMemo1->toPlainText().size();
            Fotazka->Button2->click(); // "Zpět"
        });
        click(Form1->Button2); // "Opravit"
        QTRY_VERIFY(!Fotazka->isVisible());
        QCOMPARE(inEditor, sentence.size() * times);

        goToCell(list()->RecNo(), ZvireColumn);
        typeText(QStringLiteral("kočka"));
        typeKey(Qt::Key_Return);
        typeKey(Qt::Key_Up);
        QCOMPARE(list()->state(), db::Query::State::Browse);
        const QString big = QStringLiteral(" FROM hlavni WHERE OTAZKA LIKE 'Klíště%'");
        QCOMPARE(m_db->value(QStringLiteral("SELECT ZVIRE") + big).toString(), QStringLiteral("kočka"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT OTAZKA = REPEAT('%1', %2)").arg(sentence).arg(times) + big).toInt(),
                 1);
    }

    // A table not of the program's shape is named as the connection opens, before any list reads it, and
    // start-up ends: a link column of another type, with its type, and a missing column, with the columns
    // the program needs. Tried in a database of its own.
    void tableOfAnotherShapeIsNamed_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        const QString columns = QStringLiteral("id INT AUTO_INCREMENT PRIMARY KEY, ZVIRE VARCHAR(50), OTAZKA TEXT, "
                                               "ANO INT, %1, NEVIM INT, VOLATLEKARE CHAR(1)");
        QTest::newRow("NE as DOUBLE") << columns.arg(QStringLiteral("NE DOUBLE"))
                                      << "Tabulku hlavni nelze otevřít: NE je DOUBLE; odkazy musí být celá čísla";
        QTest::newRow("NE as text") << columns.arg(QStringLiteral("NE VARCHAR(10)"))
                                    << "NE je VARCHAR; odkazy musí být celá čísla";
        QTest::newRow("NE missing")
            << columns.arg(QStringLiteral("X INT"))
            << "Tabulce hlavni chybí sloupec NE. pawDesk potřebuje sloupce id, ZVIRE, OTAZKA, ANO, NE, NEVIM, "
               "VOLATLEKARE.";
        QTest::newRow("NE as BIGINT") << columns.arg(QStringLiteral("NE BIGINT")) << "";
    }
    void tableOfAnotherShapeIsNamed()
    {
        QFETCH(QString, table);
        QFETCH(QString, message);
        m_modelTester.reset();
        destroyWindows();
        TestDb admin(TestDb::Role::Admin);
        db::Settings s = TestDb::settings();
        s.database = QStringLiteral("pawdesk_shape");
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS pawdesk_shape"));
        admin.exec(QStringLiteral("CREATE DATABASE pawdesk_shape"));
        const auto drop = qScopeGuard([&] { admin.exec(QStringLiteral("DROP DATABASE IF EXISTS pawdesk_shape")); });
        admin.exec(QStringLiteral("CREATE TABLE pawdesk_shape.hlavni (%1)").arg(table));
        admin.exec(QStringLiteral("GRANT ALL PRIVILEGES ON pawdesk_shape.* TO '%1'@'%'").arg(s.userName));
        m_boxes->clear();
        createWindows(s);
        if (message.isEmpty()) {
            QCOMPARE(m_boxes->texts(), QStringList());
            QVERIFY(list()->Active());
        } else {
            // Start-up would end here; the fixture shows the main window all the same.
            QVERIFY(!m_boxes->texts().isEmpty());
            QVERIFY2(m_boxes->texts().constFirst().contains(message), qPrintable(m_boxes->texts().constFirst()));
            QVERIFY(!Form1->FDConnection1->Connected());
            QVERIFY(!Fotazka);
        }
        destroyWindows();
        createWindows();
    }

    // The size, the place and the column widths a user left are there at the next start; the text column
    // takes the room the others leave, also as the window grows.
    void sizeAndColumnWidthsAreRemembered()
    {
        QCOMPARE(grid()->columnWidth(OtazkaColumn), textColumnRoom());
        Form1->resize(900, 500);
        Form1->move(40, 30);
        grid()->horizontalHeader()->resizeSection(ZvireColumn, 130);
        QCoreApplication::processEvents();
        QCOMPARE(grid()->columnWidth(OtazkaColumn), textColumnRoom());
        const QRect geometry = Form1->geometry();
        m_modelTester.reset();
        destroyWindows();
        createWindows(configurationFor(TestDb::settings()), true);
        QCOMPARE(Form1->geometry(), geometry);
        QCOMPARE(grid()->columnWidth(ZvireColumn), 130);
        QCOMPARE(grid()->columnWidth(OtazkaColumn), textColumnRoom());
        const int text = grid()->columnWidth(OtazkaColumn);
        Form1->resize(1000, 500);
        QCoreApplication::processEvents();
        QCOMPARE(grid()->columnWidth(OtazkaColumn), text + 100);
        QCOMPARE(grid()->columnWidth(ZvireColumn), 130);
        // A new start of the test's own forgets them: the drawn size again.
        destroyWindows();
        createWindows();
        QCOMPARE(Form1->centralWidget()->size(), QSize(1080, 336));
    }

    // The status bar counts the entries on the server as the list opens, and follows a new entry saved, a
    // new row given up and an entry deleted; it names the server and says whether the link is encrypted.
    void statusBarCountsAndNamesTheLink()
    {
        QVERIFY(Form1->statusBar()->isVisible());
        QCOMPARE(status(), QStringLiteral("3 položky"));
        QCOMPARE(Form1->statusLine()->serverText(), QStringLiteral("Server: %1").arg(TestDb::settings().server));
        const QString cipher = Form1->FDConnection1->cipher();
        QCOMPARE(Form1->statusLine()->encryptionText(), cipher.isEmpty()
                                                            ? QStringLiteral("Spojení nešifrované")
                                                            : QStringLiteral("Spojení šifrované (%1)").arg(cipher));
        // A new row typed and saved by moving off it.
        goToCell(2, OtazkaColumn);
        typeKey(Qt::Key_Down);
        typeText(QStringLiteral("čtvrtá"));
        typeKey(Qt::Key_Up);
        QCOMPARE(list()->state(), db::Query::State::Browse);
        QCOMPARE(count(), 4);
        QCOMPARE(status(), QStringLiteral("4 položky"));
        // New rows given up, untouched by moving off and typed into by Esc, are no entries.
        goToCell(3, OtazkaColumn);
        typeKey(Qt::Key_Down);
        typeKey(Qt::Key_Up);
        typeKey(Qt::Key_Insert);
        QCOMPARE(list()->state(), db::Query::State::Insert);
        typeText(QStringLiteral("nic"));
        typeKey(Qt::Key_Escape);
        typeKey(Qt::Key_Escape);
        QCOMPARE(list()->state(), db::Query::State::Browse);
        QCOMPARE(count(), 4);
        QCOMPARE(status(), QStringLiteral("4 položky"));
        // Deleted with Ctrl+Delete, twice: "2 položky", after another user added three: read again, counted.
        for (int i = 0; i < 2; ++i) {
            goToCell(0, OtazkaColumn);
            m_boxes->answer({ui::mrOk});
            typeKey(Qt::Key_Delete, Qt::ControlModifier);
        }
        QCOMPARE(count(), 2);
        QCOMPARE(status(), QStringLiteral("2 položky"));
        for (int i = 0; i < 3; ++i)
            m_db->insert(QStringLiteral("od kolegy"));
        Form1->Obnovit1->trigger();
        QCOMPARE(status(), QStringLiteral("5 položek"));
    }

    // Ending the program with a changed row asks, whichever way it is ended: "Ano" saves, "Ne" drops,
    // "Zrušit" keeps the window with the row as typed. A row typed into and left unchanged asks nothing.
    void quittingAsksAboutThePendingRow_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        for (const char* way : {"Opravdu", "close box", "Ctrl+Q"}) {
            QTest::addRow("%s, Ano", way) << way << PendingEdit::Save << "uloženo"
                                          << "prvníuloženo";
            QTest::addRow("%s, Ne", way) << way << PendingEdit::Drop << "uloženo"
                                         << "první";
            QTest::addRow("%s, Zrušit", way) << way << PendingEdit::Stay << "uloženo"
                                             << "první";
        }
        QTest::newRow("unchanged") << "Ctrl+Q" << PendingEdit::Stay << ""
                                   << "první";
    }
    void quittingAsksAboutThePendingRow()
    {
        QFETCH(QString, way);
        QFETCH(int, answer);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        typeAtEndOfCell(0, OtazkaColumn, typed);
        m_boxes->answer({answer});
        if (way == QLatin1String("Opravdu"))
            Form1->Opravdu1->trigger();
        else if (way == QLatin1String("close box"))
            Form1->windowHandle()->close();
        else
            typeKey(Qt::Key_Q, Qt::ControlModifier);
        const bool asked = !typed.isEmpty();
        QCOMPARE(m_boxes->shown().size(), asked ? 1 : 0);
        if (asked) {
            const ui::MessageRecord& box = m_boxes->shown()[0];
            QCOMPARE(box.text, QStringLiteral("Uložit změny položky 1?"));
            QCOMPARE(box.buttons, QStringList({"Ano", "Ne", "Zrušit"}));
            QCOMPARE(box.defaultButton, QStringLiteral("Zrušit"));
        }
        const bool stays = asked && answer == PendingEdit::Stay;
        QCOMPARE(Form1->isVisible(), stays);
        QCOMPARE(stored(1), expected);
        if (stays) {
            QCOMPARE(list()->state(), db::Query::State::Edit);
            QCOMPARE(list()->FieldByName("OTAZKA").AsString(), QStringLiteral("prvníuloženo"));
        } else if (asked) {
            QCOMPARE(list()->state(), db::Query::State::Browse);
        }
    }
};

PAWDESK_GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
