#pragma once

#include <QString>

namespace update {

// Copies the file at path into a folder made for this copy alone (mode 0700, under the system's
// temporary folder), as an executable only its owner may change, and returns the copy's path. What
// is verified and started is this copy: the file in the program's folder may be replaced meanwhile.
// Raises FileSystemError naming what failed; a failed copy leaves nothing behind.
QString privateCopy(const QString& path);

// Removes a copy made by privateCopy, and its folder.
void removePrivateCopy(const QString& copy);

} // namespace update
