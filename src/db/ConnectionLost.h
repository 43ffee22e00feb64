#pragma once

#include "db/Error.h"

namespace db {

// The connection to the server broke (or could not be opened again). The connection is marked lost
// and the next statement first connects again; nothing is repeated by itself.
class ConnectionLost final : public Error
{
public:
    ConnectionLost(const QString& message, bool statementSent, const QString& details = {}, unsigned int code = 0)
        : Error(message, code, details), m_statementSent(statementSent)
    {}

    // The statement had been sent when the connection broke, so the server may have run it.
    bool statementSent() const { return m_statementSent; }

private:
    bool m_statementSent;
};

} // namespace db
