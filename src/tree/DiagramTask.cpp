/*
 * Runs a diagram's reading, layout and saving as jobs on the worker and brings their reports back
 * as signals on the task's thread. Each read or save shares a Run with the task: begin() stops the
 * previous one and makes the next, notify() queues a report, and stop() cuts the tie between the
 * two. A report is delivered only while its Run is still the task's current one. A finished layout
 * waits in the Run until the task takes it or stop() sends it back to be freed.
 */
#include "tree/DiagramTask.h"

#include "db/Connection.h"
#include "tree/DiagramLayout.h"
#include "tree/DiagramWorker.h"

#include <atomic>
#include <mutex>

namespace tree {

// One start or save, shared by the window's thread and the worker.
struct DiagramTask::Run
{
    std::atomic_bool stopped = false;
    std::mutex mutex;
    // Null once stopped; written on the task's thread only.
    DiagramTask* task = nullptr;
    // Laid out and not yet taken by the task.
    Layout result;
};

DiagramTask::DiagramTask(SizeBoxes sizeBoxes, QObject* parent) : QObject(parent), m_sizeBoxes(std::move(sizeBoxes)) {}

DiagramTask::~DiagramTask()
{
    // Clearing the run's task under its mutex means that the worker cannot be queuing to this
    // object while it is destroyed.
    stop();
}

void DiagramTask::notify(const std::shared_ptr<Run>& run, std::function<void(DiagramTask&)> report)
{
    // Held across the queuing, so that stop(), which needs the same mutex, cannot let the task go
    // in between.
    const std::lock_guard lock(run->mutex);
    if (!run->task)
        return;
    QMetaObject::invokeMethod(
        run->task,
        [run, report = std::move(report)] {
            // Asked again on delivery: the run may have been stopped, or have ended and reset
            // m_run, since the report was queued.
            if (run->task && run->task->m_run == run)
                report(*run->task);
        },
        Qt::QueuedConnection);
}

std::shared_ptr<DiagramTask::Run> DiagramTask::begin()
{
    stop();
    m_run = std::make_shared<Run>();
    m_run->task = this;
    return m_run;
}

void DiagramTask::start(const db::Settings& settings, qint64 root, int depth, int maxNodes)
{
    // begin() runs here, on the caller's thread; the job holds copies, as the task may be gone
    // when it runs.
    DiagramWorker::post([run = begin(), settings, root, depth, maxNodes, sizeBoxes = m_sizeBoxes] {
        if (run->stopped)
            return;
        try {
            notify(run, [](DiagramTask& task) { emit task.progress(Phase::Connecting, 0); });
            Diagram diagram;
            {
                // The connection lives in this block only, so none is held during the layout.
                db::Connection connection;
                connection.setSettings(settings);
                connection.setConnected(true);
                DiagramReader reader(connection);
                reader.setProgress([&run](int boxes) {
                    notify(run, [boxes](DiagramTask& task) { emit task.progress(Phase::Reading, boxes); });
                    return !run->stopped;
                });
                diagram = reader.read(root, depth, maxNodes);
            }
            // A stopped reading returns a partial diagram, which is not worth laying out.
            if (run->stopped)
                return;
            if (sizeBoxes)
                sizeBoxes(diagram);
            const int boxes = int(diagram.nodes.size());
            notify(run, [boxes](DiagramTask& task) { emit task.progress(Phase::LayingOut, boxes); });
            Layout layout = std::make_shared<const DiagramLayout>(diagram);
            // Handed over unless the task stopped meanwhile; then it is freed after the lock, here.
            std::unique_lock lock(run->mutex);
            if (!run->task) {
                lock.unlock();
                return;
            }
            // Kept in the run, not in the queued call, so that stop() can still take it and have
            // it freed on the worker.
            run->result = std::move(layout);
            QMetaObject::invokeMethod(
                run->task,
                [run] {
                    DiagramTask* task = run->task;
                    if (!task || task->m_run != run)
                        return;
                    Layout done;
                    {
                        const std::lock_guard lock(run->mutex);
                        done = std::move(run->result);
                    }
                    // Reset before the signal, so that a slot sees running() as false and can
                    // start the next run.
                    task->m_run.reset();
                    emit task->laidOut(std::move(done));
                },
                Qt::QueuedConnection);
        } catch (...) {
            notify(run, [error = std::current_exception()](DiagramTask& task) {
                task.m_run.reset();
                emit task.failed(error);
            });
        }
    });
}

void DiagramTask::save(const Layout& layout, const QString& path, const QByteArray& format)
{
    DiagramWorker::post([run = begin(), layout, path, format] {
        try {
            notify(run, [](DiagramTask& task) { emit task.progress(Phase::Saving, 0); });
            layout->save(path, format);
            notify(run, [path](DiagramTask& task) {
                task.m_run.reset();
                emit task.saved(path);
            });
        } catch (...) {
            notify(run, [error = std::current_exception()](DiagramTask& task) {
                task.m_run.reset();
                emit task.failed(error);
            });
        }
    });
}

void DiagramTask::stop()
{
    if (!m_run)
        return;
    Layout left;
    {
        const std::lock_guard lock(m_run->mutex);
        m_run->task = nullptr;
        left = std::move(m_run->result);
    }
    m_run->stopped = true;
    m_run.reset();
    release(std::move(left));
}

void DiagramTask::release(Layout layout)
{
    // Only the last owner's reset frees the layout, so a caller must not keep a copy of its own.
    if (layout)
        DiagramWorker::post([layout = std::move(layout)]() mutable { layout.reset(); });
}

} // namespace tree
