/*
 * Works out the width the screen leaves for buttons, then fills rows from the left and starts a
 * new one when the next leading widget would not fit. The trailing widgets stay together in the
 * last row, pushed right by a stretch. The returned layout has no parent yet; the caller has to
 * install it.
 */
#include "ui/ButtonRows.h"

#include "ui/ScreenFit.h"

#include <QHBoxLayout>
#include <QRect>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace ui {

QVBoxLayout* ButtonRows::make(QWidget* window, const QList<QWidget*>& leading, const QList<QWidget*>& trailing,
                              int besides)
{
    const QStyle* style = window->style();
    const int spacing = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, window);
    const int margins = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, window) +
                        style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, window);
    const QMargins frame = ScreenFit::frameOf(window);
    const QRect area = ScreenFit::availableArea(window);
    // Unknown screen: one row.
    const int room = area.isEmpty() ? INT_MAX : area.width() - frame.left() - frame.right() - margins - besides;
    const auto width = [spacing](QWidget* w) {
        // Counts the larger of hint and minimum size plus a gap of at least 6, as a style may give
        // a negative spacing.
        return w->sizeHint().expandedTo(w->minimumSize()).width() + std::max(spacing, 6);
    };

    int trailingWidth = 0;
    for (QWidget* w : trailing)
        trailingWidth += width(w);

    auto* rows = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    int used = 0;
    for (qsizetype i = 0; i < leading.size(); ++i) {
        // With room 300, three leading widgets of 100 and 80 for the trailing ones, two fill 200;
        // the third needs 180, so it starts a new row.
        QWidget* w = leading[i];
        // The last row keeps room for the trailing buttons.
        const int need = width(w) + (i + 1 == leading.size() ? trailingWidth : 0);
        // A widget wider than the room stays in its empty row, as a further row would not help.
        if (used > 0 && used + need > room) {
            row->addStretch();
            row = new QHBoxLayout;
            rows->addLayout(row);
            used = 0;
        }
        row->addWidget(w);
        used += width(w);
    }
    // Still true when the last leading widget stands alone in its row and leaves too little room
    // beside it.
    if (used > 0 && used + trailingWidth > room) {
        row->addStretch();
        row = new QHBoxLayout;
        rows->addLayout(row);
    }
    row->addStretch();
    for (QWidget* w : trailing)
        row->addWidget(w);
    return rows;
}

} // namespace ui
