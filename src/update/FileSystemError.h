#pragma once

#include <QString>

#include <stdexcept>
#include <system_error>

// An operation on a file failed; what() names the file and the system's reason (UTF-8).
class FileSystemError final : public std::runtime_error
{
public:
    FileSystemError(const QString& action, const QString& path, int error)
        : FileSystemError(action, path, QString::fromStdString(std::generic_category().message(error)))
    {}
    FileSystemError(const QString& action, const QString& path, const QString& reason)
        : std::runtime_error(QStringLiteral("%1 \"%2\": %3").arg(action, path, reason).toStdString()), m_path(path)
    {}

    const QString& path() const { return m_path; }

private:
    QString m_path;
};
