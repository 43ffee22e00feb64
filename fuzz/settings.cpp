// The settings file that a user writes by hand, read as the program reads it at start-up.
#include "Settings.h"
#include "Error.h"
#include "FuzzCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {
QString& iniPath()
{
    static QString path;
    return path;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qunsetenv("PAWDESK_PASSWORD");
    static QTemporaryDir dir;
    iniPath() = dir.filePath(QStringLiteral("pawdesk.ini"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        QFile file(iniPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    kb::Settings settings;
    try {
        settings = kb::Settings::load(iniPath());
    } catch (const kb::Error&) {
        return 0;
    }
    fuzzCheck(!settings.database.isEmpty(), "the database has a name");
    fuzzCheck(settings.server == settings.server.trimmed(), "the server name has no blanks at its ends",
              settings.server);
    return 0;
}
