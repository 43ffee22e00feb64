#pragma once

#include <QtGlobal>

class QKeyEvent;
class QLineEdit;

namespace ui {

class DBGrid;

// The grid's keys in one place, whether its cell is open or closed: what moves, appends, inserts,
// cancels and deletes rows, and how Tab and Ctrl+Tab travel. The grid and its cell editor hand every
// key here first.
class GridKeyMap final
{
    Q_DISABLE_COPY_MOVE(GridKeyMap)

public:
    explicit GridKeyMap(DBGrid& grid) : m_grid(grid) {}

    // The key, with the cell open in `editor` or closed (null): true when the grid took it.
    bool handle(QKeyEvent* event, QLineEdit* editor);
    // Ctrl+Delete, and a window's command "Smazat": the current row, after "Delete record?".
    void deleteCurrentRecord();

private:
    // Tab and Shift+Tab: the next or previous cell, on to the next or previous row; never wraps.
    void tabTo(bool forward);
    // Ctrl+Tab and Ctrl+Shift+Tab: the focus goes to the window's next or previous control, the row stays.
    void leaveGrid(bool forward);
    // Down on the last row: settles the row, then starts a new one unless it is an untouched new row.
    void appendFromLastRow();

    DBGrid& m_grid;
};

} // namespace ui
