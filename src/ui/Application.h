#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <utility>

namespace ui {

// The application object. It catches every exception that escapes an event handler and shows it in
// the default error box; the program then goes on.
class Application final : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Application)

public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* instance();

    void Initialize();
    // Start-up's own step; here the main window is the program's only top-level window with a
    // taskbar entry anyway, so there is nothing to set.
    void setMainFormOnTaskBar(bool) {}

    // Creates a window hidden; the first one created becomes the main window. An exception escapes
    // to the caller (start-up then ends with "Application Error").
    template <typename T, typename... Args> void CreateForm(T*& reference, Args&&... args)
    {
        reference = new T(std::forward<Args>(args)...);
        if (!m_mainForm)
            m_mainForm = reference;
    }

    // Shows the main window and runs the message loop until it closes.
    int Run();

    // The program file's name up to its first full stop, letters after the first in lower case.
    static QString programTitle(const QString& programFile);
    QString Title() const;

    // The default error box for a failure that ended a handler.
    static void ShowException(const std::exception& e);
    static void HandleException(std::exception_ptr e);
    // The message as the default error box shows it: a full stop added after a last character
    // whose code is above that of ".".
    static QString errorText(const QString& message);

    // Start-up failure outside every handler: the "Application Error" box.
    static void ShowApplicationError(const std::exception& e);

    // Runs start-up; an exception escaping it shows "Application Error" and gives exit code 1.
    static int guardedStartup(const std::function<int()>& startup);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QWidget* m_mainForm = nullptr;
};

} // namespace ui
