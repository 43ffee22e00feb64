#include "ui/DBEdit.h"

#include "ui/FieldLink.h"

#include <limits>

namespace ui {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), m_link(new FieldLink(this))
{
    // A field may hold more than a line edit's default 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    connect(m_link, &FieldLink::refresh, this, [this] {
        const QString value = m_link->text();
        if (value != text())
            setText(value);
    });
}

void DBEdit::setDataSource(ui::DataSource* source)
{
    m_link->setDataSource(source);
}

void DBEdit::setDataField(const QString& name)
{
    m_link->setDataField(name);
}

} // namespace ui
