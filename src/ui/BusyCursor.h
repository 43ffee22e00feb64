#pragma once

#include <QGuiApplication>

namespace ui {

// Shows the busy cursor while a blocking database call or download runs.
class BusyCursor final
{
    Q_DISABLE_COPY_MOVE(BusyCursor)

public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace ui
