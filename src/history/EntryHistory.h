#pragma once

#include "history/Version.h"

#include <QtGlobal>

#include <vector>

namespace db {
class Connection;
class Error;
} // namespace db

namespace history {

// The history of the knowledge base's entries as the server keeps it once the table is
// system-versioned: every change leaves the old row behind, with the times it was written and
// replaced, in columns that plain statements do not see. Nothing here keeps tables or triggers of
// its own; restoring writes through ordinary statements, so a restore is itself a new version.
class EntryHistory final
{
    Q_DISABLE_COPY_MOVE(EntryHistory)

public:
    explicit EntryHistory(db::Connection& connection) : m_connection(connection) {}

    // True when the server keeps versions of the table.
    bool versioned();

    // Every version of the entry, newest first; none when the table is not versioned or never had the entry.
    std::vector<Version> versions(qint64 id);

    // The entries deleted and not back: each one's last version (deleted, with its deletion time in
    // `replaced`), the latest deletion first.
    std::vector<Version> deleted();

    // Puts a deleted entry back with the values of its last version: under its old id, or under a
    // new one that the server gives. Returns the id it has now. Raises IdTaken when the old id is held
    // by another entry; nothing is written then.
    qint64 restoreDeleted(const Version& last, bool underOldId);

    struct Size
    {
        qint64 entries = 0;  // rows now
        qint64 versions = 0; // past versions kept besides them
        qint64 bytes = 0;    // data and indexes, as the server estimates them
    };
    Size size();

    // Makes the server keep versions of the table from now on (ALTER TABLE ... ADD SYSTEM VERSIONING).
    // The table is rebuilt once; it needs the ALTER privilege (isDenied tells a refusal).
    void enable();

    // The past versions replaced more than `days` days ago, counted, and dropped (DELETE HISTORY).
    qint64 countOlderThan(int days);
    void prune(int days);

    // The server refused the statement for want of a privilege.
    static bool isDenied(const db::Error& error);

private:
    db::Connection& m_connection;
};

} // namespace history
