#pragma once

#include <QLineEdit>

namespace ui {

// A one-line edit that selects its whole text whenever it gets the focus from the keyboard or from
// code, so that typing replaces what it held.
class AutoSelectEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoSelectEdit)

public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace ui
