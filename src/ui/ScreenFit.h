#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace ui {

// Keeps a top-level window inside the available area of its screen (the screen less panels and
// docks): a window laid out for a large screen opens smaller on a small one, or at a large scale
// factor, instead of putting its buttons out of reach.
class ScreenFit final
{
public:
    enum class Placement {
        Centre,       // centred in the available area
        WindowSystem, // where the window system puts a new window; only moved when it would stick out
    };

    // Gives the window the client size `wanted`, or as much of it as the available area holds with the
    // window's frame, and places it.
    static void fit(QWidget* window, QSize wanted, Placement placement);
    // Shrinks and moves a window that no longer fits, keeping its size and place otherwise.
    static void keepInside(QWidget* window);

    // The available area of the window's screen, in the window's own (scaled) pixels.
    static QRect availableArea(const QWidget* window);
    // The window's frame: the real one once it is shown, else an allowance for a title bar and borders.
    static QMargins frameOf(const QWidget* window);
};

} // namespace ui
