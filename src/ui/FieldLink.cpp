/*
 * Finds the list and the field's index anew on each read, so a change of the source's list leaves
 * nothing stale.
 */
#include "ui/FieldLink.h"

#include "db/Query.h"
#include "ui/DataSource.h"

namespace ui {

void FieldLink::setDataSource(ui::DataSource* source)
{
    // Without this a replaced source would still trigger refreshes; on the first call there is no
    // connection to drop.
    disconnect(m_link);
    m_source = source;
    if (source)
        m_link = connect(source, &ui::DataSource::dataChanged, this, &FieldLink::refresh);
    emit refresh();
}

void FieldLink::setDataField(const QString& name)
{
    m_field = name;
    emit refresh();
}

db::Query* FieldLink::query() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

int FieldLink::fieldIndex() const
{
    db::Query* q = query();
    // No list or a closed one gives -1, which the readers turn into empty text or null.
    return q && q->Active() ? q->fieldIndex(m_field) : -1;
}

bool FieldLink::available() const
{
    return fieldIndex() >= 0;
}

QString FieldLink::text() const
{
    const int f = fieldIndex();
    return f < 0 ? QString() : query()->currentText(f);
}

QString FieldLink::storedText() const
{
    const int f = fieldIndex();
    return f < 0 ? QString() : query()->storedText(f);
}

bool FieldLink::isNull() const
{
    const int f = fieldIndex();
    return f < 0 || query()->currentIsNull(f);
}

void FieldLink::write(const QString& value)
{
    db::Query* q = query();
    if (!q)
        return;
    q->FieldByName(m_field).setAsString(value);
}

} // namespace ui
