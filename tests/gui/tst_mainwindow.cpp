// The main window on a real server: editing in place, the pending row, the editor's callers,
// start-up and the platform pieces it stands on.
#include "Application.h"
#include "Button.h"
#include "DBGrid.h"
#include "GuiFixture.h"
#include "Query.h"
#include "Startup.h"
#include "StyleManager.h"
#include "TestDb.h"
#include "Unit1.h"
#include "main_gui.h"
#include "otazka.h"

#include "DBMemo.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {
constexpr int OtazkaColumn = 2;
constexpr int AnoColumn = 3;
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<BoxScript> m_boxes;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;

    kb::Query* list() { return Form1->FDQuery1; }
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
    int count() { return m_db->value("select count(*) from hlavni").toInt(); }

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
    }

    void layoutAndTexts()
    {
        QCOMPARE(Form1->windowTitle(), QStringLiteral("pawDesk"));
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
        QCOMPARE(menus,
                 QStringList({"Hlavní nabídka: Přidat, Opravit", "Servis: Kontrola nové verze", "Konec: Opravdu"}));
        auto* model = grid()->model();
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c)
            titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(titles, QStringList({"id", "ZVIRE", "  Otázka / odpověď", "ANO", "NE", "NEVIM", "VOLATLEKARE"}));
        QCOMPARE(model->headerData(AnoColumn, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter,
                 int(Qt::AlignHCenter));
        QCOMPARE(grid()->columnWidth(OtazkaColumn), 700);
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable)); // id is read-only
        QVERIFY(model->flags(model->index(0, OtazkaColumn)) & Qt::ItemIsEditable);
    }

    // The focus starts on "Přidat", so Enter opens the editor on a new entry.
    void enterAtFirstShowAddsAnEntry()
    {
        bool shown = false;
        auto watch = whenShown("TFotazka", [&] {
            shown = true;
            QCOMPARE(list()->state(), kb::Query::State::Insert);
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
        QCOMPARE(list()->state(), kb::Query::State::Edit);
        QCOMPARE(grid()->model()->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("I"));
        QCOMPARE(stored(2), QStringLiteral("druhá"));
        typeKey(Qt::Key_Down);
        QCOMPARE(list()->RecNo(), 2);
        QCOMPARE(list()->state(), kb::Query::State::Browse);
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
        QCOMPARE(list()->state(), kb::Query::State::Insert);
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
        QCOMPARE(list()->state(), kb::Query::State::Insert);
        QCOMPARE(list()->RecNo(), 1);
        QCOMPARE(grid()->model()->data(grid()->model()->index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("2"));
        typeKey(Qt::Key_Escape);
        QCOMPARE(list()->RecordCount(), 3);
        QCOMPARE(list()->state(), kb::Query::State::Browse);

        // Esc first restores the open cell, then cancels the row.
        goToCell(0, OtazkaColumn);
        typeKey(Qt::Key_F2);
        typeText(QStringLiteral("xyz"));
        typeKey(Qt::Key_Escape);
        QVERIFY(!grid()->isEditing());
        QCOMPARE(list()->FieldByName("OTAZKA").AsString(), QStringLiteral("první"));
        QVERIFY(!list()->Modified());
        typeKey(Qt::Key_Escape);
        QCOMPARE(list()->state(), kb::Query::State::Browse);
        QCOMPARE(stored(1), QStringLiteral("první"));
    }

    void ctrlDeleteAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("remaining");
        QTest::newRow("OK deletes") << int(ui::mrOk) << 2;
        QTest::newRow("Cancel keeps") << int(ui::mrCancel) << 3;
    }
    void ctrlDeleteAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, remaining);
        goToCell(1, 1);
        m_boxes->answer({answer});
        typeKey(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(m_boxes->shown().size(), 1);
        QCOMPARE(m_boxes->shown()[0].text, QStringLiteral("Delete record?"));
        QCOMPARE(m_boxes->shown()[0].caption, QStringLiteral("Confirm"));
        QCOMPARE(m_boxes->shown()[0].buttons, QStringList({"OK", "Cancel"}));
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
        typeKey(Qt::Key_Down);
        QCOMPARE(m_boxes->shown().size(), 1);
        QVERIFY(m_boxes->shown()[0].text.contains(QStringLiteral("affected 0 records instead of 1")));
        QCOMPARE(m_boxes->shown()[0].caption, ui::Application::instance()->Title());
        QCOMPARE(list()->RecNo(), 0);
        QCOMPARE(grid()->currentIndex().row(), 0);
        QCOMPARE(list()->state(), kb::Query::State::Edit);
        QCOMPARE(list()->FieldByName("otazka").AsString(), QStringLiteral("první!"));
        QVERIFY(grid()->hasFocus());
    }

    void textAnIntegerColumnCannotTake()
    {
        goToCell(0, AnoColumn);
        typeText(QStringLiteral("ab"));
        typeKey(Qt::Key_Down);
        QCOMPARE(m_boxes->shown().size(), 1);
        QVERIFY(m_boxes->shown()[0].text.contains(QStringLiteral("not a valid integer")));
        QCOMPARE(list()->RecNo(), 0);
        QCOMPARE(list()->state(), kb::Query::State::Edit);
        QVERIFY(grid()->hasFocus());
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
        QCOMPARE(list()->state(), kb::Query::State::Edit);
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
        QCOMPARE(list()->state(), kb::Query::State::Edit);
        typeKey(Qt::Key_F2);
        QVERIFY(grid()->isEditing());
        typeKey(Qt::Key_Escape);
        QVERIFY(!grid()->isEditing());
        QCOMPARE(list()->state(), kb::Query::State::Browse);
        QCOMPARE(list()->FieldByName("otazka").AsString(), QStringLiteral("první"));
    }

    void addingWritesThePendingRowFirst()
    {
        goToCell(1, OtazkaColumn);
        typeText(QStringLiteral("nový text"));
        bool editorShown = false;
        auto watch = whenShown("TFotazka", [&] {
            editorShown = true;
            QCOMPARE(list()->state(), kb::Query::State::Insert);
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
        QCOMPARE(list()->state(), kb::Query::State::Edit);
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
            QCOMPARE(list()->state(), kb::Query::State::Insert);
            Fotazka->DBMemo1->setPlainText(QStringLiteral("první záznam"));
            Fotazka->Button1->click(); // "Uložit"
        });
        Form1->Button2->click();
        QCOMPARE(count(), 1);
        QCOMPARE(stored(1), QStringLiteral("první záznam"));
    }

    void quittingDropsThePendingRow()
    {
        goToCell(0, OtazkaColumn);
        typeText(QStringLiteral("neuloženo"));
        Form1->Opravdu1->trigger();
        QTest::qWait(20);
        QVERIFY(!Form1->isVisible());
        destroyWindows();
        QCOMPARE(stored(1), QStringLiteral("první"));
    }
};

PAWDESK_GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
