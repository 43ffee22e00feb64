#pragma once

#include <QStringList>

#include <cstdio>

namespace pawdesk {

// The administrator's commands for the history of the table, without a window. Each connects with the
// settings file (--config FILE), says what it will do and what that costs, and asks on `in` unless
// the arguments hold --yes. They return 0 when done (or nothing was to do), 1 when the answer was no,
// and 2 when they cannot run: no connection, a wrong argument, or a privilege the server refused.

// "pawdesk --enable-history [--config FILE] [--yes]": the server keeps every version of the table from now on.
int enableHistory(const QStringList& arguments, std::FILE* in, std::FILE* out, std::FILE* err);

// "pawdesk --prune-history DAYS [--config FILE] [--yes]": drops the versions replaced more than DAYS days ago.
int pruneHistory(const QStringList& arguments, std::FILE* in, std::FILE* out, std::FILE* err);

} // namespace pawdesk
