/*
 * Looks the table up in information_schema under the connection's current database, so every
 * lookup here needs a connection with a default database selected. At start-up the steps run in a
 * fixed order: find the table, offer to create it, verify its columns and link types, then look at
 * its character sets. The first three can end start-up, by a refusal or a db::Error, while the
 * character sets only lead to a warning. Nothing is kept between calls. The table the create
 * statement makes has to pass the later checks, so a change to the columns or accepted types
 * belongs in both places.
 */
#include "windows/TableCheck.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "db/Statement.h"
#include "schema/Schema.h"
#include "ui/MessageBoxes.h"

#include <QHash>
#include <QStringList>

namespace {
// Bound as a parameter and compared with table_name as a plain value, so it carries no identifier
// quotes, unlike the name inside the create statement.
const QByteArray tableName(schema::table.data(), schema::table.size());

// Character sets that hold every Czech letter.
const QStringList czechCharsets{QStringLiteral("utf8mb4"), QStringLiteral("utf8mb3"), QStringLiteral("utf8"),
                                QStringLiteral("utf16"),   QStringLiteral("utf16le"), QStringLiteral("utf32"),
                                QStringLiteral("ucs2"),    QStringLiteral("cp1250"),  QStringLiteral("latin2"),
                                QStringLiteral("cp852"),   QStringLiteral("keybcs2"), QStringLiteral("macce")};
// Names for the user to read, joined without quoting; not meant for a statement.
QString columnList()
{
    QStringList names;
    for (QLatin1String column : schema::columns)
        names << column;
    return names.join(QStringLiteral(", "));
}
} // namespace

bool TableCheck::prepare(db::Connection& connection)
{
    if (!exists(connection)) {
        const db::Settings& s = connection.settings();
        const int answer = ui::MessageBoxes::choose(
            QStringLiteral("pawDesk"),
            QStringLiteral("V databázi „%1“ na serveru %2 není tabulka %3, do které pawDesk ukládá položky.\n"
                           "Má ji pawDesk vytvořit? Bude prázdná, se sloupci %4, ve znakové sadě utf8mb4.\n"
                           "(Správce ji může vytvořit i příkazem pawdesk --create-table.)")
                .arg(s.database, connection.serverInUse(), schema::table, columnList()),
            // Making an empty table loses nothing, and it is what a first run needs: Enter takes it.
            ui::MsgIcon::Question,
            {{QStringLiteral("Vytvořit"), ui::mrOk, true}, {QStringLiteral("Konec"), ui::mrCancel}});
        // Any answer but the create button leaves the database untouched and tells the caller to
        // stop.
        if (answer != ui::mrOk)
            return false;
        create(connection);
    }
    // Runs even after a create: the statement does nothing when another session has made the table
    // in the meantime, and that one may have another shape.
    require(connection);
    QString columns;
    // Comes after the column check, so a table about to be refused brings no warning first.
    const QString warning = charsetWarning(connection, &columns);
    if (!warning.isEmpty())
        ui::MessageBoxes::show(QStringLiteral("pawDesk"), warning, ui::MsgIcon::Warning, ui::mbOK, columns);
    return true;
}

bool TableCheck::exists(db::Connection& connection)
{
    // With no default database, database() is NULL, the comparison matches no row and the answer
    // is false.
    return db::Statement::returnsRows(
        connection, "select 1 from information_schema.tables where table_schema = database() and table_name = ?",
        {tableName}, QStringLiteral("Cannot look for the table"));
}

QByteArray TableCheck::createSql()
{
    // Turns the Latin-1 constant into the QString that quoteIdentifier is given here.
    const auto q = [](QLatin1String name) { return db::quoteIdentifier(QString(name)); };
    // The link columns allow NULL, and all four columns checked for whole numbers are INT. The
    // single arg call fills the eight places in one pass, so a name holding a percent sign and a
    // digit would not be filled again.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 INT AUTO_INCREMENT PRIMARY KEY, %3 VARCHAR(50), %4 TEXT, "
                          "%5 INT, %6 INT, %7 INT, %8 CHAR(1)) DEFAULT CHARACTER SET utf8mb4 COLLATE "
                          "utf8mb4_czech_ci")
        .arg(q(schema::table), q(schema::id), q(schema::zvire), q(schema::otazka), q(schema::ano), q(schema::ne),
             q(schema::nevim), q(schema::volatLekare))
        .toUtf8();
}

void TableCheck::create(db::Connection& connection)
{
    try {
        db::Statement::execute(connection, createSql(), {}, QStringLiteral("Cannot create the table"));
    } catch (const db::Error& e) {
        // Without the privilege the server names the user; say what to ask for.
        if (e.code() != 1142 && e.code() != 1044)
            throw;
        const db::Settings& s = connection.settings();
        // Keeps the server's code and message beside the new text, so a caller can still tell this
        // failure by its code.
        throw db::Error(QStringLiteral("Uživatel „%1“ nesmí v databázi „%2“ vytvářet tabulky.\n"
                                       "Ať správce serveru tabulku vytvoří (pawdesk --create-table pod účtem s "
                                       "právem CREATE), nebo vám právo dá: GRANT CREATE ON %3.* TO …")
                            .arg(s.userName, s.database, db::quoteIdentifier(s.database)),
                        e.code(), e.message());
    }
}

QString TableCheck::charsetWarning(db::Connection& connection, QString* columns)
{
    // Numeric and binary columns have a NULL character set and drop out here. Text columns beyond
    // those the program uses are still included.
    const db::Statement::Rows rows =
        db::Statement::rows(connection,
                            "select column_name, character_set_name from information_schema.columns where "
                            "table_schema = database() and table_name = ? and character_set_name is not null "
                            "order by ordinal_position",
                            {tableName}, QStringLiteral("Cannot read the table's character sets"));
    QStringList wrong;
    QStringList sets;
    for (const auto& row : rows) {
        if (row.size() != 2 || !row[0] || !row[1])
            continue;
        // Lower case, to match the spelling in czechCharsets.
        const QString charset = QString::fromUtf8(*row[1]).toLower();
        if (czechCharsets.contains(charset))
            continue;
        wrong << QString::fromUtf8(*row[0]) + QStringLiteral(": ") + charset;
        // Each set is named once: with ZVIRE and OTAZKA both in latin1, the details get two lines
        // but the message says latin1 a single time.
        if (!sets.contains(charset))
            sets << charset;
    }
    if (wrong.isEmpty())
        return {};
    // Left untouched when no column is at fault, since the empty return comes earlier.
    if (columns)
        *columns = wrong.join(QLatin1Char('\n'));
    return QStringLiteral("Tabulka %1 ukládá text ve znakové sadě %2, která neumí česká písmena (č, ř, ě, ů …): "
                          "text s nimi nepůjde uložit.\n"
                          "Ať ji správce serveru převede příkazem:\n"
                          "ALTER TABLE %1 CONVERT TO CHARACTER SET utf8mb4;")
        .arg(schema::table, sets.join(QStringLiteral(", ")));
}

void TableCheck::require(db::Connection& connection)
{
    const db::Statement::Rows rows = db::Statement::rows(
        connection,
        "select column_name, data_type from information_schema.columns where table_schema = database() and "
        "table_name = ?",
        {QByteArray(schema::table.data(), schema::table.size())}, QStringLiteral("Cannot read the table's columns"));
    // Names are compared without regard to case, so a column created as "Id" still counts as "id".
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
    // Tested before the missing columns, as an absent table would otherwise be reported as one
    // lacking every column.
    if (types.isEmpty())
        throw db::Error(QStringLiteral("Databáze %1 nemá tabulku %2. pawDesk potřebuje tabulku %2 se sloupci %3.")
                            .arg(connection.settings().database, schema::table, needed.join(QStringLiteral(", "))));
    if (!missing.isEmpty())
        throw db::Error(QStringLiteral("Tabulce %1 chybí %2 %3. pawDesk potřebuje sloupce %4.")
                            .arg(schema::table,
                                 missing.size() == 1 ? QStringLiteral("sloupec") : QStringLiteral("sloupce"),
                                 missing.join(QStringLiteral(", ")), needed.join(QStringLiteral(", "))));
    // data_type gives the bare type without width or sign, so an "int(10) unsigned" column reads
    // as INT and passes.
    static const QStringList wholeNumbers{QStringLiteral("TINYINT"), QStringLiteral("SMALLINT"),
                                          QStringLiteral("MEDIUMINT"), QStringLiteral("INT"), QStringLiteral("BIGINT")};
    // Stops at the first bad column, the key before the links. With ANO as DECIMAL, the message
    // names ANO and DECIMAL and says links must be whole numbers. The types of the other columns
    // are not checked.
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
