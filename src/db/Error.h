#pragma once

#include <QString>

#include <stdexcept>

namespace db {

// Every failure of the data layer. The message is UTF-8 in what() and never holds a password.
class Error : public std::runtime_error
{
public:
    // `code`: the server's or client library's error number, 0 for the data layer's own errors.
    explicit Error(const QString& message, unsigned int code = 0)
        : std::runtime_error(message.toStdString()), m_code(code)
    {}

    QString message() const { return QString::fromUtf8(what()); }
    // For a caller that treats one refusal of the server apart (a privilege denied, a key taken).
    unsigned int code() const { return m_code; }

private:
    unsigned int m_code = 0;
};

} // namespace db
