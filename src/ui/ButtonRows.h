#pragma once

#include <QList>

class QVBoxLayout;
class QWidget;

namespace ui {

// A window's row of buttons, laid out in as many rows as the window's screen needs: one where the
// buttons fit beside each other, more on a small screen or at a large scale factor, so that no button
// lies beyond the window's edge.
class ButtonRows final
{
public:
    // `leading` from the left in their order, then `trailing` at the right end of the last row (a
    // window's "Zavřít"). `besides`: the width the window's other columns take beside the rows.
    static QVBoxLayout* make(QWidget* window, const QList<QWidget*>& leading, const QList<QWidget*>& trailing,
                             int besides = 0);
};

} // namespace ui
