#pragma once

#include "update/Error.h"

#include <system_error>

namespace update {

// An operation on a file failed; what() names the file and the system's reason (UTF-8).
class FileSystemError final : public Error
{
public:
    FileSystemError(const QString& action, const QString& path, int error)
        : FileSystemError(action, path, QString::fromStdString(std::generic_category().message(error)))
    {}
    FileSystemError(const QString& action, const QString& path, const QString& reason)
        : Error(QStringLiteral("%1 \"%2\": %3").arg(action, path, reason)), m_path(path)
    {}

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

} // namespace update
