#include "ui/DownloadProgressDialog.h"

#include "text/xProcs.h"
#include "ui/Button.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace ui {

namespace {

// The bar counts in thousandths: a byte count does not fit its int range.
constexpr int barSteps = 1000;

} // namespace

DownloadProgressDialog::DownloadProgressDialog(const QString& what, QWidget* parent)
    : QDialog(parent), m_figures(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_cancel(new Button(QStringLiteral("Zrušit"), this))
{
    setObjectName(QStringLiteral("DownloadProgressDialog"));
    setWindowTitle(what);
    setWindowModality(Qt::ApplicationModal);
    auto* text = new QLabel(what, this);
    m_figures->setObjectName(QStringLiteral("figures"));
    m_figures->setText(QStringLiteral("Staženo 0 bajtů"));
    m_bar->setAccessibleName(QStringLiteral("Průběh stahování"));
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFocusPolicy(Qt::NoFocus);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAccessibleName(m_cancel->text());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_bar);
    layout->addWidget(m_figures);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    connect(m_cancel, &Button::clicked, this, &DownloadProgressDialog::reject);
}

DownloadProgressDialog::~DownloadProgressDialog()
{
    if (m_arrowCursor)
        QGuiApplication::restoreOverrideCursor();
}

void DownloadProgressDialog::reject()
{
    m_cancelled = true;
    m_cancel->setEnabled(false);
    QDialog::reject();
}

void DownloadProgressDialog::appear()
{
    // The caller shows the busy cursor for the whole check; over this window the user is to click.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    m_arrowCursor = true;
    show();
    raise();
    activateWindow();
    m_cancel->setFocus();
}

bool DownloadProgressDialog::proceed(qint64 received, qint64 total)
{
    if (m_cancelled)
        return false;
    if (!m_started.isValid())
        m_started.start();
    if (!isVisible() && m_started.elapsed() >= showAfterMs)
        appear();
    if (!isVisible()) {
        // The windows repaint, but a click meant for them waits until the download has ended.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return !m_cancelled;
    }
    if (total > 0) {
        m_figures->setText(QStringLiteral("Staženo %1 z %2 bajtů").arg(received).arg(total));
        m_bar->setRange(0, barSteps);
        m_bar->setValue(int(qMin(received, total) * barSteps / total));
    } else {
        m_figures->setText(xProcs::czechPlural(received, QStringLiteral("Stažen %1 bajt"),
                                               QStringLiteral("Staženy %1 bajty"), QStringLiteral("Staženo %1 bajtů")));
        m_bar->setRange(0, 0);
    }
    // Modal: only this window takes the input handled here.
    QCoreApplication::processEvents();
    return !m_cancelled;
}

} // namespace ui
