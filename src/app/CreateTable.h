#pragma once

#include <QStringList>

#include <cstdio>

namespace pawdesk {

// "pawdesk --create-table [--config FILE]": makes the table hlavni, empty and in utf8mb4, in the
// database of the settings, for an administrator setting up a server. Returns 0 when the table is
// there afterwards (made now or before), 2 when it cannot be made (an unknown option, no connection,
// no privilege).
int createTable(const QStringList& arguments, std::FILE* out, std::FILE* err);

} // namespace pawdesk
