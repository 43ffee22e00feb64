#pragma once

#include <QString>

namespace update {

// Makes the verified installer at path executable for its owner and starts it as a process of its
// own: program = path, argv = {path}, this program's environment without the variables that carry the
// database password (PAWDESK_PASSWORD, MYSQL_PWD), and its current folder. It is not
// waited for; the program ends right after. Returns whether the process was created; never throws.
bool startInstaller(const QString& path);

} // namespace update
