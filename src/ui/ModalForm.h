#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

namespace ui {

class Button;

// A window shown modally. FormShow runs each time it becomes visible and FormClose at every close,
// whatever closed it. Escape does not close it by itself: it clicks the button named for it, if any.
// The focus comes back at each show to the control that had it when the window last closed.
class ModalForm : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModalForm)

public:
    explicit ModalForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    int ShowModal();
    void Close();
    int ModalResult() const { return m_modalResult; }

    // The button's click handler runs after the dialog's modal result is set; the dialog closes
    // when the handler has returned.
    void setModalButton(Button* button, int modalResult, std::function<void()> onClick = {});
    // Esc clicks `button` (the window's "Zpět" or "Zavřít"), once the control in focus has not taken it.
    void setEscapeButton(Button* button);

protected:
    virtual void FormShow() {}
    virtual void FormClose() {}

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    int m_modalResult = 0;
    bool m_closing = false;
    QPointer<QWidget> m_lastFocus;
    QPointer<Button> m_escapeButton;
};

} // namespace ui
