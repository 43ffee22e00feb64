// The main window, the editor and the windows of the menu "Strom" on the screen the test is given (a
// 1024 x 768 laptop, a large screen at scale factor 2, or the laptop at scale factor 2 for the tree's
// windows): each opens within the screen's available area with every control on it, and the lists and
// texts grow with the window.
#include "common/TestDb.h"
#include "db/Query.h"
#include "gui/CloseOnExit.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/Button.h"
#include "ui/DBCheckBox.h"
#include "ui/DBEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBMemo.h"
#include "ui/ZoomView.h"
#include "windows/Unit1.h"
#include "windows/diagram.h"
#include "windows/kontrola.h"
#include "windows/otazka.h"
#include "windows/strom.h"
#include "windows/vyzkouset.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// What of `window` and of its controls lies off the screen's available area, or is cut off by the
// window's edge: empty when everything is in reach.
QStringList outOfReach(QWidget* window, const QList<QWidget*>& controls)
{
    QStringList out;
    const QRect area = window->screen()->availableGeometry();
    if (!area.contains(window->frameGeometry()))
        out << QStringLiteral("the window %1 in %2")
                   .arg(QDebug::toString(window->frameGeometry()), QDebug::toString(area));
    for (QWidget* control : controls) {
        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
        // Squeezed: smaller than a usable button or text, unless the control is that small by nature.
        const QSize usable = control->sizeHint().boundedTo(QSize(20, 15));
        if (!control->isVisible() || !area.contains(onScreen) || !window->rect().contains(inWindow) ||
            control->width() < usable.width() || control->height() < usable.height())
            out << QStringLiteral("%1 \"%2\" at %3")
                       .arg(QString::fromLatin1(control->metaObject()->className()), control->accessibleName(),
                            QDebug::toString(inWindow));
    }
    return out;
}

// The sizes of the widgets, for telling that each grew.
QList<QSize> sizesOf(const QList<QWidget*>& widgets)
{
    QList<QSize> sizes;
    for (QWidget* w : widgets)
        sizes << w->size();
    return sizes;
}

bool eachGrew(const QList<QSize>& before, const QList<QSize>& after)
{
    for (qsizetype i = 0; i < before.size(); ++i)
        if (after[i].width() <= before[i].width() || after[i].height() <= before[i].height())
            return false;
    return true;
}

// Every control of the window that the user can reach now: its visible buttons, texts, lists and bars,
// found by type, so that a control added later is held to the same rule.
QList<QWidget*> visibleControls(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible())
            continue;
        // A list's own scroll bars and header buttons are parts of the list.
        if (qobject_cast<QAbstractItemView*>(w->parentWidget()) ||
            qobject_cast<QAbstractItemView*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QAbstractItemView*>(w) || qobject_cast<QProgressBar*>(w))
            controls << w;
    }
    return controls;
}

// At the window's smallest size every control is still in reach, and from there to the size it opened
// at each of `growing` grows both ways; the window ends at the size it opened at.
QStringList checkResizing(QWidget* window, const QList<QWidget*>& growing)
{
    QStringList faults;
    const QSize opened = window->size();
    window->resize(window->minimumSizeHint());
    if (window->size() == opened)
        faults << QStringLiteral("opened at its smallest size %1").arg(QDebug::toString(opened));
    for (const QString& fault : outOfReach(window, visibleControls(window)))
        faults << QStringLiteral("at %1: %2").arg(QDebug::toString(window->size()), fault);
    const QList<QSize> smallest = sizesOf(growing);
    window->resize(opened);
    if (!eachGrew(smallest, sizesOf(growing)))
        faults << QStringLiteral("the lists did not grow from %1 to %2")
                      .arg(QDebug::toString(smallest), QDebug::toString(sizesOf(growing)));
    return faults;
}

} // namespace

class TestScreens final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<BoxScript> m_boxes;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDb>();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        qInfo("available area %dx%d at scale %g", area.width(), area.height(),
              QGuiApplication::primaryScreen()->devicePixelRatio());
        // Smaller than either window's drawn size: the test means something only so.
        QVERIFY(area.width() < 1294);
    }

    void init()
    {
        m_db->reset();
        m_db->insert(QStringLiteral("Kašle pes?"), 2, 3, QStringLiteral("N"));
        m_db->insert(QStringLiteral("Jděte k veterináři."));
        m_db->insert(QStringLiteral("Sledujte stav. 🐕"));
        m_boxes = std::make_unique<BoxScript>();
        createWindows();
    }

    void cleanup()
    {
        destroyWindows();
        m_boxes.reset();
    }

    void mainWindow()
    {
        QVERIFY(Form1->isVisible());
        QVERIFY(Form1->width() < 1080);
        const QList<QWidget*> controls = {Form1->Button1, Form1->Button2, Form1->DBGrid1};
        QCOMPARE(outOfReach(Form1, controls), QStringList());
        const QList<QSize> before = sizesOf({Form1->DBGrid1});
        Form1->resize(Form1->size() - QSize(200, 100));
        const QList<QSize> smaller = sizesOf({Form1->DBGrid1});
        Form1->resize(Form1->size() + QSize(200, 100));
        QVERIFY(eachGrew(smaller, sizesOf({Form1->DBGrid1})));
        QCOMPARE(sizesOf({Form1->DBGrid1}), before);
        QCOMPARE(outOfReach(Form1, controls), QStringList());
        // The cell being edited is named by its column and row for a screen reader.
        QApplication::setActiveWindow(Form1);
        Form1->DBGrid1->setFocus();
        Form1->DBGrid1->setCurrentIndex(Form1->DBGrid1->model()->index(1, 2));
        typeKey(Qt::Key_F2);
        QVERIFY(QApplication::focusWidget() != Form1->DBGrid1);
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Otázka / odpověď, řádek 2"));
        typeKey(Qt::Key_Escape);
    }

    // Every control of the editor is in reach, the keyboard saves from it, and what the window gains
    // goes to the texts and the answers list.
    void editor()
    {
        QVERIFY(inEditor(0, [&] {
            TFotazka* f = Fotazka;
            const QList<QWidget*> controls = {f->Button5, f->DBGrid1, f->Button1,      f->Button2, f->Button3,
                                              f->Button4, f->DBEdit1, f->DBEdit2,      f->DBMemo1, f->DBCheckBox1,
                                              f->Memo1,   f->Memo2,   f->Panel2Caption};
            QCOMPARE(outOfReach(f, controls), QStringList());
            QVERIFY(f->width() < 1294);
            const QList<QWidget*> growing = {f->DBMemo1, f->Memo1, f->Memo2, f->DBGrid1};
            const QSize opened = f->size();
            f->resize(opened - QSize(150, 80));
            QCOMPARE(outOfReach(f, controls), QStringList());
            const QList<QSize> smaller = sizesOf(growing);
            f->resize(opened);
            QVERIFY(eachGrew(smaller, sizesOf(growing)));
            // The answers list shows its texts, not only the ids.
            QVERIFY2(f->DBGrid1->viewport()->width() > f->DBGrid1->columnWidth(0) + 100,
                     qPrintable(QString::number(f->DBGrid1->viewport()->width())));
            f->DBMemo1->setFocus();
            typeKey(Qt::Key_A, Qt::ControlModifier);
            typeText(QStringLiteral("Kašle pes? Ano."));
            f->Button1->setFocus(Qt::TabFocusReason);
            typeKey(Qt::Key_Return);
        }));
        QCOMPARE(m_db->value(QStringLiteral("select OTAZKA from hlavni where id = 1")).toString(),
                 QStringLiteral("Kašle pes? Ano."));
    }

    // "Strom": its commands and the tree in reach, the tree taking what the window gains; so too with the
    // edit panel open beside the tree, whose texts then share the gain.
    void treeWindow()
    {
        bool shown = false;
        auto watch = whenShown("TFstrom", [&] {
            shown = true;
            auto* strom = qobject_cast<TFstrom*>(QApplication::activeModalWidget());
            QVERIFY(strom);
            CloseOnExit guard(strom);
            const QList<QWidget*> controls = visibleControls(strom);
            QVERIFY(controls.contains(strom->TreeView1));
            QVERIFY(controls.contains(strom->Button3));
            QCOMPARE(outOfReach(strom, controls).join(QStringLiteral("; ")), QString());
            QCOMPARE(checkResizing(strom, {strom->TreeView1}).join(QStringLiteral("; ")), QString());

            // F2 edits the entry in the panel beside the tree.
            strom->TreeView1->setCurrentItem(strom->TreeView1->topLevelItem(0));
            strom->TreeView1->setFocus();
            QTest::keyClick(strom->TreeView1, Qt::Key_F2);
            // The layouts settle on the panel as the event loop runs, before the user can act again.
            QApplication::processEvents();
            QList<QWidget*> texts;
            for (QWidget* w : visibleControls(strom))
                if (qobject_cast<QPlainTextEdit*>(w))
                    texts << w;
            QCOMPARE(texts.size(), 1);
            QVERIFY(visibleControls(strom).size() > controls.size());
            QCOMPARE(outOfReach(strom, visibleControls(strom)).join(QStringLiteral("; ")), QString());
            QCOMPARE(checkResizing(strom, {strom->TreeView1, texts.front()}).join(QStringLiteral("; ")), QString());
            QCOMPARE(outOfReach(strom, visibleControls(strom)).join(QStringLiteral("; ")), QString());
            strom->Button3->click();
        });
        Form1->Stromodaktulnpoloky1->trigger();
        QVERIFY(shown);
    }

    // "Kontrola odkazů": the bar, the commands and the findings in reach, the findings taking what the
    // window gains.
    void linkCheckWindow()
    {
        bool shown = false;
        auto look = [&shown](TFkontrola* k) {
            shown = true;
            CloseOnExit guard(k);
            const QList<QWidget*> controls = visibleControls(k);
            for (QWidget* w : QList<QWidget*>{k->ProgressBar1, k->TreeView1, k->Button1, k->Button2, k->Button3,
                                              k->Button4, k->Button5})
                QVERIFY(controls.contains(w));
            QCOMPARE(outOfReach(k, controls).join(QStringLiteral("; ")), QString());
            QCOMPARE(checkResizing(k, {k->TreeView1}).join(QStringLiteral("; ")), QString());
            QCOMPARE(outOfReach(k, controls).join(QStringLiteral("; ")), QString());
            k->Button5->click();
        };
        auto watch = whenShown("TFkontrola", [&] {
            auto* k = qobject_cast<TFkontrola*>(QApplication::activeModalWidget());
            QVERIFY(k);
            // The check starts once the window shows; the findings are looked at once it has ended.
            if (!k->running() && k->report())
                look(k);
            else
                QObject::connect(
                    k, &TFkontrola::checkEnded, k, [&look, k] { look(k); },
                    static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        });
        Form1->Kontrolaodkaz1->trigger();
        QVERIFY(shown);
    }

    // "Vyzkoušet": the text, the answers and the path in reach, the text taking what the window gains.
    void walkWindow()
    {
        bool shown = false;
        auto watch = whenShown("TFvyzkouset", [&] {
            shown = true;
            auto* w = qobject_cast<TFvyzkouset*>(QApplication::activeModalWidget());
            QVERIFY(w);
            CloseOnExit guard(w);
            const QList<QWidget*> controls = visibleControls(w);
            for (QWidget* c : QList<QWidget*>{w->Memo1, w->Button1, w->Button2, w->Button3, w->Button4, w->Button5})
                QVERIFY(controls.contains(c));
            QCOMPARE(outOfReach(w, controls).join(QStringLiteral("; ")), QString());
            QCOMPARE(checkResizing(w, {w->Memo1}).join(QStringLiteral("; ")), QString());
            // The path line is shortened to the label's width, whatever the window's.
            QVERIFY(w->Label3->fontMetrics().horizontalAdvance(w->Label3->text()) <= w->Label3->contentsRect().width());
            w->Button5->click();
        });
        Form1->Vyzkouet1->trigger();
        QVERIFY(shown);
    }

    // The diagram: its commands, its state and the drawing in reach, the drawing taking what the
    // window gains.
    void diagramWindow()
    {
        bool shown = false;
        auto watch = whenShown("TFdiagram", [&] {
            shown = true;
            auto* d = qobject_cast<TFdiagram*>(QApplication::activeModalWidget());
            QVERIFY(d);
            CloseOnExit guard(d);
            QVERIFY(QTest::qWaitFor([d] { return !d->busy(); }, 60000));
            QList<QWidget*> controls = visibleControls(d);
            controls << d->View1 << d->SpinEdit1;
            for (QWidget* c : QList<QWidget*>{d->Button1, d->Button2, d->Button3, d->Button4, d->Button5})
                QVERIFY(controls.contains(c));
            QCOMPARE(outOfReach(d, controls).join(QStringLiteral("; ")), QString());
            QCOMPARE(checkResizing(d, {d->View1}).join(QStringLiteral("; ")), QString());
            d->Button5->click();
        });
        Form1->Diagram1->trigger();
        QVERIFY(shown);
    }
};

PAWDESK_GUI_TEST_MAIN(TestScreens)
#include "tst_screens.moc"
