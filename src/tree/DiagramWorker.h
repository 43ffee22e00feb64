#pragma once

#include <QtGlobal>

#include <functional>

namespace tree {

// The one thread on which diagrams are read, laid out, rendered and freed, a job at a time in the
// order posted. Graphviz keeps state of its own and its layout cannot be stopped midway, so jobs
// never overlap, and the window's thread never waits for one.
class DiagramWorker final
{
public:
    DiagramWorker() = delete;

    // Runs `job` on the worker thread after the jobs posted before it; the thread starts on first use.
    // A job's exception is its own to catch.
    static void post(std::function<void()> job);
    // Runs the jobs still queued and ends the thread. The application does this before it ends,
    // so that no job outlives Graphviz's context; posting starts the thread again.
    static void finish();
};

} // namespace tree
