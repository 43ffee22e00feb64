#pragma once

#include <QString>
#include <Qt>

namespace ui {

// A column of a data grid: the field it shows, its width and its title (empty: the field's name
// as the server reports it).
struct GridColumn
{
    QString fieldName;
    int width = 64;
    QString title;
    Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The column takes the room the others leave, and grows and shrinks with the grid.
    bool stretch = false;
};

} // namespace ui
