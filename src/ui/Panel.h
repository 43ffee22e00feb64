#pragma once

#include <QFrame>

namespace ui {

// A raised panel that holds other controls; its object name lets the style sheet find it.
class Panel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Panel)

public:
    Panel(const QString& name, QWidget* parent, const QRect& geometry = {});
};

} // namespace ui
