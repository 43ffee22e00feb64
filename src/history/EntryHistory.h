#pragma once

#include "history/Restores.h"
#include "history/Version.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace db {
class Connection;
class Error;
} // namespace db

namespace history {

// The history of the knowledge base's entries as the server keeps it once the table is
// system-versioned: every change leaves the old row behind, with the times it was written and
// replaced, in the period's columns (the hidden row_start and row_end, or the columns the table was
// versioned with). Nothing here keeps tables or triggers of its own; restoring writes through ordinary
// statements, so a restore is itself a new version.
class EntryHistory final
{
    Q_DISABLE_COPY_MOVE(EntryHistory)

public:
    explicit EntryHistory(db::Connection& connection);

    // True when the server keeps versions of the table.
    bool versioned();

    // The versions of the entry that holds the id now (or held it last), newest first: its life since
    // it was inserted, and before a deletion only when it is that deleted entry's restore; none when the
    // table is not versioned or never had the entry. An earlier entry that held the id is not this one.
    std::vector<Version> versions(qint64 id);

    // The entries deleted and not back (see Restores): each one's last version (deleted, with its
    // deletion time in `replaced`), the latest deletion first; also where another entry holds the id now.
    std::vector<Version> deleted();

    // Puts a deleted entry back with the values of its last version: under its old id, or under a
    // new one that the server gives. Returns the id it has now. Raises AlreadyRestored when a restore
    // brought it back already, and IdTaken when the old id is held by another entry; nothing is written
    // then. Two restores of one entry at the same moment make one copy (one server).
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
    // The period's columns, quoted.
    struct Period
    {
        QString start;
        QString end;
    };
    const Period& period();
    // The columns of a version as versionOf reads them, each name after `prefix`.
    QString versionColumns(const QString& prefix);
    // The condition that the version `alias` is deleted: it ended, and nothing followed it.
    QString deletedCondition(const QString& alias);

    struct DeletedVersion
    {
        Version version;
        std::optional<Restores::Back> back; // the restore that brought it back
    };
    // Every deleted version, back or not.
    std::vector<DeletedVersion> everyDeleted();

    db::Connection& m_connection;
    std::optional<Period> m_period;
};

} // namespace history
