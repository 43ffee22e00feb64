#pragma once

#include "tree/Entry.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace db {
class Connection;
class Query;
} // namespace db

namespace tree {

// One entry as a list of its one row, read when it is made and written back through the list's own
// update, as the main grid writes: only the columns that changed, and exactly that row.
class EntryRow final
{
    Q_DISABLE_COPY_MOVE(EntryRow)

public:
    // Reads the row; raises when the entry is not in the table.
    EntryRow(db::Connection& connection, qint64 id);
    ~EntryRow();

    // The entry as read.
    const Entry& entry() const { return m_entry; }

    // Writes the values of `changed` that differ from the row as read. A link of 0 is empty: it stays
    // as stored when it was empty already, and is written as `emptyLink` otherwise (a null QString
    // writes null).
    void save(const Entry& changed, const QString& emptyLink);
    // Deletes the row.
    void remove();

private:
    std::unique_ptr<db::Query> m_row;
    Entry m_entry;
};

} // namespace tree
