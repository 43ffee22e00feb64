#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// Drives the program's real windows through a session, one step after another, and times each step
// until the program is idle again: its event loop is about to wait for input and the step's lists
// are filled. Steps that show a modal window run inside that window's own loop, as a user's would.
class WindowBench final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowBench)

public:
    struct Step
    {
        QString name;
        std::function<void()> act;     // what the user does; may show a modal window and return later
        std::function<bool()> done;    // the step's outcome is on the screen
        std::function<qint64()> since; // when set, the time counts from this moment (ns), not from act
        bool timed = true;             // untimed steps only prepare the next one
    };
    struct Result
    {
        QString name;
        double ms = 0;
        qint64 rssKiB = 0;
        qint64 peakKiB = 0;
    };

    // The first step's time counts from the clock's start (the program's start).
    explicit WindowBench(const QElapsedTimer& clock, QObject* parent = nullptr);

    void add(Step step) { m_steps.push_back(std::move(step)); }
    // Waits for the first step's outcome; the first step has no action of its own.
    void start();
    void fail(const QString& why);

    const std::vector<Result>& results() const { return m_results; }
    const QString& failure() const { return m_failure; }
    bool finished() const { return m_finished; }

    // Notes the moment `object` gets each timer event, before its own handlers run.
    void markTimerEvents(QObject* object) { object->installEventFilter(this); }
    qint64 lastTimerEvent() const { return m_lastTimerEvent; }
    qint64 now() const { return m_clock.nsecsElapsed(); }

    // Resident and peak resident memory of this process, KiB.
    static qint64 residentKiB();
    static qint64 peakResidentKiB();

signals:
    void allDone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void idle();
    void runNext();
    void finish();

    QElapsedTimer m_clock;
    std::vector<Step> m_steps;
    std::vector<Result> m_results;
    std::size_t m_next = 0;
    const Step* m_running = nullptr;
    qint64 m_began = 0;
    qint64 m_lastTimerEvent = -1;
    qint64 m_peak = 0;
    bool m_finished = false;
    QString m_failure;
};
