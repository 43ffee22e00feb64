#pragma once

#include <QString>

#include <stdexcept>

// The version file from the update server cannot be read as text (too large, or not decodable).
class VersionFileError final : public std::runtime_error
{
public:
    explicit VersionFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
