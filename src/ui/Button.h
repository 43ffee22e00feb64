#pragma once

#include <QPushButton>

namespace ui {

// A push button that Enter clicks while it has the focus, and that is never a dialog's default.
class Button final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Button)

public:
    explicit Button(const QString& caption, QWidget* parent = nullptr);

    // The result a modal dialog gets when this button is clicked (0: none); set before the click
    // handlers run.
    void setModalResult(int result) { m_modalResult = result; }
    int modalResult() const { return m_modalResult; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_modalResult = 0;
};

} // namespace ui
