/*
 * Checks the links of a set of entries held in memory. add() fills parallel columns, an id and its
 * three targets at the same index, and check() does the rest in a fixed order: sort by id, turn
 * target ids into positions, then find the roots and the loops. Broken links and self-links are
 * reported while resolving and then left out, so the later steps follow only links between two
 * different entries. check() frees the columns as it goes, so the entries must be added again
 * before another check.
 */
#include "tree/LinkGraph.h"

#include "db/Error.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace tree {

namespace {
// Stands for "no position" and "not visited yet"; real positions and visit numbers start at 0.
constexpr std::int32_t None = -1;
} // namespace

void LinkGraph::reserve(std::size_t entries)
{
    m_ids.reserve(entries);
    for (auto& targets : m_targets)
        targets.reserve(entries);
}

void LinkGraph::add(qint64 id, qint64 ano, qint64 ne, qint64 nevim)
{
    m_ids.push_back(id);
    m_targets[0].push_back(ano);
    m_targets[1].push_back(ne);
    m_targets[2].push_back(nevim);
}

void LinkGraph::sortById()
{
    if (std::is_sorted(m_ids.begin(), m_ids.end()))
        return;
    // Sorts positions instead of the ids, so that one order can be applied to all four columns:
    // ids 5, 2, 9 give the order 1, 0, 2. The targets are still ids here, so they move with their
    // entry but keep their values.
    std::vector<std::int32_t> order(m_ids.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [this](std::int32_t a, std::int32_t b) { return m_ids[std::size_t(a)] < m_ids[std::size_t(b)]; });
    auto permute = [&order](std::vector<qint64>& values) {
        std::vector<qint64> sorted(values.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            sorted[i] = values[std::size_t(order[i])];
        values.swap(sorted);
    };
    permute(m_ids);
    for (auto& targets : m_targets)
        permute(targets);
}

// Needs m_ids sorted. Uses the table of positions when check() built one, and a binary search
// otherwise.
std::int32_t LinkGraph::positionOf(qint64 id) const
{
    if (!m_positions.empty()) {
        if (id < m_firstId || id - m_firstId >= qint64(m_positions.size()))
            return None;
        return m_positions[std::size_t(id - m_firstId)];
    }
    const auto it = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    return it != m_ids.end() && *it == id ? std::int32_t(it - m_ids.begin()) : None;
}

std::vector<std::int32_t> LinkGraph::resolve(std::vector<qint64>& targets, Link link, LinkReport& report)
{
    // Starts as None throughout, so empty, broken and self links need no further mark to be
    // skipped later.
    std::vector<std::int32_t> positions(targets.size(), None);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const qint64 target = targets[i];
        if (target == 0)
            continue;
        const std::int32_t at = positionOf(target);
        if (at == None)
            report.broken.push_back({m_ids[i], link, target});
        else if (std::size_t(at) == i)
            report.selfLinks.push_back({m_ids[i], link});
        else
            positions[i] = at;
    }
    // The raw ids are no longer needed: free them before the next column is resolved.
    std::vector<qint64>().swap(targets);
    return positions;
}

// Tarjan's strongly connected components, with an explicit stack so that a chain of a million
// entries needs no deep recursion. Self-links were left out when resolving, so a component of one
// entry is never a loop here.
void LinkGraph::findLoops(const std::vector<std::int32_t> (&links)[3], LinkReport& report) const
{
    const std::size_t n = m_ids.size();
    std::vector<std::int32_t> index(n, None);
    std::vector<std::int32_t> low(n, 0);
    // Bytes rather than bits: the flag is read on every link followed.
    std::vector<quint8> onStack(n, 0);
    std::vector<std::int32_t> stack;
    std::vector<std::int32_t> calls;
    std::vector<quint8> nextLink;
    std::int32_t counter = 0;

    auto visit = [&](std::int32_t v) {
        // `index` is the order of the visit; `low` starts equal to it and falls when a link leads
        // back to an earlier entry still on the stack.
        index[std::size_t(v)] = low[std::size_t(v)] = counter++;
        stack.push_back(v);
        onStack[std::size_t(v)] = 1;
        calls.push_back(v);
        nextLink.push_back(0);
    };

    for (std::size_t start = 0; start < n; ++start) {
        if (index[start] != None)
            continue;
        visit(std::int32_t(start));
        while (!calls.empty()) {
            const std::int32_t v = calls.back();
            const std::size_t vi = std::size_t(v);
            // Each turn follows one link of the entry on top of `calls`, or closes that entry
            // after its third. Take links 0 to 1, 1 to 2 and 2 to 1: entry 2 meets 1 on the stack
            // and gets low 1, so it stays there; entry 1 then has low equal to index and takes 2
            // and itself off as one loop; entry 0 is left as a component of its own.
            if (nextLink.back() < 3) {
                // The counter moves on before visit() can push, so v resumes at its next link once
                // w is closed.
                const std::int32_t w = links[nextLink.back()++][vi];
                if (w == None)
                    continue;
                if (index[std::size_t(w)] == None)
                    visit(w);
                else if (onStack[std::size_t(w)])
                    low[vi] = std::min(low[vi], index[std::size_t(w)]);
                // A visited target no longer on the stack belongs to a component already closed,
                // and changes nothing.
                continue;
            }
            calls.pop_back();
            nextLink.pop_back();
            if (!calls.empty()) {
                const std::size_t ui = std::size_t(calls.back());
                // Does what the return from a recursive call would do: the caller reaches whatever
                // v reaches.
                low[ui] = std::min(low[ui], low[vi]);
            }
            // A lower `low` means that v can get back to an earlier entry, so it waits on the
            // stack for that one to close the component.
            if (low[vi] != index[vi])
                continue;
            if (stack.back() == v) {
                // A component of one entry, by far the most common: no loop, nothing to gather.
                stack.pop_back();
                onStack[vi] = 0;
                continue;
            }
            std::vector<qint64> component;
            std::int32_t w = None;
            do {
                w = stack.back();
                stack.pop_back();
                onStack[std::size_t(w)] = 0;
                component.push_back(m_ids[std::size_t(w)]);
            } while (w != v);
            if (component.size() > 1) {
                std::sort(component.begin(), component.end());
                report.loops.push_back(std::move(component));
            }
        }
    }
    // Each loop is sorted already, so its front is its smallest id, and the report's order does
    // not depend on where the walk began.
    std::sort(report.loops.begin(), report.loops.end(),
              [](const auto& a, const auto& b) { return a.front() < b.front(); });
}

LinkReport LinkGraph::check()
{
    LinkReport report;
    sortById();
    const std::size_t n = m_ids.size();
    report.entries = qint64(n);
    if (n > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw db::Error(QStringLiteral("The link check cannot hold more than %1 entries")
                            .arg(std::numeric_limits<std::int32_t>::max()));
    // A table of positions by id costs four bytes per id in the range; worth it while the ids are dense.
    if (n > 0 && m_ids.back() - m_ids.front() < qint64(2 * n + 1024)) {
        m_firstId = m_ids.front();
        // Ids 10, 12 and 13 give a table of four: 0, None, 1, 2. Gaps stay None, so a link to id
        // 11 is found broken.
        m_positions.assign(std::size_t(m_ids.back() - m_firstId + 1), None);
        for (std::size_t i = 0; i < n; ++i)
            m_positions[std::size_t(m_ids[i] - m_firstId)] = std::int32_t(i);
    }

    std::vector<std::int32_t> links[3];
    // One column after another, so the findings come grouped by link; the stable sorts below order
    // them by entry and keep the links of one entry in this order.
    for (Link link : allLinks)
        links[int(link)] = resolve(m_targets[int(link)], link, report);
    std::vector<std::int32_t>().swap(m_positions);
    std::stable_sort(report.broken.begin(), report.broken.end(),
                     [](const BrokenLink& a, const BrokenLink& b) { return a.entry < b.entry; });
    std::stable_sort(report.selfLinks.begin(), report.selfLinks.end(),
                     [](const SelfLink& a, const SelfLink& b) { return a.entry < b.entry; });

    {
        // A root is an entry that no other entry links to. Self-links are None by now, so an entry
        // named only by itself still counts as a root, while a loop that nothing outside leads
        // into has none.
        std::vector<quint8> named(n, 0);
        for (const auto& column : links)
            for (std::int32_t w : column)
                if (w != None)
                    named[std::size_t(w)] = 1;
        for (std::size_t i = 0; i < n; ++i)
            if (!named[i])
                report.roots.push_back(m_ids[i]);
    }
    findLoops(links, report);
    std::vector<qint64>().swap(m_ids);
    return report;
}

} // namespace tree
