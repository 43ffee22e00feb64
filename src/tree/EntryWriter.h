#pragma once

#include "tree/Entry.h"
#include "tree/LinkReport.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace db {
class Connection;
}

namespace tree {

// Adds the entries that the tree window adds, each with its parent's link. A change of an existing entry,
// a link set or cleared among them, goes through its row (EntryRow), as the main grid's edits do.
class EntryWriter final
{
    Q_DISABLE_COPY_MOVE(EntryWriter)

public:
    explicit EntryWriter(db::Connection& connection) : m_connection(connection) {}

    // What a new entry holds besides its links, which are empty.
    struct NewEntry
    {
        QString animal;
        QString text;
        bool doctor = false;
    };

    // Inserts the entry and sets the parent's link to it, in one transaction: when either fails,
    // neither is kept. The link is written through the parent's row (EntryRow), checked against the
    // target the user saw there (`seen`, 0 for an empty link). Raises db::UpdateConflict when another
    // user set that link meanwhile, whose overwrite adds the entry over their link and whose taking
    // theirs leaves both as stored, and db::RowGone when the parent is gone.
    qint64 addLinked(qint64 parent, Link link, qint64 seen, const NewEntry& entry);

    // The value an empty link holds in this table: 0 where any link holds 0, as in the sample, null
    // where the table's empty links are all null.
    QString emptyLink();

private:
    db::Connection& m_connection;
    std::optional<QString> m_emptyLink;
};

} // namespace tree
