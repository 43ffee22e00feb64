/*
 * Clicks on an unmodified Return here because QPushButton does so only for default or auto-default
 * buttons, and the constructor turns both off.
 */
#include "ui/Button.h"

#include <QKeyEvent>

namespace ui {

Button::Button(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
    setDefault(false);
}

void Button::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace ui
