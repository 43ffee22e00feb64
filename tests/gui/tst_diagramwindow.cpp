// The diagram window while its drawing is read and laid out on the diagram worker, driven with keys
// and clicks on a real server: the window answers input all along, "Přerušit" and Esc stop the drawing,
// a new depth or F5 supersedes it, and closing the window in the middle leaves nothing behind. (The
// summary spoken to screen readers is checked by the AT-SPI walk in tests/a11y.)
// A job that waits on a gate holds the worker, so that a drawing is under way for as long as a test
// needs, with no timing.
#include "common/TestDb.h"
#include "db/Query.h"
#include "gui/CloseOnExit.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "tree/DiagramLayout.h"
#include "tree/DiagramWorker.h"
#include "ui/Button.h"
#include "ui/DrawnShape.h"
#include "ui/ZoomView.h"
#include "windows/Unit1.h"
#include "windows/diagram.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>

#include <atomic>
#include <memory>

namespace {

// Holds the diagram worker until opened: the jobs posted meanwhile wait behind it.
class WorkerGate final
{
public:
    WorkerGate() : m_semaphore(std::make_shared<QSemaphore>())
    {
        tree::DiagramWorker::post([s = m_semaphore] { s->acquire(); });
    }
    ~WorkerGate() { open(); }
    Q_DISABLE_COPY_MOVE(WorkerGate)

    void open()
    {
        if (m_semaphore)
            m_semaphore->release();
        m_semaphore.reset();
    }

private:
    std::shared_ptr<QSemaphore> m_semaphore;
};

// Waits until the worker has run every job posted so far.
bool workerIdle()
{
    auto done = std::make_shared<std::atomic_bool>(false);
    tree::DiagramWorker::post([done] { *done = true; });
    return QTest::qWaitFor([&done] { return done->load(); }, 300000);
}

bool drawn(TFdiagram* d)
{
    return QTest::qWaitFor([d] { return !d->busy(); }, 300000);
}

// Types a depth into the spin box and presses Enter.
void setDepth(TFdiagram* d, int depth)
{
    d->SpinEdit1->setFocus();
    d->SpinEdit1->selectAll();
    QTest::keyClicks(d->SpinEdit1, QString::number(depth));
    QTest::keyClick(d->SpinEdit1, Qt::Key_Return);
}

} // namespace

class TestDiagramWindow final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<BoxScript> m_boxes;

    // Entry k leads to 2k ("Ano") and 2k + 1 ("Ne"); depth d below entry 1 holds 2^(d+1) - 1 boxes.
    void loadTree(int entries)
    {
        m_db->exec(QStringLiteral("insert into hlavni (id, ZVIRE, OTAZKA, ANO, NE, NEVIM, VOLATLEKARE) "
                                  "select seq, 'pes', concat('Štěká pes\u00a0č. ', seq, ' 🐕?'), "
                                  "if(2 * seq <= %1, 2 * seq, null), if(2 * seq + 1 <= %1, 2 * seq + 1, null), "
                                  "null, if(seq % 7 = 0, 'A', 'N') from seq_1_to_%1")
                       .arg(entries));
    }

    // Opens the diagram of entry 1 from the menu and runs `whileOpen` once its first drawing is done.
    void withDiagram(const std::function<void(TFdiagram*)>& whileOpen)
    {
        QVERIFY(Form1->FDQuery1->Locate(QStringLiteral("id"), 1));
        bool shown = false;
        auto watch = whenShown("TFdiagram", [&] {
            shown = true;
            auto* d = qobject_cast<TFdiagram*>(QApplication::activeModalWidget());
            CloseOnExit guard(d);
            QVERIFY(drawn(d));
            whileOpen(d);
        });
        Form1->Diagram1->trigger();
        QVERIFY(shown);
    }

private slots:
    void initTestCase() { m_db = std::make_unique<TestDb>(); }
    void init()
    {
        m_db->reset();
        m_boxes = std::make_unique<BoxScript>();
    }
    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
        QVERIFY(workerIdle());
    }

    // A large diagram laid out while keys zoom the view: each is handled while the layout runs, the
    // progress shows what is done and how many boxes, and the summary is raised to screen readers.
    void windowAnswersDuringLayout()
    {
        loadTree(1000);
        createWindows();
        withDiagram([](TFdiagram* d) {
            QCOMPARE(d->nodeItems().size(), std::size_t(63));
            QVERIFY(!d->ProgressBar1->isVisible());
            QVERIFY(!d->Button6->isVisible());

            WorkerGate gate;
            setDepth(d, 30);
            QVERIFY(d->busy());
            QVERIFY(d->ProgressBar1->isVisible());
            QVERIFY(d->Button6->isVisible());
            QCOMPARE(d->Label2->text(), QStringLiteral("Připojuji se…"));
            // The previous drawing stays, and answers keys.
            ui::ZoomView* v = d->View1;
            v->setFocus();
            const double before = v->zoom();
            QTest::keyClick(v, Qt::Key_Plus);
            QCOMPARE(v->zoom(), before * ui::ZoomView::Step);
            QCOMPARE(d->nodeItems().size(), std::size_t(63));

            // Let the worker go; keys keep being handled while it reads and lays out.
            QStringList phases;
            gate.open();
            int handled = 0;
            while (d->busy()) {
                if (!phases.contains(d->Label2->text()))
                    phases << d->Label2->text();
                const double z = v->zoom();
                QTest::keyClick(v, handled % 2 ? Qt::Key_Plus : Qt::Key_Minus);
                QVERIFY(v->zoom() != z || v->zoom() == ui::ZoomView::MinZoom);
                ++handled;
                QTest::qWait(20);
            }
            QCOMPARE(d->nodeItems().size(), std::size_t(1000));
            QCOMPARE(d->layout()->diagram().depth, 30);
            QCOMPARE(d->Label2->text(), QStringLiteral("Položek: 1000   chybí: 0   zpětné šipky: 0"));
            QVERIFY(!d->ProgressBar1->isVisible());
            QVERIFY(!d->Button6->isVisible());
            // What the progress said on the way, as far as the loop saw it.
            for (const QString& phase : phases)
                QVERIFY2(phase == QStringLiteral("Připojuji se…") ||
                             phase.startsWith(QStringLiteral("Čtu položky: ")) ||
                             phase == QStringLiteral("Rozmísťuji 1000 položek…") ||
                             phase == QStringLiteral("Kreslím 1000 položek…"),
                         qPrintable(phase));
            d->Button5->click();
        });
    }

    // "Přerušit" by a click and by Esc: the drawing stops at once, the one shown stays with a line
    // saying so, and what the worker still finishes is dropped. Esc with nothing under way closes.
    void interruptKeepsTheDrawing_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Přerušit") << false;
        QTest::newRow("Esc") << true;
    }
    void interruptKeepsTheDrawing()
    {
        QFETCH(bool, byEsc);
        loadTree(300);
        createWindows();
        withDiagram([byEsc](TFdiagram* d) {
            QCOMPARE(d->nodeItems().size(), std::size_t(63));
            QSignalSpy ended(d, &TFdiagram::workEnded);
            {
                WorkerGate gate;
                setDepth(d, 7);
                QVERIFY(d->busy());
                if (byEsc)
                    QTest::keyClick(d->View1, Qt::Key_Escape);
                else
                    QTest::mouseClick(d->Button6, Qt::LeftButton);
                QVERIFY(!d->busy());
                QVERIFY(d->isVisible());
                QCOMPARE(ended.size(), 1);
                QCOMPARE(d->Label2->text(), QStringLiteral("Přerušeno; zůstává diagram do hloubky 5."));
                QVERIFY(!d->Button6->isVisible());
            }
            QVERIFY(workerIdle());
            QCoreApplication::processEvents();
            QCOMPARE(d->nodeItems().size(), std::size_t(63));
            QCOMPARE(d->layout()->diagram().depth, 5);
            QCOMPARE(ended.size(), 1);

            // Enter draws the depth set after all; Esc then closes.
            QTest::keyClick(d->SpinEdit1, Qt::Key_Return);
            QVERIFY(d->busy());
            QVERIFY(drawn(d));
            QCOMPARE(d->nodeItems().size(), std::size_t(255));
            QTest::keyClick(d->View1, Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        });
    }

    // Stopped before anything was drawn, the window is empty and says so.
    void interruptTheFirstDrawing()
    {
        loadTree(300);
        createWindows();
        QVERIFY(Form1->FDQuery1->Locate(QStringLiteral("id"), 1));
        bool shown = false;
        WorkerGate gate;
        auto watch = whenShown("TFdiagram", [&] {
            shown = true;
            auto* d = qobject_cast<TFdiagram*>(QApplication::activeModalWidget());
            CloseOnExit guard(d);
            QVERIFY(d->busy());
            QTest::keyClick(d->View1, Qt::Key_Escape);
            QVERIFY(d->isVisible());
            QVERIFY(!d->layout());
            QVERIFY(d->nodeItems().empty());
            QCOMPARE(d->Label2->text(), QStringLiteral("Přerušeno; diagram není nakreslen."));
            gate.open();
            QVERIFY(workerIdle());
            QCoreApplication::processEvents();
            QVERIFY(!d->layout());
            // F5 draws it.
            QTest::keyClick(d->View1, Qt::Key_F5);
            QVERIFY(drawn(d));
            QCOMPARE(d->nodeItems().size(), std::size_t(63));
            d->Button5->click();
        });
        Form1->Diagram1->trigger();
        QVERIFY(shown);
    }

    // A new depth or F5 while a drawing is under way: only the last one
    // asked for is shown, once.
    void newRequestSupersedes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter") << QStringLiteral("Enter");
        QTest::newRow("F5") << QStringLiteral("F5");
    }
    void newRequestSupersedes()
    {
        QFETCH(QString, how);
        loadTree(300);
        createWindows();
        withDiagram([this, how](TFdiagram* d) {
            QSignalSpy ended(d, &TFdiagram::workEnded);
            WorkerGate gate;
            setDepth(d, 7);
            QVERIFY(d->busy());
            if (how == QLatin1String("Enter")) {
                setDepth(d, 6);
            } else {
                // F5 reads again: a change made meanwhile shows.
                m_db->exec(QStringLiteral("update hlavni set ANO = null where id = 2"));
                QTest::keyClick(d->View1, Qt::Key_F5);
            }
            QVERIFY(d->busy());
            gate.open();
            QVERIFY(drawn(d));
            QVERIFY(workerIdle());
            QCoreApplication::processEvents();
            QCOMPARE(ended.size(), 1);
            const std::size_t boxes = how == QLatin1String("F5") ? 255 - 63 : 127;
            QCOMPARE(d->nodeItems().size(), boxes);
            QCOMPARE(d->layout()->diagram().depth, how == QLatin1String("F5") ? 7 : 6);
            d->Button5->click();
        });
    }

    // Closing the window while its drawing is laid out: the window goes at once, and the worker's
    // result is dropped without touching it; the next diagram draws as usual.
    void closeDuringLayout_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("waiting for the worker") << true;
        QTest::newRow("laid out meanwhile") << false;
    }
    void closeDuringLayout()
    {
        QFETCH(bool, held);
        loadTree(1000);
        createWindows();
        QPointer<TFdiagram> window;
        withDiagram([&window, held](TFdiagram* d) {
            window = d;
            std::unique_ptr<WorkerGate> gate(held ? new WorkerGate : nullptr);
            setDepth(d, 30);
            QVERIFY(d->busy());
            QTest::mouseClick(d->Button5, Qt::LeftButton);
            QVERIFY(!d->isVisible());
        });
        // The window lived on the menu command's stack: it is gone, the worker may still be at work.
        QVERIFY(!window);
        QVERIFY(workerIdle());
        QCoreApplication::processEvents();
        withDiagram([](TFdiagram* d) {
            QCOMPARE(d->nodeItems().size(), std::size_t(63));
            d->Button5->click();
        });
    }
};

PAWDESK_GUI_TEST_MAIN(TestDiagramWindow)
#include "tst_diagramwindow.moc"
