#pragma once

#include <QString>
#include <QVariant>

namespace db {
class Connection;
class Query;
} // namespace db

// What the windows check of an entry that other users may change or delete meanwhile, whichever window
// lists it (the main list, the editor's answers).
class EntryChecks final
{
public:
    EntryChecks() = delete;

    // What the windows say of an entry that another user deleted meanwhile.
    static QString goneText(const QVariant& id);
    // Asked after "Delete record?" and OK, for the current row of `list`: when other entries link to
    // it, lists them and asks again. True when the row may go.
    static bool confirmDeleteLinked(db::Connection& connection, db::Query& list);
    // Refuses, as a grid cell takes it, a link that names no entry and a doctor flag other than "A",
    // "N" or empty.
    static void checkCell(db::Connection& connection, const QString& field, const QString& text);
};
