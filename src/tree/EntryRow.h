#pragma once

#include "tree/Entry.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace db {
class Connection;
class Query;
} // namespace db

namespace tree {

// One entry as a list of its one row, written back through the list's own post, as the main grid
// writes: only the columns that changed, each checked to still hold the value the user saw, and exactly
// that row. A write that meets another user's change or deletion raises db::UpdateConflict or
// db::RowGone and leaves the row pending, so that their choices (ui::ConflictWindow::save) act on it
// while this lives.
class EntryRow final
{
    Q_DISABLE_COPY_MOVE(EntryRow)

public:
    // Reads the row; raises db::RowGone when the entry is not in the table.
    EntryRow(db::Connection& connection, qint64 id);
    ~EntryRow();

    // The entry as read, or as seen (saw()), or as last written.
    const Entry& entry() const { return m_entry; }
    // The entry as the list holds it now: the pending values after the other user's were taken over.
    Entry current() const;
    // Whether the link is null as the list holds it (an empty link reads as 0 in entry()).
    bool linkIsNull(Link link) const;

    // The user saw these values (a window read them earlier): writes are checked against them, so that
    // a change another user made since then is shown, not overwritten. A value that shows the same as
    // the one stored (an empty link as 0 or null) keeps the stored one.
    void saw(const Entry& seen);
    void sawLink(Link link, qint64 target);

    // Writes the values of `changed` that differ from the row as read. A link of 0 is empty: it stays
    // as stored when it was empty already, and is written as `emptyLink` otherwise (a null QString
    // writes null). A link to an entry that is gone, or to this entry, is refused.
    void save(const Entry& changed, const QString& emptyLink);
    // Sets one link to `target`, or to the empty value.
    void setLink(Link link, std::optional<qint64> target, const QString& emptyLink);
    // Writes the values of `version` that differ from the row as seen, as save() does; an empty link
    // takes the form `emptyLink` gives for it (the version's own: null or 0).
    void restore(const Entry& version, const std::function<QString(Link)>& emptyLink);
    // Writes what the row holds pending after the other user's values were taken over (the columns that
    // did not conflict), as leaving the row in the grid does.
    void postPending();
    // Deletes the row as it was read; raises db::DeleteConflict when another user changed it since.
    void remove();

private:
    void write(const Entry& changed, const std::function<QString(Link)>& emptyLink);

    db::Connection& m_connection;
    std::unique_ptr<db::Query> m_row;
    Entry m_entry;
};

} // namespace tree
