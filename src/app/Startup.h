#pragma once

#include "update/UpdateChannel.h"

#include <QStringList>

namespace ui {
class Application;
}

namespace pawdesk {

struct Configuration;

// The program's start-up: style, settings, the three windows in their order, then the message loop.
// Returns the exit code; a failure outside every handler shows "Application Error" and gives 1.
// `updateChannel` is the one the program was built for.
int run(ui::Application& application, const QStringList& arguments,
        update::UpdateChannel updateChannel = update::UpdateChannel::Program);

// The look every window is created with: Tahoma 11 px and the program's visual style.
void applyLook();

// Creates the three windows hidden, in their order: the main window (which connects with the
// configuration's connection settings and is given its update settings and program folder), the editor
// (which reads its answers list on that connection) and the search dialog. When the main window could
// not connect, it has said why in its box, and nothing more is created: returns false.
bool createForms(ui::Application& application, const Configuration& configuration);

// Destroys the windows that start-up created, the last created first; a row still pending is dropped.
void destroyWindows();

} // namespace pawdesk
