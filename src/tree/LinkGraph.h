#pragma once

#include "tree/LinkReport.h"

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace tree {

// Every entry's id and three links, held compactly (a million entries take about 32 MB), and the
// check over them: broken links, self-links, loops and roots, in time linear in the entries.
class LinkGraph final
{
    Q_DISABLE_COPY_MOVE(LinkGraph)

public:
    LinkGraph() = default;

    void reserve(std::size_t entries);
    // An entry; an empty link (null or 0) is 0. Entries may come in any order; ids are unique.
    void add(qint64 id, qint64 ano, qint64 ne, qint64 nevim);
    std::size_t size() const { return m_ids.size(); }

    // Runs the check; the graph is used up by it.
    LinkReport check();

private:
    void sortById();
    // Resolves one link column to entry positions (-1: empty or broken), noting broken and self-links.
    std::vector<std::int32_t> resolve(std::vector<qint64>& targets, Link link, LinkReport& report);
    std::int32_t positionOf(qint64 id) const;
    void findLoops(const std::vector<std::int32_t> (&links)[3], LinkReport& report) const;

    std::vector<qint64> m_ids;
    std::vector<qint64> m_targets[3];
    // id -> position when the ids are dense enough for a table, else a binary search over m_ids.
    std::vector<std::int32_t> m_positions;
    qint64 m_firstId = 0;
};

} // namespace tree
