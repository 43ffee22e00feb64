/*
 * Builds a named, raised frame, whose geometry is set only from a valid rectangle.
 */
#include "ui/Panel.h"

namespace ui {

Panel::Panel(const QString& name, QWidget* parent, const QRect& geometry) : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    if (geometry.isValid())
        setGeometry(geometry);
}

} // namespace ui
