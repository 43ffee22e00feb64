#pragma once

#include <QString>

#include <stdexcept>

namespace update {

// Every failure of the update check and the download. The message is UTF-8 in what().
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace update
