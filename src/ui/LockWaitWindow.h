#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace db {
class Connection;
}

namespace ui {

class Button;

// Shown while a write waits for an entry that another session holds locked: how long it has waited,
// and "Zrušit", which gives up (nothing is written then). The busy cursor shows from the first moment;
// this window from the first second on. It takes the input meanwhile, so that nothing else starts.
class LockWaitWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LockWaitWindow)

public:
    explicit LockWaitWindow(QWidget* parent = nullptr);
    ~LockWaitWindow() override;

    // Makes the connection's writes ask a window of `parent`'s while they wait.
    static void install(db::Connection& connection, QWidget* parent);

    // The connection's question (db::Connection::LockWait): false once the user gave up.
    bool waiting(int seconds);
    QString text() const;
    Button* cancelButton() const { return m_cancel; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_text;
    Button* m_cancel;
    bool m_cancelled = false;
    QPointer<QWidget> m_before; // had the focus when the wait began
};

} // namespace ui
