#pragma once

// Graphviz's handles, each in an owner. Only the diagram layout's own source includes this header,
// so that no other code sees Graphviz's.
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <QtGlobal>

#include <memory>

namespace tree {

struct GvcFree
{
    void operator()(GVC_t* gvc) const { gvFreeContext(gvc); }
};
using GvcPtr = std::unique_ptr<GVC_t, GvcFree>;

struct GraphClose
{
    void operator()(Agraph_t* graph) const { agclose(graph); }
};
using GraphPtr = std::unique_ptr<Agraph_t, GraphClose>;

struct RenderDataFree
{
    void operator()(char* data) const { gvFreeRenderData(data); }
};
using RenderDataPtr = std::unique_ptr<char, RenderDataFree>;

// A graph with the context that laid it out; the layout goes before the graph, whatever fails in
// between. The context is the program's one (DiagramLayout's), which outlives every graph.
class LaidOutGraph final
{
    Q_DISABLE_COPY_MOVE(LaidOutGraph)

public:
    explicit LaidOutGraph(GVC_t* context) : gvc(context) {}
    ~LaidOutGraph()
    {
        if (m_laidOut)
            gvFreeLayout(gvc, graph.get());
    }
    void setLaidOut() { m_laidOut = true; }

    GVC_t* const gvc;
    GraphPtr graph;

private:
    bool m_laidOut = false;
};

} // namespace tree
