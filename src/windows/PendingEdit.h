#pragma once

namespace db {
class Query;
}

// Typed changes of a list's current row that a window is about to leave: the user says whether they
// are saved, dropped, or the window stays.
class PendingEdit final
{
public:
    PendingEdit() = delete;

    // The results of the question's buttons, as a test answers it.
    static constexpr int Save = 1; // "Ano"
    static constexpr int Drop = 3; // "Ne"
    static constexpr int Stay = 2; // "Zrušit", Esc and Enter
    enum class Answer { Save, Drop, Stay };

    // True when the current row of `list` holds changes not written yet; text still open in a control
    // is taken into the row first.
    static bool holdsChanges(db::Query& list);
    // "Uložit změny položky N?" ("Uložit novou položku?" for a row not written yet).
    static Answer ask(const db::Query& list);
};
