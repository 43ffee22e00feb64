#pragma once

#include "ui/MessageBoxes.h"

#include <functional>

namespace db {
class DeleteConflict;
class RowGone;
class UpdateConflict;
} // namespace db

namespace ui {

// Asks what to do when a write met another user's change or deletion of the same entry. Every window
// writes through save(), which runs the write and asks here; the application object asks for what
// reaches it from a handler.
class ConflictWindow final
{
public:
    // The results of its buttons, as a test answers the box.
    static constexpr int Overwrite = mrOk;    // "Přepsat"
    static constexpr int TakeTheirs = 3;      // "Převzít"
    static constexpr int Keep = mrCancel;     // "Zrušit", Esc
    static constexpr int SaveAsNew = 4;       // "Uložit jako novou"
    static constexpr int Discard = 5;         // "Zahodit"
    static constexpr int DeleteAnyway = mrOk; // "Smazat"

    // What became of the row.
    enum class Outcome {
        Written,    // saved (or, for a delete, deleted)
        TookTheirs, // pending still, with the other user's values in the conflicting columns
        Kept,       // pending still, as the user left it; for a delete, not deleted and shown as stored
        Dropped,    // gone from the table, and the user's values dropped
    };

    // Runs `write` (a post or a delete) and settles what it meets: another user's change, the row deleted
    // meanwhile. Raises what writing raises otherwise.
    static Outcome save(const std::function<void()>& write);

    // For each column changed here and there it shows the value read, the other user's and the user's
    // own; an overwrite that meets yet another change asks again. True when the row was written.
    static bool resolve(const db::UpdateConflict& conflict);
    static Outcome decide(const db::UpdateConflict& conflict);
    // A save met the row deleted by another user: the user's values go in as a new entry, or are
    // dropped, or stay pending (Esc). A delete that found the row gone only says so.
    static Outcome decide(const db::RowGone& gone);
    // A delete met another user's change: deleted as it is stored now after all, or kept.
    static Outcome decide(const db::DeleteConflict& conflict);
};

} // namespace ui
