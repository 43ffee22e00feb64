#pragma once

#include <QString>

#include <stdexcept>

namespace db {

// Every failure of the data layer. The message is UTF-8 in what() and never holds a password.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace db
