#include "ui/AutoSelectEdit.h"

#include <QFocusEvent>

namespace ui {

void AutoSelectEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Only focus from the keyboard or from code: a window coming back or a closed context menu
    // (a paste) leaves the selection as it was.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        selectAll();
        break;
    default:
        break;
    }
}

} // namespace ui
