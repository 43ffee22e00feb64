#pragma once

#include <QGuiApplication>
#include <QTimer>

namespace ui {

// Shows the busy cursor while a blocking database call or download runs.
class BusyCursor final
{
    Q_DISABLE_COPY_MOVE(BusyCursor)

public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

    // Shows the busy cursor until the program is idle again: for a call that blocks without a scope
    // of its own to hold a BusyCursor (every statement on the connection).
    static void untilIdle()
    {
        static bool shown = false;
        if (shown)
            return;
        shown = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QTimer::singleShot(0, [] {
            shown = false;
            QGuiApplication::restoreOverrideCursor();
        });
    }
};

} // namespace ui
