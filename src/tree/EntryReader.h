#pragma once

#include "tree/Entry.h"

#include <QtGlobal>

#include <map>
#include <vector>

namespace db {
class Connection;
}

namespace tree {

// Reads the entries that a tree window shows, a few at a time, by id as bound values.
class EntryReader final
{
    Q_DISABLE_COPY_MOVE(EntryReader)

public:
    explicit EntryReader(db::Connection& connection) : m_connection(connection) {}

    // The entries of these ids that exist, by id; an empty link (0) is never asked for.
    std::map<qint64, Entry> read(const std::vector<qint64>& ids);

private:
    db::Connection& m_connection;
};

} // namespace tree
