#include "ui/DBEdit.h"

#include "ui/FieldLink.h"

#include <limits>

namespace ui {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), DataControl(this)
{
    // A field may hold more than a line edit's default 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
}

void DBEdit::showField()
{
    const QString value = link().text();
    if (value != text())
        setText(value);
}

} // namespace ui
