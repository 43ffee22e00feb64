#pragma once

#include <QtGlobal>

#include <functional>

// How a window of the menu "Strom" asks for an entry to be opened in the editor: the window that created it
// says what that means (the main window makes the entry current and runs "Opravit"). True when the editor
// was shown on that entry.
using EditEntry = std::function<bool(qint64 id)>;
