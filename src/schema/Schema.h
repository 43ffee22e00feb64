#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

// The knowledge base's one table as the program names it: the windows, the tree, the tests and the
// benchmarks take its names from here. The server's table is made by resources/schema.sql; a test
// holds the two to the same columns.
namespace schema {

inline constexpr QLatin1String table("hlavni");

// The columns, in the table's order.
inline constexpr QLatin1String id("id");                   // the key, given by the server
inline constexpr QLatin1String zvire("ZVIRE");             // the animal
inline constexpr QLatin1String otazka("OTAZKA");           // a question, or an answer
inline constexpr QLatin1String ano("ANO");                 // the entry after a yes
inline constexpr QLatin1String ne("NE");                   // after a no
inline constexpr QLatin1String nevim("NEVIM");             // after a don't-know
inline constexpr QLatin1String volatLekare("VOLATLEKARE"); // flagYes: call a vet
inline constexpr QLatin1String columns[] = {id, zvire, otazka, ano, ne, nevim, volatLekare};

// Lists of the whole table are read in pages by the key: the table is InnoDB, whose plain scan
// returns the rows in key order.
inline constexpr QLatin1String pagingKey = id;

// The values of the flag VOLATLEKARE.
inline constexpr QLatin1String flagYes("A");
inline constexpr QLatin1String flagNo("N");

// "select id, ZVIRE, ..., VOLATLEKARE from hlavni": the whole table, as the lists read it. The columns
// are named rather than "*": a table versioned with named period columns (pawdesk --enable-history on a
// table an administrator versioned by hand) shows them to "*", and a list would offer them for editing,
// which the server refuses. The names are plain words, so they need no quoting.
inline QString selectAll()
{
    QStringList names;
    for (QLatin1String c : columns)
        names << c;
    return QStringLiteral("select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from ") + table;
}

} // namespace schema
