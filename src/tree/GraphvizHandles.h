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

// A graph with the context that laid it out; the layout goes before the graph, and the graph before
// the context, whatever fails in between.
class LaidOutGraph final
{
    Q_DISABLE_COPY_MOVE(LaidOutGraph)

public:
    LaidOutGraph() = default;
    ~LaidOutGraph()
    {
        if (m_laidOut)
            gvFreeLayout(gvc.get(), graph.get());
    }
    void setLaidOut() { m_laidOut = true; }

    GvcPtr gvc;
    GraphPtr graph;

private:
    bool m_laidOut = false;
};

} // namespace tree
