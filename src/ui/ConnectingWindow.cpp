#include "ui/ConnectingWindow.h"

#include "ui/Button.h"
#include "ui/LiveText.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

ConnectingWindow::ConnectingWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_text(new QLabel(this)), m_cancel(new Button(QStringLiteral("Zrušit"), this))
{
    setObjectName(QStringLiteral("ConnectingWindow"));
    setWindowTitle(QStringLiteral("pawDesk"));
    // A reader speaks a new window's title and its focused "Zrušit", not a plain label: the text is
    // raised as it appears, and again for each further host of a cluster.
    LiveText::make(m_text, QAccessible::Notification);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    connect(m_cancel, &QPushButton::clicked, this, &ConnectingWindow::cancelled);
}

ConnectingWindow::~ConnectingWindow() = default;

void ConnectingWindow::setHost(const QString& host)
{
    m_text->setText(QStringLiteral("Připojuji k serveru %1 …").arg(host));
    if (m_waiting) {
        if (isVisible())
            LiveText::announce(m_text);
        return;
    }
    m_waiting = true;
    QTimer::singleShot(showAfterMs, this, [this] {
        if (!m_ended)
            show();
    });
}

void ConnectingWindow::end()
{
    m_ended = true;
    hide();
}

QString ConnectingWindow::text() const
{
    return m_text->text();
}

void ConnectingWindow::closeEvent(QCloseEvent* event)
{
    // The close box is "Zrušit" too.
    event->ignore();
    emit cancelled();
}

} // namespace ui
