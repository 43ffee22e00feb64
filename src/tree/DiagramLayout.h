#pragma once

#include "tree/Diagram.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tree {

class LaidOutGraph;

// Where Graphviz put an edge: a cubic Bézier curve (the start, then three points per segment), the
// tip of its arrow, and the middle of its label; in points, y growing downwards from the top left.
struct LaidOutEdge
{
    std::vector<QPointF> curve;
    std::optional<QPointF> arrowTip;
    std::optional<QPointF> label;
};

// The diagram laid out by Graphviz's "dot" engine, which can also render it as SVG, PNG or PDF.
class DiagramLayout final
{
    Q_DISABLE_COPY_MOVE(DiagramLayout)

public:
    // Throws db::Error when Graphviz cannot lay it out. Any thread may lay out, free or render a
    // diagram: Graphviz is used by one at a time.
    explicit DiagramLayout(const Diagram& diagram);
    ~DiagramLayout();

    const Diagram& diagram() const { return m_diagram; }
    QRectF bounds() const { return m_bounds; }
    // By the index of the node and of the edge in the diagram.
    const std::vector<QRectF>& nodeBoxes() const { return m_nodes; }
    const std::vector<LaidOutEdge>& edges() const { return m_edges; }

    // The file formats a diagram is saved in, by the suffix of a file name ("svg", "png", "pdf"); an
    // empty result for any other.
    static QByteArray formatOf(const QString& path);
    // The diagram as a file of that format. Throws db::Error.
    QByteArray render(const QByteArray& format) const;
    // Writes it whole or not at all. Throws db::Error.
    void save(const QString& path, const QByteArray& format) const;

private:
    void layOut(const QByteArray& dot);

    Diagram m_diagram;
    std::unique_ptr<LaidOutGraph> m_graph;
    QRectF m_bounds;
    std::vector<QRectF> m_nodes;
    std::vector<LaidOutEdge> m_edges;
};

} // namespace tree
