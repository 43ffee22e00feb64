#pragma once

#include "tree/LinkReport.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace tree {

// One box of the drawn diagram: an entry, or the missing entry a broken link names.
struct DiagramNode
{
    enum class Kind : quint8 { Entry, Missing };
    Kind kind = Kind::Entry;
    qint64 id = 0;
    QString text; // the first line of the entry's text
    bool doctor = false;
    // The entry has links that the depth limit (or the size limit) left undrawn.
    bool cut = false;
    int depth = 0;
    // The box's size in points, as the window measures its label with the font it draws with; 0
    // leaves the size to Graphviz's own estimate.
    double width = 0;
    double height = 0;
    // Its label's lines as measured for that size, one under another; drawn centred in the box.
    double textWidth = 0;
    double textHeight = 0;

    // What its box says: the id, the text, a doctor's mark, "…" when cut; "chybí" when missing.
    QString label() const;
};

// An arrow from one node to another, by their index in Diagram::nodes.
struct DiagramEdge
{
    int from = 0;
    int to = 0;
    Link link = Link::Ano;
    // Closes a loop: it leads back to an entry drawn above it on the way down from the top.
    bool back = false;
};

// The subtree below one entry to a given depth, each entry drawn once: a link to an entry already
// drawn points at that box instead of drawing it again, so a loop ends in a back edge.
struct Diagram
{
    qint64 root = 0;
    int depth = 0;
    // More entries than a diagram can hold lay below; those left out are marked as cut.
    bool truncated = false;
    std::vector<DiagramNode> nodes;
    std::vector<DiagramEdge> edges;

    // The graph in Graphviz's DOT language, node i named "n<i>"; edge j has the id "e<j>".
    QByteArray toDot() const;
};

} // namespace tree
