#pragma once

#include "tree/Diagram.h"

#include <QtGlobal>

#include <functional>

namespace db {
class Connection;
}

namespace tree {

// Reads the subtree below an entry for the drawn diagram, one level at a time through EntryReader,
// so that only the entries drawn are read, whatever the size of the table.
class DiagramReader final
{
    Q_DISABLE_COPY_MOVE(DiagramReader)

public:
    static constexpr int DefaultDepth = 5;
    static constexpr int MaxDepth = 30;
    // A diagram larger than this cannot be read on a screen, and takes Graphviz long to lay out.
    static constexpr int DefaultMaxNodes = 2000;

    // Told the number of boxes after each level read; returning false stops the reading, and read()
    // returns what it has so far.
    using Progress = std::function<bool(int boxes)>;

    explicit DiagramReader(db::Connection& connection) : m_connection(connection) {}

    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // The entries reached from `root` through at most `depth` links (the root's own links are the
    // first), with no more than `maxNodes` boxes.
    Diagram read(qint64 root, int depth = DefaultDepth, int maxNodes = DefaultMaxNodes);

    // Marks the edges that close a loop: those a depth-first walk from the top meets while their
    // target is still on its way down. Every loop holds at least one.
    static void markBackEdges(Diagram& diagram);

private:
    db::Connection& m_connection;
    Progress m_progress;
};

} // namespace tree
