#include "update/InstallerStart.h"

#include <QFile>

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

bool startInstaller(const QString& path)
{
    QByteArray program = QFile::encodeName(path);
    struct stat status
    {
    };
    if (::stat(program.constData(), &status) != 0)
        return false;
    if ((status.st_mode & S_IXUSR) == 0 && ::chmod(program.constData(), (status.st_mode & 07777) | S_IXUSR) != 0)
        return false;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    return ::posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) == 0;
}
