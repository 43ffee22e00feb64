/*
 * Copies a file into a newly made folder under the temporary path, and removes that copy and
 * folder again. The returned path is the only record of the copy, so it must be kept for
 * removePrivateCopy. When copying fails, the folder and any partial copy are removed before the
 * exception leaves.
 */
#include "update/PrivateCopy.h"

#include "update/FileSystemError.h"
#include "update/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update {

QString privateCopy(const QString& path)
{
    // mkdtemp makes the folder with mode 0700; in the sticky temporary folder nobody else may rename it.
    QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/pawdesk-update-XXXXXX"));
    // mkdtemp replaces the X characters in place, so folder holds the real name from here on.
    if (!::mkdtemp(folder.data()))
        throw FileSystemError(QStringLiteral("Cannot make a private folder for the installer"),
                              QFile::decodeName(folder), errno);
    const QString copy = QFile::decodeName(folder) + QLatin1Char('/') + QFileInfo(path).fileName();
    // The error number arrives by value, before the cleanup calls can overwrite errno. The copy
    // goes first because rmdir removes only empty folders.
    const auto fail = [&](const QString& action, const QString& file, int error) {
        QFile::remove(copy);
        ::rmdir(folder.constData());
        return FileSystemError(action, file, error);
    };
    const UniqueFd in(FdCloser::pointer(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)));
    if (!in)
        throw fail(QStringLiteral("Cannot read"), path, errno);
    const UniqueFd out(
        FdCloser::pointer(::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700)));
    if (!out)
        throw fail(QStringLiteral("Cannot write"), copy, errno);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.get().fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw fail(QStringLiteral("Cannot read"), path, errno);
        if (n == 0)
            break;
        // If 65536 bytes were read and a write takes 40000, the next one sends the other 25536
        // from offset 40000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get().fd, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throw fail(QStringLiteral("Cannot write"), copy, errno);
            done += w;
        }
    }
    return copy;
}

// A folder that holds anything else stays, since rmdir then fails, and neither result is reported.
void removePrivateCopy(const QString& copy)
{
    QFile::remove(copy);
    ::rmdir(QFile::encodeName(QFileInfo(copy).absolutePath()).constData());
}

} // namespace update
