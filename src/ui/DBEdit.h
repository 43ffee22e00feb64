#pragma once

#include "ui/DataControl.h"

#include <QLineEdit>

namespace ui {

// A one-line view of a field (the program uses it read-only).
class DBEdit final : public QLineEdit, public DataControl
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBEdit)

public:
    explicit DBEdit(QWidget* parent = nullptr);

private:
    void showField() override;
};

} // namespace ui
