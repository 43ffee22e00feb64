/*
 * Turns the entries below a root into a diagram, breadth first: a level's links are gathered,
 * their targets fetched with one call to the reader, then boxes and edges are added. Edges, maps
 * and the frontier refer to boxes by index in the node list, so boxes may only be appended while
 * reading. Loops are marked in a separate walk at the end, because that needs the finished edge
 * list.
 */
#include "tree/DiagramReader.h"

#include "tree/EntryReader.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tree {

namespace {

// Leaves cut false: whether links go undrawn is known only once the level below has been handled.
DiagramNode entryNode(const Entry& entry, int depth)
{
    DiagramNode node;
    node.kind = DiagramNode::Kind::Entry;
    node.id = entry.id;
    node.text = entry.firstLine(40);
    node.doctor = entry.callsDoctor();
    node.depth = depth;
    return node;
}

} // namespace

Diagram DiagramReader::read(qint64 root, int depth, int maxNodes)
{
    depth = std::clamp(depth, 0, MaxDepth);
    // The root is drawn whatever the limit, so a limit below 1 counts as 1.
    maxNodes = std::max(maxNodes, 1);
    Diagram diagram;
    diagram.root = root;
    diagram.depth = depth;

    EntryReader reader(m_connection);
    std::unordered_map<qint64, int> entryNodes;   // entry id -> its box
    std::unordered_map<qint64, int> missingNodes; // missing id -> its red box
    // Kept across levels, so a later link to the same id is not read again. It is separate from
    // the red boxes because an id is known to be absent before its box is drawn, and the size
    // limit may keep that box out.
    std::unordered_set<qint64> absent;            // ids read and not found

    auto first = reader.read({root});
    if (first.empty()) {
        DiagramNode node;
        node.kind = DiagramNode::Kind::Missing;
        node.id = root;
        diagram.nodes.push_back(node);
        return diagram;
    }
    // The entries of the last level drawn, whose links are followed next.
    std::vector<std::pair<int, Entry>> frontier;
    diagram.nodes.push_back(entryNode(first.begin()->second, 0));
    entryNodes.emplace(root, 0);
    // Moved only after the box has been built from the entry.
    frontier.emplace_back(0, std::move(first.begin()->second));

    for (int level = 0; level < depth && !frontier.empty(); ++level) {
        std::vector<qint64> wanted;
        for (const auto& [index, entry] : frontier)
            for (Link link : allLinks) {
                const qint64 target = entry.link(link);
                if (target != 0 && !entryNodes.contains(target) && !absent.contains(target))
                    wanted.push_back(target);
            }
        // Several entries may link to one target; it is asked for once.
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        auto found = reader.read(wanted);
        for (qint64 id : wanted)
            if (!found.contains(id))
                absent.insert(id);

        std::vector<std::pair<int, Entry>> next;
        for (const auto& [index, entry] : frontier) {
            for (Link link : allLinks) {
                const qint64 target = entry.link(link);
                if (target == 0)
                    continue;
                int to = -1;
                if (const auto drawn = entryNodes.find(target); drawn != entryNodes.end()) {
                    to = drawn->second;
                } else if (const auto red = missingNodes.find(target); red != missingNodes.end()) {
                    to = red->second;
                } else if (int(diagram.nodes.size()) >= maxNodes) {
                    // Checked after the two lookups, so links to boxes already drawn still get
                    // their edges in a full diagram. With a limit of 1, a root linking to itself
                    // and to another entry keeps the first edge and is marked cut for the second.
                    diagram.nodes[std::size_t(index)].cut = true;
                    diagram.truncated = true;
                    continue;
                } else if (absent.contains(target)) {
                    to = int(diagram.nodes.size());
                    DiagramNode node;
                    node.kind = DiagramNode::Kind::Missing;
                    node.id = target;
                    node.depth = level + 1;
                    diagram.nodes.push_back(node);
                    missingNodes.emplace(target, to);
                } else {
                    // The lookup cannot fail: a target neither drawn nor absent was in this
                    // level's wanted list and was found.
                    auto it = found.find(target);
                    to = int(diagram.nodes.size());
                    diagram.nodes.push_back(entryNode(it->second, level + 1));
                    entryNodes.emplace(target, to);
                    next.emplace_back(to, std::move(it->second));
                    found.erase(it);
                }
                diagram.edges.push_back(DiagramEdge{index, to, link, false});
            }
        }
        frontier = std::move(next);
        // A false result from the callback ends the read with what is drawn so far, skipping the
        // cut marks of the last level and the back edges.
        if (m_progress && !m_progress(int(diagram.nodes.size())))
            return diagram;
    }
    // The last level's links lie below the depth asked for.
    for (const auto& [index, entry] : frontier)
        if (!entry.isLeaf())
            diagram.nodes[std::size_t(index)].cut = true;

    markBackEdges(diagram);
    return diagram;
}

// Walks depth first; an edge to a box still on the current path closes a loop. With edges 0 to 1,
// 1 to 2, 2 to 0 and 0 to 2, followed in that order, only 2 to 0 is marked: box 2 is done when the
// last one is met.
void DiagramReader::markBackEdges(Diagram& diagram)
{
    const std::size_t n = diagram.nodes.size();
    std::vector<std::vector<std::size_t>> out(n);
    for (std::size_t e = 0; e < diagram.edges.size(); ++e)
        out[std::size_t(diagram.edges[e].from)].push_back(e);

    enum class State : quint8 { New, OnPath, Done };
    std::vector<State> state(n, State::New);
    // Iterative, so that a long chain cannot overflow the stack: each frame is a node and the next of
    // its edges to follow.
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    // Box 0 is the root and the others were each added with an edge leading to them, so the first
    // walk reaches them all from the top.
    for (std::size_t start = 0; start < n; ++start) {
        if (state[start] != State::New)
            continue;
        state[start] = State::OnPath;
        stack.emplace_back(start, 0);
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next == out[node].size()) {
                state[node] = State::Done;
                stack.pop_back();
                continue;
            }
            // The frame's position advances before a push, which may move the stack's storage and
            // leave these references dangling.
            DiagramEdge& edge = diagram.edges[out[node][next++]];
            const auto to = std::size_t(edge.to);
            if (state[to] == State::OnPath) {
                edge.back = true;
            } else if (state[to] == State::New) {
                state[to] = State::OnPath;
                stack.emplace_back(to, 0);
            }
        }
    }
}

} // namespace tree
