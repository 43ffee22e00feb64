#include "db/StreamSource.h"

#include "db/ConnectionLost.h"

namespace db {

StreamSource::StreamSource(Connection& connection, const QByteArray& sql)
    : m_result(std::make_unique<ResultStream>(connection, sql)), m_fields(m_result->fields())
{}

StreamSource::~StreamSource() = default;

void StreamSource::read(int rows, const Take& take)
{
    int taken = 0;
    while (m_result && taken < rows) {
        ResultStream::Row row;
        bool more = false;
        try {
            more = m_result->next(row);
        } catch (...) {
            // A stream that broke off cannot go on: the rest is read by running the statement again.
            drop();
            throw;
        }
        if (!more) {
            drop();
            return;
        }
        if (take(row))
            ++taken;
    }
}

void StreamSource::readAll(const Take& take)
{
    while (m_result)
        read(1 << 30, take);
}

void StreamSource::drop()
{
    // Freeing an unfinished result reads and discards what the server still sends.
    m_result.reset();
}

} // namespace db
