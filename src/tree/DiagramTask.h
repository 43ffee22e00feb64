#pragma once

#include "db/Settings.h"
#include "tree/DiagramReader.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace tree {

class DiagramLayout;

// A window's diagram read, laid out and saved on the DiagramWorker, with a database connection of
// the worker's own, so that the window stays live while Graphviz works for seconds. What the worker
// reports reaches the window's thread as signals. Graphviz cannot be stopped midway: a diagram stopped
// or superseded during its layout runs out on the worker, is dropped, and the next one starts after it.
class DiagramTask final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DiagramTask)

public:
    enum class Phase : quint8 { Connecting, Reading, LayingOut, Saving };
    Q_ENUM(Phase)
    // Sizes the boxes for their labels; runs on the worker.
    using SizeBoxes = std::function<void(Diagram&)>;
    using Layout = std::shared_ptr<const DiagramLayout>;

    explicit DiagramTask(SizeBoxes sizeBoxes, QObject* parent = nullptr);
    // Stops what runs without waiting for it.
    ~DiagramTask() override;

    // Reads and lays out the diagram below `root` on a connection with these settings; what ran
    // before is stopped.
    void start(const db::Settings& settings, qint64 root, int depth, int maxNodes = DiagramReader::DefaultMaxNodes);
    // Renders the layout in the format given and writes it whole or not at all; what ran before is stopped.
    void save(const Layout& layout, const QString& path, const QByteArray& format);
    // Nothing more is reported of what runs; a layout under way ends on the worker and is dropped.
    void stop();
    bool running() const { return m_run != nullptr; }

    // Frees a layout on the worker: freeing one waits for Graphviz, which may be busy with another.
    static void release(Layout layout);

signals:
    // `boxes`: how many the diagram has so far.
    void progress(tree::DiagramTask::Phase phase, int boxes);
    void laidOut(tree::DiagramTask::Layout layout);
    void saved(const QString& path);
    // What the reading, the layout or the saving raised.
    void failed(std::exception_ptr error);

private:
    struct Run;
    static void notify(const std::shared_ptr<Run>& run, std::function<void(DiagramTask&)> report);
    std::shared_ptr<Run> begin();

    SizeBoxes m_sizeBoxes;
    std::shared_ptr<Run> m_run;
};

} // namespace tree
