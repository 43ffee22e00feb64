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

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace ui
