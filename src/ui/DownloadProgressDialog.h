#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;

namespace ui {

class Button;

// The progress of a long download, fed from the download's own progress calls on the GUI thread.
// It stays hidden for the first half second, so that a quick fetch shows nothing, then opens as an
// application-modal window: the other windows repaint from its calls but take no input. "Zrušit",
// Escape or its close box ask the download to stop.
class DownloadProgressDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadProgressDialog)

public:
    explicit DownloadProgressDialog(const QString& what, QWidget* parent = nullptr);
    ~DownloadProgressDialog() override;

    // One progress call: bytes received, the announced total or -1. Handles pending events and returns
    // false once the user asked to stop.
    bool proceed(qint64 received, qint64 total);

    bool cancelled() const { return m_cancelled; }

    Button* cancelButton() const { return m_cancel; }

    // Before the dialog opens: a fetch that ends sooner shows nothing.
    static constexpr int showAfterMs = 500;

public slots:
    void reject() override;

private:
    void appear();

    QLabel* m_figures;
    QProgressBar* m_bar;
    Button* m_cancel;
    QElapsedTimer m_started;
    bool m_cancelled = false;
    bool m_arrowCursor = false;
};

} // namespace ui
