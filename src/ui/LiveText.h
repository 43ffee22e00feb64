#pragma once

#include <QAccessible>

class QLabel;

namespace ui {

// Labels whose changes a screen reader is to speak without the user going to them: a warning banner,
// a summary that a long task fills in. A plain label is "static text", read only when asked; a live
// one is found as an alert or a notification, and each announce() raises it as newly shown, which
// screen readers speak at once.
class LiveText final
{
public:
    // Call before the label is first shown; `role` is QAccessible::AlertMessage or Notification.
    static void make(QLabel* label, QAccessible::Role role);
    // Shows the label, and raises it as newly shown also when it was showing already.
    static void announce(QLabel* label);
};

} // namespace ui
