#pragma once

#include <QStringList>

#include <cstdio>

namespace pawdesk {

// "pawdesk --check-links [--config FILE] [--roots]": checks every link of the knowledge base without a
// window and prints one finding per line, then a summary. Returns 0 when nothing is broken,
// self-linked or looped, 1 when something is, 2 when the check cannot run (an unknown option, no
// connection) or its report cannot be written.
int checkLinks(const QStringList& arguments, std::FILE* out, std::FILE* err);

} // namespace pawdesk
