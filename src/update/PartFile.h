#pragma once

#include "update/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace update {

// A file written beside its target under a temporary name, which replaces the target only when
// committed; otherwise it is removed, so the target never holds a partial body under its name.
class PartFile final
{
public:
    explicit PartFile(QString target);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool isOpen() const { return static_cast<bool>(m_fd); }

    // Creates the temporary file in the target's folder. Throws update::FileSystemError naming the target.
    void open();

    // Writes all bytes; returns 0, or the errno of the failed write.
    int write(const char* data, std::size_t size);

    // Closes the file and renames it over the target. Throws update::FileSystemError naming the target.
    void commit();

private:
    QString m_target;
    QByteArray m_tempPath;
    UniqueFd m_fd;
};

} // namespace update
