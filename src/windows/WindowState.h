#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace ui {
class DBGrid;
}

// What a user arranged of a window, kept from one run to the next: its size and place and the widths of
// its grid's columns. Kept in the user's configuration folder (XDG_CONFIG_HOME, ~/.config), in a file
// of its own beside the settings file, which the program never writes.
class WindowState final
{
public:
    WindowState() = delete;

    // pawdesk/window.ini in the configuration folder.
    static QString path();
    // The widths kept for the window's grid, one for each column, or none.
    static QList<int> columnWidths(const QString& window);
    // Gives the window its kept size and place; false when none is kept.
    static bool restoreGeometry(QWidget* window);
    static void save(QWidget* window, const ui::DBGrid* grid);
};
