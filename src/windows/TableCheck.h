#pragma once

#include <QByteArray>
#include <QString>

namespace db {
class Connection;
}

// The table as the program needs it, checked as the main list opens: a missing column, or a key or
// link column that holds no whole numbers, is named with what the program needs, rather than met as a
// bare "Unknown column" or a link read from 2.5 as 2.
class TableCheck final
{
public:
    // What start-up does before the main list reads: a missing table is offered to be made, a table of
    // another shape refused (db::Error), and a character set that cannot hold Czech warned of. False
    // when the table is missing and the user chose not to make it.
    static bool prepare(db::Connection& connection);

    // Raises db::Error naming the fault.
    static void require(db::Connection& connection);
    // Whether the connected database has the table.
    static bool exists(db::Connection& connection);
    // Makes the table, empty, in utf8mb4 (for `pawdesk --create-table` and the offer at start-up);
    // nothing when it exists. Raises db::Error.
    static void create(db::Connection& connection);
    // "CREATE TABLE IF NOT EXISTS hlavni (...)": the seven columns, as resources/schema.sql has them.
    static QByteArray createSql();
    // The warning for a table whose text columns cannot hold Czech (latin1, ...), empty otherwise;
    // `columns` gets each such column with its character set.
    static QString charsetWarning(db::Connection& connection, QString* columns = nullptr);
};
