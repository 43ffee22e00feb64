/*
 * Runs the window program and turns escaped exceptions into message boxes. While the event loop
 * runs, notify catches what a handler throws and gives it to HandleException, which offers choices
 * for the database conflicts and leaves the rest to ShowException. Failures of start-up go through
 * guardedStartup to ShowApplicationError instead. Initialize belongs before Run: it turns off
 * quitting with the last window, and Run turns that on again for the main window.
 */
#include "ui/Application.h"

#include "db/DeleteConflict.h"
#include "db/Error.h"
#include "db/RowGone.h"
#include "db/UncertainInsert.h"
#include "db/UpdateConflict.h"
#include "ui/ConflictWindow.h"
#include "ui/MessageBoxes.h"

#include <QFileInfo>
#include <QWidget>

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace ui {

namespace {
QString exceptionKind(const std::exception& e)
{
    int status = 0;
    // The demangled name is allocated with malloc, so the pointer frees it with std::free. If
    // demangling fails, the raw type name is shown.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
}
} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

Application::~Application() = default;

Application* Application::instance()
{
    // Null when there is no application object or it is of another class; the static error
    // functions then take the title from the file path.
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::Initialize()
{
    setQuitOnLastWindowClosed(false);
}

int Application::Run()
{
    // Without a created form there is nothing to show, and the program ends with exit code 0.
    if (!m_mainForm)
        return 0;
    // The program ends when the main window closes.
    m_mainForm->setAttribute(Qt::WA_QuitOnClose, true);
    setQuitOnLastWindowClosed(true);
    m_mainForm->show();
    return exec();
}

QString Application::programTitle(const QString& programFile)
{
    QString name = QFileInfo(programFile).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // Cutting at the first full stop turns "pawDesk.old.exe" into "pawDesk", and the return below
    // makes that "pawdesk": the first letter keeps its case. A name that begins with a full stop
    // becomes empty.
    if (dot >= 0)
        name.truncate(dot);
    return name.isEmpty() ? name : name.left(1) + name.mid(1).toLower();
}

QString Application::Title() const
{
    return programTitle(applicationFilePath());
}

QString Application::errorText(const QString& message)
{
    // The comparison is by character code: letters, digits and "?" (63) lie above "." (46) and get
    // a full stop, while "!" (33) and ")" (41) do not.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void Application::ShowException(const std::exception& e)
{
    const QString title = instance() ? instance()->Title() : programTitle(QCoreApplication::applicationFilePath());
    // What the user can act on in the box, the server's own words behind "Podrobnosti".
    if (const auto* error = dynamic_cast<const db::Error*>(&e))
        MessageBoxes::show(title, errorText(error->message()), MsgIcon::Stop, mbOK, error->details());
    else
        MessageBoxes::show(title, errorText(QString::fromUtf8(e.what())), MsgIcon::Stop, mbOK);
}

void Application::HandleException(std::exception_ptr e)
{
    // Rethrowing lets the catch clauses sort the exception by its type. The clause for
    // std::exception has to stay behind the database ones, as it would take any of them derived
    // from it.
    try {
        std::rethrow_exception(e);
    } catch (const db::UncertainInsert& ex) {
        // Only the user can tell whether the row reached the server: the list shows what it has.
        const int answer = MessageBoxes::choose(
            instance() ? instance()->Title() : programTitle(QCoreApplication::applicationFilePath()),
            errorText(ex.message()) +
                QStringLiteral("\n\nPodívejte se v hlavním seznamu, zda tam položka je („Obnovit (F5)“ ji přečte "
                               "znovu). „Vložit znovu“: příští uložení ji vloží jako novou. „Zrušit“: zatím zůstane "
                               "neuložená."),
            MsgIcon::Warning, {{QStringLiteral("Vložit znovu"), mrOk}, {QStringLiteral("Zrušit"), mrCancel}},
            ex.details());
        if (answer == mrOk)
            ex.insertAgain();
    } catch (const db::UpdateConflict& ex) {
        // Nothing was written: the user decides whose values count.
        try {
            ConflictWindow::decide(ex);
        } catch (...) {
            HandleException(std::current_exception());
        }
    } catch (const db::RowGone& ex) {
        try {
            ConflictWindow::decide(ex);
        } catch (...) {
            HandleException(std::current_exception());
        }
    } catch (const db::DeleteConflict& ex) {
        try {
            ConflictWindow::decide(ex);
        } catch (...) {
            HandleException(std::current_exception());
        }
    } catch (const std::exception& ex) {
        ShowException(ex);
    } catch (...) {
        // What was thrown is no std::exception and has no text to show, so a fixed message takes
        // its place.
        ShowException(std::runtime_error("Unknown error"));
    }
}

void Application::ShowApplicationError(const std::exception& e)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const auto* error = dynamic_cast<const db::Error*>(&e);
    // A database error with details gets the plain box, with the details kept apart; other
    // exceptions are shown with their type and the program file's name.
    if (error && !error->details().isEmpty()) {
        MessageBoxes::show(QStringLiteral("pawDesk"), errorText(error->message()), MsgIcon::Stop, mbOK,
                           error->details());
        return;
    }
    const QString text = QStringLiteral("Exception %1 in module %2.\n%3")
                             .arg(exceptionKind(e), program, errorText(QString::fromUtf8(e.what())));
    MessageBoxes::show(QStringLiteral("Application Error"), text, MsgIcon::Stop, mbOK);
}

int Application::guardedStartup(const std::function<int()>& startup)
{
    try {
        return startup();
    } catch (const std::exception& e) {
        ShowApplicationError(e);
    } catch (...) {
        ShowApplicationError(std::runtime_error("Unknown error"));
    }
    return 1;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Exceptions must not pass through Qt's event loop, so they end here, and the event is
        // reported as not handled.
        HandleException(std::current_exception());
    }
    return false;
}

} // namespace ui
