#pragma once

#include <QString>

#include <stdexcept>

namespace db {

// Every failure of the data layer. The message is UTF-8 and never holds a password. A failure the
// program can explain carries a Czech message that says what to do, and the server's or the client
// library's own words (with the error number) as details for the administrator; what() holds both,
// for a log or a command line.
class Error : public std::runtime_error
{
public:
    // `code`: the server's or client library's error number, 0 for the data layer's own errors.
    explicit Error(const QString& message, unsigned int code = 0, const QString& details = {})
        : std::runtime_error((details.isEmpty() ? message : message + QStringLiteral("\n") + details).toStdString()),
          m_message(message), m_details(details), m_code(code)
    {}

    QString message() const { return m_message; }
    // The server's own text behind the message, or empty.
    QString details() const { return m_details; }
    // For a caller that treats one refusal of the server apart (a privilege denied, a key taken).
    unsigned int code() const { return m_code; }

private:
    QString m_message;
    QString m_details;
    unsigned int m_code = 0;
};

} // namespace db
