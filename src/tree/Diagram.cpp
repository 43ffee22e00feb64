#include "tree/Diagram.h"

namespace tree {

namespace {

// A DOT string in double quotes; a line break in the text becomes Graphviz's centred "\n". Graphviz
// decodes entities such as "&amp;" in a label, so an ampersand goes as one: the text comes out as stored.
QByteArray quoted(const QString& text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '&') {
            out += "&amp;";
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r')
            continue;
        out += c;
    }
    return out + '"';
}

} // namespace

QString DiagramNode::label() const
{
    if (kind == Kind::Missing)
        return QStringLiteral("%1\nchybí").arg(id);
    QString label = QString::number(id) + QLatin1Char('\n') + text;
    if (doctor)
        label += QStringLiteral("\nvolat lékaře!");
    if (cut)
        label += QStringLiteral("\n…");
    return label;
}

QByteArray Diagram::toDot() const
{
    QByteArray dot = "digraph strom {\n"
                     "  graph [rankdir=TB, nodesep=0.25, ranksep=0.45];\n"
                     "  node [shape=box, style=\"rounded,filled\", fillcolor=\"#ffffff\", color=\"#4a5a6a\", "
                     "fontname=\"Sans\", fontsize=10, margin=\"0.12,0.06\"];\n"
                     "  edge [fontname=\"Sans\", fontsize=9, color=\"#4a5a6a\", arrowsize=0.7];\n";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const DiagramNode& node = nodes[i];
        dot += "  n" + QByteArray::number(qulonglong(i)) + " [id=\"n" + QByteArray::number(qulonglong(i)) +
               "\", label=" + quoted(node.label());
        if (node.kind == DiagramNode::Kind::Missing)
            dot += ", color=\"#d00000\", fontcolor=\"#d00000\", fillcolor=\"#ffe4e4\", penwidth=1.5";
        else if (node.doctor)
            dot += ", fillcolor=\"#ffd9a0\", penwidth=2";
        if (node.cut)
            dot += ", style=\"rounded,filled,dashed\"";
        // A size measured by the window fits the text as the window draws it.
        if (node.width > 0 && node.height > 0)
            dot += ", fixedsize=true, width=" + QByteArray::number(node.width / 72, 'f', 4) +
                   ", height=" + QByteArray::number(node.height / 72, 'f', 4);
        dot += "];\n";
    }
    for (std::size_t j = 0; j < edges.size(); ++j) {
        const DiagramEdge& edge = edges[j];
        dot += "  n" + QByteArray::number(edge.from) + " -> n" + QByteArray::number(edge.to) + " [id=\"e" +
               QByteArray::number(qulonglong(j)) + "\", label=" + quoted(linkCaption(edge.link));
        // A back edge is drawn dashed and does not pull its target down a rank, so the tree keeps its shape.
        if (edge.back)
            dot += ", style=dashed, constraint=false, color=\"#8a6d00\", fontcolor=\"#8a6d00\"";
        if (nodes[std::size_t(edge.to)].kind == DiagramNode::Kind::Missing)
            dot += ", color=\"#d00000\", fontcolor=\"#d00000\"";
        dot += "];\n";
    }
    return dot + "}\n";
}

} // namespace tree
