/*
 * Keeps a queue of jobs and the single thread that runs them in order. post() adds a job and
 * starts the thread if there is none; run() is that thread's loop. end() lets the queue drain
 * before it joins the thread, and a later post() starts a new one.
 */
#include "tree/DiagramWorker.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace tree {

namespace {

struct Queue
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool ending = false;
    // Started and ended on the application's thread only.
    std::unique_ptr<QThread> thread;
    bool routineAdded = false;

    ~Queue() { end(); }
    void end()
    {
        if (!thread)
            return;
        {
            const std::lock_guard lock(mutex);
            ending = true;
        }
        wake.notify_one();
        thread->wait();
        thread.reset();
        // Qt runs a post routine once, so a thread started later must add it again.
        routineAdded = false;
    }
};

Queue& queue()
{
    static Queue q;
    return q;
}

void run()
{
    Queue& q = queue();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(q.mutex);
            q.wake.wait(lock, [&q] { return q.ending || !q.jobs.empty(); });
            // Tested after the wait, so ending stops the loop only once the queue is empty: with
            // three jobs left, all three still run.
            if (q.jobs.empty())
                return;
            job = std::move(q.jobs.front());
            q.jobs.pop_front();
        }
        // Run with the mutex free, so that post() does not wait for a job.
        job();
    }
}

} // namespace

void DiagramWorker::post(std::function<void()> job)
{
    Queue& q = queue();
    {
        const std::lock_guard lock(q.mutex);
        q.jobs.push_back(std::move(job));
    }
    if (!q.thread) {
        q.ending = false;
        // A QThread, not a bare one: a connect on the worker runs an event loop while it waits.
        q.thread.reset(QThread::create(run));
        q.thread->setObjectName(QStringLiteral("diagram"));
        q.thread->start();
        if (!q.routineAdded && QCoreApplication::instance()) {
            q.routineAdded = true;
            qAddPostRoutine(&DiagramWorker::finish);
        }
    }
    q.wake.notify_one();
}

void DiagramWorker::finish()
{
    queue().end();
}

} // namespace tree
