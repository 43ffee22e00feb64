/*
 * Runs the queued steps one after another, driven by the event dispatcher's signal that the thread
 * is about to wait. At each wait idle() asks the running step's done(); once it holds, the time
 * and memory are recorded and runNext() is posted to start the next action. Steps have to be
 * queued before start(), because m_running points into m_steps and a later add() could move its
 * elements. The last step and fail() both end in finish(), which emits allDone() once.
 */
#include "WindowBench.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <algorithm>

namespace {
qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a field from matching a longer name that starts the same; a line "VmRSS:
    // 1234 kB" yields 1234.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
} // namespace

WindowBench::WindowBench(const QElapsedTimer& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

qint64 WindowBench::residentKiB()
{
    return statusKiB("VmRSS");
}

qint64 WindowBench::peakResidentKiB()
{
    return statusKiB("VmHWM");
}

void WindowBench::start()
{
    // Every event loop of the thread, also a modal window's, tells the dispatcher before it waits.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, &WindowBench::idle);
    if (m_steps.empty()) {
        finish();
        return;
    }
    m_running = &m_steps[m_next++];
    m_began = 0;
}

bool WindowBench::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Timer)
        m_lastTimerEvent = m_clock.nsecsElapsed();
    return QObject::eventFilter(watched, event);
}

void WindowBench::fail(const QString& why)
{
    if (m_failure.isEmpty())
        m_failure = why;
    finish();
}

void WindowBench::idle()
{
    if (!m_running || m_finished || !m_running->done())
        return;
    const qint64 now = m_clock.nsecsElapsed();
    const Step& step = *m_running;
    // Cleared at once, so another wait before runNext() cannot record the same step twice.
    m_running = nullptr;
    if (step.timed) {
        const qint64 from = step.since ? step.since() : m_began;
        m_results.push_back({step.name, double(now - from) / 1e6, residentKiB(), peakResidentKiB()});
        // A step with its own start moment gives two results, the second counted from its action.
        if (step.since)
            m_results.push_back({step.name + QStringLiteral("_from_action"), double(now - m_began) / 1e6, residentKiB(),
                                 peakResidentKiB()});
    }
    // The next action runs from the loop, not from inside the dispatcher's wait.
    QTimer::singleShot(0, this, &WindowBench::runNext);
}

void WindowBench::runNext()
{
    if (m_finished)
        return;
    if (m_next >= m_steps.size()) {
        finish();
        return;
    }
    m_running = &m_steps[m_next++];
    m_began = m_clock.nsecsElapsed();
    m_running->act();
}

void WindowBench::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_running = nullptr;
    emit allDone();
}
