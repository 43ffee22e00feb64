/*
 * Turns the link's refresh signal into showField and sends the user's values back through a
 * guarded write.
 */
#include "ui/DataControl.h"

#include "ui/FieldLink.h"
#include "ui/Handler.h"

namespace ui {

DataControl::DataControl(QObject* owner) : m_link(new FieldLink(owner))
{
    QObject::connect(m_link, &FieldLink::refresh, owner, [this] { showField(); });
}

void DataControl::setDataSource(DataSource* source)
{
    m_link->setDataSource(source);
}

void DataControl::setDataField(const QString& name)
{
    m_link->setDataField(name);
}

bool DataControl::writeField(const QString& value)
{
    if (guarded([&] { m_link->write(value); }))
        return true;
    // The refused text is still in the control; this puts the field's value back.
    showField();
    return false;
}

} // namespace ui
