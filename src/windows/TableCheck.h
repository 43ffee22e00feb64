#pragma once

namespace db {
class Connection;
}

// The table as the program needs it, checked as the main list opens: a missing column, or a key or
// link column that holds no whole numbers, is named with what the program needs, rather than met as a
// bare "Unknown column" or a link read from 2.5 as 2.
class TableCheck final
{
public:
    // Raises db::Error naming the fault.
    static void require(db::Connection& connection);
};
