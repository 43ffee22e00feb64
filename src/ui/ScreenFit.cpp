/*
 * Fits a window by subtracting its frame from the screen's available area and working on what is
 * left. Both entry points, fit() and keepInside(), take that area from availableArea() and the
 * margins from frameOf(); sizes are for the client area, while positions are for the frame's
 * corner.
 */
#include "ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace ui {

QRect ScreenFit::availableArea(const QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins ScreenFit::frameOf(const QWidget* window)
{
    if (window->isVisible()) {
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        const QMargins real(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                            frame.bottom() - client.bottom());
        // All-zero margins on a visible window count as not framed yet, so the estimate below is
        // used.
        if (!real.isNull())
            return real;
    }
    // Before the window system has framed the window: a title bar and thin borders.
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const int border = 4;
    return {border, title + border, border, border};
}

void ScreenFit::fit(QWidget* window, QSize wanted, Placement placement)
{
    const QRect area = availableArea(window);
    if (area.isEmpty()) {
        window->resize(wanted);
        return;
    }
    const QMargins frame = frameOf(window);
    // The minimum size wins over the screen. With an area of 1280x720 and margins 4, 28, 4, 4 the
    // room is 1272x688, so a wanted 1400x600 becomes 1272x600.
    const QSize room = area.size().shrunkBy(frame).expandedTo(window->minimumSize());
    const QSize size = wanted.boundedTo(room).expandedTo(window->minimumSize());
    window->resize(size);
    if (placement == Placement::Centre) {
        const QSize outer = size.grownBy(frame);
        // move() places the frame's corner.
        window->move(area.left() + (area.width() - outer.width()) / 2,
                     area.top() + (area.height() - outer.height()) / 2);
    } else if (window->testAttribute(Qt::WA_Moved) || window->isVisible()) {
        // A hidden window that was never moved is left for the window system to place.
        keepInside(window);
    }
}

void ScreenFit::keepInside(QWidget* window)
{
    const QRect area = availableArea(window);
    if (area.isEmpty())
        return;
    const QMargins frame = frameOf(window);
    const QSize room = area.size().shrunkBy(frame);
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
    const QRect was = window->geometry().marginsAdded(frame);
    QRect outer = was;
    if (outer.right() > area.right())
        outer.moveRight(area.right());
    if (outer.bottom() > area.bottom())
        outer.moveBottom(area.bottom());
    // Left and top are corrected last, so a window too large for the area keeps its top-left
    // corner in view.
    if (outer.left() < area.left())
        outer.moveLeft(area.left());
    if (outer.top() < area.top())
        outer.moveTop(area.top());
    if (outer.topLeft() != was.topLeft())
        window->move(outer.topLeft());
}

} // namespace ui
