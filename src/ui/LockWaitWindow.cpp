#include "ui/LockWaitWindow.h"

#include "db/Connection.h"
#include "ui/Button.h"
#include "ui/LiveText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace ui {

LockWaitWindow::LockWaitWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_text(new QLabel(this)), m_cancel(new Button(QStringLiteral("Zrušit"), this))
{
    setObjectName(QStringLiteral("LockWaitWindow"));
    setWindowTitle(QStringLiteral("pawDesk"));
    // Nothing else may start on the connection while the write waits.
    setWindowModality(Qt::ApplicationModal);
    LiveText::make(m_text, QAccessible::Notification);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
}

LockWaitWindow::~LockWaitWindow() = default;

void LockWaitWindow::install(db::Connection& connection, QWidget* parent)
{
    QPointer<LockWaitWindow> window = new LockWaitWindow(parent);
    connection.setLockWait([window](int seconds) { return !window || window->waiting(seconds); });
}

bool LockWaitWindow::waiting(int seconds)
{
    if (seconds == 0) {
        hide();
        m_cancelled = false;
        // The user goes on where the wait began: in the cell or the text being saved.
        if (m_before) {
            m_before->activateWindow();
            m_before->setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    m_text->setText(QStringLiteral("Položku právě zapisuje jiný uživatel. Čekám, až ji uvolní (%1 s) …").arg(seconds));
    if (!isVisible()) {
        m_before = QApplication::focusWidget();
        show();
        m_cancel->setFocus();
    } else {
        LiveText::announce(m_text);
    }
    // The click on "Zrušit" is taken between the attempts, which last a second each.
    QCoreApplication::processEvents();
    return !m_cancelled;
}

QString LockWaitWindow::text() const
{
    return m_text->text();
}

void LockWaitWindow::closeEvent(QCloseEvent* event)
{
    // The close box is "Zrušit" too.
    event->ignore();
    m_cancelled = true;
}

} // namespace ui
