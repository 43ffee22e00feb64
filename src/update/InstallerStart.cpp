#include "update/InstallerStart.h"

#include <QFile>

#include <cstring>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace update {

namespace {
// Owner of a posix_spawn file-action list.
class SpawnFileActions final
{
public:
    SpawnFileActions() : m_ready(::posix_spawn_file_actions_init(&m_actions) == 0) {}
    ~SpawnFileActions()
    {
        if (m_ready)
            ::posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    explicit operator bool() const { return m_ready; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ready;
};
} // namespace

bool startInstaller(const QString& path)
{
    QByteArray program = QFile::encodeName(path);
    struct stat status = {};
    if (::stat(program.constData(), &status) != 0)
        return false;
    if ((status.st_mode & S_IXUSR) == 0 && ::chmod(program.constData(), (status.st_mode & 07777) | S_IXUSR) != 0)
        return false;
    SpawnFileActions actions;
    // Only standard input, output and error pass to the installer, whatever this process has open.
    if (!actions || ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0)
        return false;
    char* argv[] = {program.data(), nullptr};
    // The installer needs no database password: the variables that carry one stay behind.
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PAWDESK_PASSWORD=", 17) != 0 && std::strncmp(*e, "MYSQL_PWD=", 10) != 0)
            environment.push_back(*e);
    environment.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, program.constData(), actions.get(), nullptr, argv, environment.data()) == 0;
}

} // namespace update
