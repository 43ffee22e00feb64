// The main window and the editor on the screen the test is given (a 1024 x 768 laptop, or a large screen
// at scale factor 2): each opens within the screen's available area with every control on it, and
// the lists and texts grow with the window.
#include "common/TestDb.h"
#include "db/Query.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/Button.h"
#include "ui/DBCheckBox.h"
#include "ui/DBEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBMemo.h"
#include "windows/Unit1.h"
#include "windows/otazka.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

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
        if (!control->isVisible() || !area.contains(onScreen) || !window->rect().contains(inWindow) ||
            control->width() < 20 || control->height() < 15)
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
};

PAWDESK_GUI_TEST_MAIN(TestScreens)
#include "tst_screens.moc"
