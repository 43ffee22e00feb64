/*
 * Collects a file's new content under a temporary name and puts it in place with a single rename.
 * The calls go open, write as often as needed, then commit. A non-empty m_tempPath means a
 * temporary file still has to be removed, which the destructor does if commit was not reached or
 * failed.
 */
#include "update/PartFile.h"

#include "update/FileSystemError.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace update {

PartFile::PartFile(QString target) : m_target(std::move(target)) {}

PartFile::~PartFile()
{
    if (!m_tempPath.isEmpty()) {
        m_fd.reset();
        ::unlink(m_tempPath.constData());
    }
}

void PartFile::open()
{
    const QByteArray base = QFile::encodeName(m_target);
    // O_EXCL with a random suffix: never write into a file someone else placed there.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Staying in the target's folder keeps the later rename within one file system.
        const QByteArray candidate = base + ".part-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd.reset(FdCloser::pointer(fd));
            m_tempPath = candidate;
            return;
        }
        // Only a name already taken is worth another attempt.
        if (errno != EEXIST)
            throw FileSystemError(QStringLiteral("Cannot create file"), m_target, errno);
    }
    throw FileSystemError(QStringLiteral("Cannot create file"), m_target, EEXIST);
}

int PartFile::write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd.get().fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take fewer bytes than asked: after 4096 of 10000, the loop goes on with the
        // remaining 5904.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

void PartFile::commit()
{
    m_fd.reset();
    if (::rename(m_tempPath.constData(), QFile::encodeName(m_target).constData()) != 0)
        throw FileSystemError(QStringLiteral("Cannot create file"), m_target, errno);
    // The temporary name no longer exists, so the destructor has nothing to unlink.
    m_tempPath.clear();
}

} // namespace update
