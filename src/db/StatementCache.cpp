/*
 * Matches statements by their exact text in a list that owns them, ordered by use so that eviction
 * takes the back.
 */
#include "db/StatementCache.h"

namespace db {

MYSQL_STMT* StatementCache::find(const QByteArray& sql)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first != sql)
            continue;
        // Relinks the node without moving its contents, so pointers handed out earlier stay valid.
        m_entries.splice(m_entries.begin(), m_entries, it);
        return m_entries.front().second.get();
    }
    return nullptr;
}

MYSQL_STMT* StatementCache::keep(const QByteArray& sql, MysqlStmtPtr stmt)
{
    // Replacing one of 48 entries leaves 47, so no other statement is evicted.
    drop(sql);
    if (m_entries.size() >= Capacity)
        m_entries.pop_back();
    m_entries.emplace_front(sql, std::move(stmt));
    return m_entries.front().second.get();
}

void StatementCache::drop(const QByteArray& sql)
{
    // Pointers obtained earlier for this text must not be used afterwards.
    m_entries.remove_if([&](const auto& entry) { return entry.first == sql; });
}

} // namespace db
