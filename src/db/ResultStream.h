#pragma once

#include "db/FieldDef.h"
#include "db/MysqlPtr.h"

#include <QByteArray>

#include <vector>

namespace db {

class Connection;

// One statement's result, read row by row as the server sends it: the client buffers nothing, so a
// million rows go straight into a list's compact store. While a stream is open the connection can
// run no other statement; the list that holds one registers with the connection (StreamingList).
class ResultStream final
{
    Q_DISABLE_COPY_MOVE(ResultStream)

public:
    // Runs sql (in the connection's character set, UTF-8); raises the database error, or an error when the
    // statement returns no rows.
    ResultStream(Connection& connection, const QByteArray& sql);
    // Freeing an unfinished result reads and discards what the server still sends.
    ~ResultStream();

    // The result's columns as the server describes them.
    const std::vector<FieldDef>& fields() const { return m_fields; }

    struct Row
    {
        const char* const* values = nullptr; // null for a null column
        const unsigned long* lengths = nullptr;
    };
    // The next row, valid until the next call; false at the end. Raises when reading breaks off.
    bool next(Row& row);

private:
    Connection& m_connection;
    MysqlResultPtr m_result;
    std::vector<FieldDef> m_fields;
};

} // namespace db
