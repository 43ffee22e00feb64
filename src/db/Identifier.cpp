/*
 * Both overloads double the inner backticks before adding the outer pair, which therefore stays
 * single: a`b becomes `a``b`.
 */
#include "db/Identifier.h"

namespace db {

QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

QByteArray quoteIdentifier(const QByteArray& name)
{
    QByteArray quoted = name;
    quoted.replace('`', "``");
    return '`' + quoted + '`';
}

} // namespace db
