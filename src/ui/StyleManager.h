#pragma once

#include <QString>

namespace ui {

// Visual styles carried as resources (":/styles/<name>.qss").
class StyleManager final
{
public:
    // Applies the named style to the whole application. When it is not carried and showErrors is
    // set, an error box with the single button "Close" says "Style '<name>' not found".
    static bool TrySetStyle(const QString& name, bool showErrors = true);
};

} // namespace ui
