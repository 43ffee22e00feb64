#pragma once

#include <QWidget>

class QLabel;

namespace ui {

class Button;

// The small window of a start-up that waits for the database server: "Připojuji k serveru …" with
// the host being tried, and "Zrušit", which ends the wait. It appears only when the wait is not
// over at once, so that a quick connect shows nothing.
class ConnectingWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectingWindow)

public:
    explicit ConnectingWindow(QWidget* parent = nullptr);
    ~ConnectingWindow() override;

    // The host being tried; the window shows after showAfterMs of waiting.
    void setHost(const QString& host);
    // The wait is over: the window goes, and does not come should its delay run out later.
    void end();
    QString text() const;
    Button* cancelButton() const { return m_cancel; }

    static constexpr int showAfterMs = 300;

signals:
    void cancelled();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_text;
    Button* m_cancel;
    bool m_waiting = false;
    bool m_ended = false;
};

} // namespace ui
