#pragma once

#include <QPointer>
#include <QWidget>

// Closes the window when a failed check leaves a callback early, so that the test goes on.
class CloseOnExit final
{
public:
    explicit CloseOnExit(QWidget* window) : m_window(window) {}
    ~CloseOnExit()
    {
        if (m_window && m_window->isVisible())
            m_window->close();
    }
    Q_DISABLE_COPY_MOVE(CloseOnExit)

private:
    QPointer<QWidget> m_window;
};
