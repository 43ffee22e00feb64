/*
 * Drives the program's real windows from GUI tests: it builds and shows the main window, opens the
 * editor and the tree through the main window's own controls, and types into whatever has the
 * focus. A modal window holds up the call that opens it, so the work inside it is armed beforehand
 * on a polling timer that fires in the window's event loop. Message boxes are either answered at
 * once by a callback or clicked by a similar timer. The helpers share the global Form1 and
 * Fotazka, so createWindows() must come before inEditor() and inTree().
 */
#include "gui/GuiFixture.h"

#include "common/TestDb.h"
#include "db/Query.h"
#include "gui/CloseOnExit.h"
#include "text/xProcs.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "windows/PendingEdit.h"
#include "windows/Unit1.h"
#include "windows/WindowState.h"
#include "windows/hledat.h"
#include "windows/otazka.h"
#include "windows/strom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

BoxScript::BoxScript()
{
    ui::MessageBoxes::setAnswerer([this](const ui::MessageRecord& record) {
        m_shown.append(record);
        // The hook runs before the answers are looked at, so it may still queue the answer to this
        // very box with answer().
        if (m_onShown)
            m_onShown(record);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        // Unscripted, the question about a changed row that a window leaves is answered "Ne": the row is
        // dropped, as "Zpět" and the program's end did before they asked.
        if (record.buttons == QStringList({QStringLiteral("Ano"), QStringLiteral("Ne"), QStringLiteral("Zrušit")}))
            return PendingEdit::Drop;
        if (record.buttons.value(0) == QLatin1String("Cancel"))
            return int(ui::mrCancel);
        if (record.buttons.value(0) == QLatin1String("Close"))
            return int(ui::mrClose);
        return int(ui::mrOk);
    });
}

BoxScript::~BoxScript()
{
    // The installed callback captures this object, so it must be taken out before the object goes.
    ui::MessageBoxes::setAnswerer({});
}

QStringList BoxScript::texts() const
{
    QStringList out;
    for (const auto& r : m_shown)
        out << r.text;
    return out;
}

RealBoxes::RealBoxes(QString button) : m_button(std::move(button))
{
    auto* timer = new QTimer();
    m_timer.reset(timer);
    timer->setInterval(20);
    // With the timer as context, the connection ends when m_timer is destroyed. A box with no
    // button of exactly this text stays open and is looked at again at the next tick.
    QObject::connect(timer, &QTimer::timeout, timer, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == m_button) {
                m_texts << box->text();
                m_formats << box->textFormat();
                const QRect screen = box->screen()->availableGeometry();
                QStringList off;
                if (!screen.contains(box->frameGeometry()))
                    off << QStringLiteral("frame");
                // Button positions are turned into screen coordinates and must fit whole: on an
                // area 1920 wide starting at 0, a button at x 1900 that is 80 wide is listed.
                for (QAbstractButton* each : box->buttons())
                    if (!screen.contains(QRect(each->mapToGlobal(QPoint(0, 0)), each->size())))
                        off << each->text();
                // Appended even when empty, so that one index means the same box in m_texts,
                // m_formats and m_offScreen. All three are filled before the click, which can end
                // the box.
                m_offScreen << off;
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
    });
    timer->start();
}

RealBoxes::~RealBoxes() = default;

void createWindows()
{
    createWindows(TestDb::settings());
}

void createWindows(const db::Settings& settings)
{
    createWindows(configurationFor(settings));
}

pawdesk::Configuration configurationFor(const db::Settings& settings)
{
    return pawdesk::Configuration{settings, {}, xProcs::fileProgramPath()};
}

void createWindows(const pawdesk::Configuration& configuration, bool keepState)
{
    // The state file has to go before the forms are created, or they could start with remembered
    // sizes.
    if (!keepState)
        QFile::remove(WindowState::path());
    auto* app = ui::Application::instance();
    pawdesk::applyLook();
    pawdesk::createForms(*app, configuration);
    Form1->show();
    // Without an active window there is no focus widget, and typeKey() and typeText() abort.
    QApplication::setActiveWindow(Form1);
    if (!QTest::qWaitForWindowExposed(Form1))
        qWarning("main window not exposed");
}

std::unique_ptr<QObject> whenShown(const char* className, std::function<void()> whileOpen)
{
    const QString name = QString::fromLatin1(className);
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, t, [t, name, whileOpen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isModal() && QString::fromLatin1(w->metaObject()->className()) == name) {
                // Stopped first, because whileOpen may run an event loop of its own, in which the
                // timer would fire again and start it a second time.
                t->stop();
                QApplication::setActiveWindow(w);
                whileOpen();
                return;
            }
        }
    });
    t->start();
    return timer;
}

bool inEditor(int index, const std::function<void()>& whileOpen, bool closeBox)
{
    bool shown = false;
    // The lambda holds references to locals, which is sound because watch is destroyed before they
    // are, on return.
    auto watch = whenShown("TFotazka", [&] {
        shown = true;
        whileOpen();
        // whileOpen may have ended the editor itself; then there is nothing left to close.
        if (!Fotazka->isVisible())
            return;
        if (closeBox)
            Fotazka->close();
        else
            Fotazka->Button2->click();
    });
    if (index < 0) {
        Form1->Button1->click();
    } else {
        Form1->FDQuery1->setRecNo(index);
        Form1->Button2->click();
    }
    return shown;
}

bool inTree(qint64 id, const std::function<void(TFstrom*)>& inside)
{
    if (!Form1->FDQuery1->Locate(QStringLiteral("id"), id))
        return false;
    bool shown = false;
    auto watch = whenShown("TFstrom", [&] {
        shown = true;
        auto* strom = qobject_cast<TFstrom*>(QApplication::activeModalWidget());
        // Set up before inside() runs, so a failed check that returns early still closes the tree
        // and lets trigger() return.
        CloseOnExit guard(strom);
        strom->TreeView1->setFocus();
        inside(strom);
    });
    Form1->Stromodaktulnpoloky1->trigger();
    return shown;
}

void typeKey(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        qFatal("typing with no widget in focus");
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

void typeText(const QString& text)
{
    // QTest's own typing takes Latin-1 only; Czech letters are sent as the key events a keyboard gives.
    // A character outside the basic plane (an emoji) is one key event carrying both halves.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Checked for each character, since handling the previous one may have moved or dropped
        // the focus.
        if (!QApplication::focusWidget())
            qFatal("typing with no widget in focus");
        const QChar c = text.at(i);
        QString typed(c);
        if (c.isHighSurrogate() && i + 1 < text.size())
            typed += text.at(++i);
        // Qt's letter key codes are the capitals' code points: "a" gives 0x41, which is Qt::Key_A,
        // while the event's text keeps the small letter. A surrogate pair has no such code.
        const int key = typed.size() == 1 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
}
