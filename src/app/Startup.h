#pragma once

#include <QStringList>

namespace ui {
class Application;
}

namespace pawdesk {

// The program's start-up: style, settings, the three windows in their order, then the message loop.
// Returns the exit code; a failure outside every handler shows "Application Error" and gives 1.
int run(ui::Application& application, const QStringList& arguments);

} // namespace pawdesk
