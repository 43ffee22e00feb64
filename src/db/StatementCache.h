#pragma once

#include "db/MysqlHandles.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <list>
#include <utility>

namespace db {

// The statements a connection has prepared, by their text, so that one sent again is only executed:
// a save is then one round trip and one statement for the server, not a prepare, an execute and a
// close. Holds the most recently used few; a connection that is closed or lost drops them all, as the
// server has.
class StatementCache final
{
    Q_DISABLE_COPY_MOVE(StatementCache)

public:
    static constexpr std::size_t Capacity = 48;

    StatementCache() = default;
    ~StatementCache() = default;

    // The statement prepared for `sql`, or nullptr.
    MYSQL_STMT* find(const QByteArray& sql);
    // Keeps a statement prepared for `sql`; the least recently used one goes when it is full.
    MYSQL_STMT* keep(const QByteArray& sql, MysqlStmtPtr stmt);
    // Forgets the statement for `sql` (it failed in a way that leaves it unusable).
    void drop(const QByteArray& sql);
    void clear() { m_entries.clear(); }

private:
    std::list<std::pair<QByteArray, MysqlStmtPtr>> m_entries; // the most recently used first
};

} // namespace db
