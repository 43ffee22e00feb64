#pragma once

#include <QByteArray>
#include <QString>

namespace db {

// A name quoted as an SQL identifier: in backticks, with every backtick in it doubled, so that no
// name can end the identifier and change the statement.
QString quoteIdentifier(const QString& name);
QByteArray quoteIdentifier(const QByteArray& name);

} // namespace db
