#include "tree/DiagramLayout.h"

#include "db/Error.h"
#include "tree/GraphvizHandles.h"

#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

namespace tree {

namespace {

// agget takes a modifiable name.
char idAttribute[] = "id";

// The index after the letter of an "n12" or "e7" id; -1 when it names nothing of `size`.
int indexOf(void* object, char letter, std::size_t size)
{
    const char* id = agget(object, idAttribute);
    if (!id || id[0] != letter)
        return -1;
    bool ok = false;
    const int index = QByteArray(id + 1).toInt(&ok);
    return ok && index >= 0 && std::size_t(index) < size ? index : -1;
}

// One context for the whole program: Graphviz's text plugin keeps the last font's name across
// contexts, so a second context would measure text with the name the first one freed.
GVC_t* context()
{
    static const GvcPtr gvc(gvContext());
    if (!gvc)
        throw db::Error(QStringLiteral("Cannot start Graphviz"));
    return gvc.get();
}

// Graphviz keeps state of its own between calls, and diagrams are laid out on worker threads: one
// thread at a time uses it.
std::mutex& graphvizMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

DiagramLayout::DiagramLayout(const Diagram& diagram)
    : m_diagram(diagram), m_nodes(diagram.nodes.size()), m_edges(diagram.edges.size())
{
    const QByteArray dot = diagram.toDot();
    // The benchmark times Graphviz's own "dot" on exactly the graph laid out here.
    if (const QString path = qEnvironmentVariable("PAWDESK_DIAGRAM_DOT"); !path.isEmpty()) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(dot);
        file.commit();
    }
    const std::lock_guard lock(graphvizMutex());
    try {
        layOut(dot);
    } catch (...) {
        m_graph.reset();
        throw;
    }
}

DiagramLayout::~DiagramLayout()
{
    const std::lock_guard lock(graphvizMutex());
    m_graph.reset();
}

void DiagramLayout::layOut(const QByteArray& dot)
{
    m_graph = std::make_unique<LaidOutGraph>(context());
    m_graph->graph.reset(agmemread(dot.constData()));
    if (!m_graph->graph)
        throw db::Error(QStringLiteral("Graphviz cannot read the diagram"));
    if (gvLayout(m_graph->gvc, m_graph->graph.get(), "dot") != 0)
        throw db::Error(QStringLiteral("Graphviz cannot lay out the diagram"));
    m_graph->setLaidOut();

    Agraph_t* g = m_graph->graph.get();
    const boxf bb = GD_bb(g);
    m_bounds = QRectF(0, 0, bb.UR.x - bb.LL.x, bb.UR.y - bb.LL.y);
    // Graphviz's y grows upwards from the bottom left; a screen's grows downwards.
    const auto toScreen = [&bb](pointf p) { return QPointF(p.x - bb.LL.x, bb.UR.y - p.y); };

    for (Agnode_t* n = agfstnode(g); n; n = agnxtnode(g, n)) {
        const int i = indexOf(n, 'n', m_nodes.size());
        if (i < 0)
            continue;
        const double w = ND_width(n) * 72;
        const double h = ND_height(n) * 72;
        const QPointF c = toScreen(ND_coord(n));
        m_nodes[std::size_t(i)] = QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
        for (Agedge_t* e = agfstout(g, n); e; e = agnxtout(g, e)) {
            const int j = indexOf(e, 'e', m_edges.size());
            if (j < 0)
                continue;
            LaidOutEdge& out = m_edges[std::size_t(j)];
            if (const splines* spl = ED_spl(e); spl && spl->size > 0) {
                const bezier& b = spl->list[0];
                for (int k = 0; k < b.size; ++k)
                    out.curve.push_back(toScreen(b.list[k]));
                if (b.eflag)
                    out.arrowTip = toScreen(b.ep);
            }
            if (const textlabel_t* label = ED_label(e); label && label->set)
                out.label = toScreen(label->pos);
        }
    }
}

QByteArray DiagramLayout::formatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg") || suffix == QLatin1String("png") || suffix == QLatin1String("pdf"))
        return suffix.toLatin1();
    return {};
}

QByteArray DiagramLayout::render(const QByteArray& format) const
{
    if (format != "svg" && format != "png" && format != "pdf")
        throw db::Error(QStringLiteral("A diagram cannot be saved as %1").arg(QString::fromLatin1(format)));
    char* data = nullptr;
    unsigned int length = 0;
    const std::lock_guard lock(graphvizMutex());
    const int failed = gvRenderData(m_graph->gvc, m_graph->graph.get(), format.constData(), &data, &length);
    const RenderDataPtr owner(data);
    if (failed != 0 || !data)
        throw db::Error(QStringLiteral("Graphviz cannot draw the diagram as %1").arg(QString::fromLatin1(format)));
    return QByteArray(data, qsizetype(length));
}

void DiagramLayout::save(const QString& path, const QByteArray& format) const
{
    const QByteArray data = render(format);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw db::Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace tree
