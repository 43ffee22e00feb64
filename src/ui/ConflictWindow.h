#pragma once

#include "ui/MessageBoxes.h"

namespace db {
class UpdateConflict;
}

namespace ui {

// Asks what to do when saving met another user's change of the same columns of the same entry: for
// each such column it shows the value read, the other user's and the user's own. Any window whose
// Post raised db::UpdateConflict calls resolve(); the application object does so for what reaches it.
class ConflictWindow final
{
public:
    // The results of its buttons, as a test answers the box.
    static constexpr int Overwrite = mrOk; // "Přepsat"
    static constexpr int TakeTheirs = 3;   // "Převzít"
    static constexpr int Keep = mrCancel;  // "Zrušit", Esc

    // Shows the window and does what the user chooses; an overwrite that meets yet another change
    // asks again. True when the row was written. Raises what writing raises otherwise.
    static bool resolve(const db::UpdateConflict& conflict);
};

} // namespace ui
