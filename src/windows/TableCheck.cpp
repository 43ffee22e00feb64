#include "windows/TableCheck.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "schema/Schema.h"

#include <QHash>
#include <QStringList>

void TableCheck::require(db::Connection& connection)
{
    const db::Statement::Rows rows = db::Statement::rows(
        connection,
        "select column_name, data_type from information_schema.columns where table_schema = database() and "
        "table_name = ?",
        {QByteArray(schema::table.data(), schema::table.size())}, QStringLiteral("Cannot read the table's columns"));
    QHash<QString, QString> types; // by the column's name in lower case
    for (const auto& row : rows)
        if (row.size() == 2 && row[0] && row[1])
            types.insert(QString::fromUtf8(*row[0]).toLower(), QString::fromUtf8(*row[1]).toUpper());
    QStringList needed;
    QStringList missing;
    for (QLatin1String column : schema::columns) {
        needed << column;
        if (!types.contains(QString(column).toLower()))
            missing << column;
    }
    if (types.isEmpty())
        throw db::Error(QStringLiteral("Databáze %1 nemá tabulku %2. pawDesk potřebuje tabulku %2 se sloupci %3.")
                            .arg(connection.settings().database, schema::table, needed.join(QStringLiteral(", "))));
    if (!missing.isEmpty())
        throw db::Error(QStringLiteral("Tabulce %1 chybí %2 %3. pawDesk potřebuje sloupce %4.")
                            .arg(schema::table,
                                 missing.size() == 1 ? QStringLiteral("sloupec") : QStringLiteral("sloupce"),
                                 missing.join(QStringLiteral(", ")), needed.join(QStringLiteral(", "))));
    static const QStringList wholeNumbers{QStringLiteral("TINYINT"), QStringLiteral("SMALLINT"),
                                          QStringLiteral("MEDIUMINT"), QStringLiteral("INT"), QStringLiteral("BIGINT")};
    for (QLatin1String column : {schema::id, schema::ano, schema::ne, schema::nevim}) {
        const QString type = types.value(QString(column).toLower());
        if (wholeNumbers.contains(type))
            continue;
        throw db::Error(QStringLiteral("Tabulku %1 nelze otevřít: %2 je %3; %4")
                            .arg(schema::table, column, type,
                                 column == schema::id ? QStringLiteral("klíč musí být celé číslo")
                                                      : QStringLiteral("odkazy musí být celá čísla")));
    }
}
