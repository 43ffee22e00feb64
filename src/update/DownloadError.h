#pragma once

#include <QString>

#include <stdexcept>

// A download whose answer had begun did not arrive whole; the target was left as it was.
class DownloadError final : public std::runtime_error
{
public:
    explicit DownloadError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
