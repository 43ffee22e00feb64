/*
 * Reads and writes one column through the query by index and keeps no value, so each call works on
 * the row current at that moment.
 */
#include "db/Field.h"

#include "db/Error.h"
#include "db/Query.h"

namespace db {

QString Field::AsString() const
{
    return m_query->currentText(m_index);
}

bool Field::IsNull() const
{
    return m_query->currentIsNull(m_index);
}

int Field::AsInteger() const
{
    const QString text = AsString().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int value = text.toInt(&ok);
    // Text beyond the range of int, such as 3000000000, throws too.
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

void Field::setAsInteger(int value)
{
    m_query->setCurrentText(m_index, QString::number(value));
}

void Field::setAsString(const QString& value)
{
    m_query->setCurrentText(m_index, value.isNull() ? QStringLiteral("") : value);
}

} // namespace db
