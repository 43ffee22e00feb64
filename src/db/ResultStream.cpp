/*
 * Runs one SQL statement and hands its rows out one at a time from an unbuffered MySQL result. The
 * constructor sends the statement, takes the result and copies the column descriptions; next()
 * then lends out one row per call until the end or an error.
 */
#include "db/ResultStream.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/MysqlHandles.h"

namespace db {

namespace {

constexpr unsigned int BinaryCharset = 63;

bool isIntegerType(int type)
{
    switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return true;
    default:
        return false;
    }
}

bool isNumericType(int type)
{
    return isIntegerType(type) || type == MYSQL_TYPE_DECIMAL || type == MYSQL_TYPE_NEWDECIMAL ||
           type == MYSQL_TYPE_FLOAT || type == MYSQL_TYPE_DOUBLE;
}

std::vector<FieldDef> describeFields(MYSQL_RES* result)
{
    const unsigned int count = mysql_num_fields(result);
    const MYSQL_FIELD* defs = mysql_fetch_fields(result);
    std::vector<FieldDef> fields(count);
    for (unsigned int i = 0; i < count; ++i) {
        const MYSQL_FIELD& f = defs[i];
        FieldDef& d = fields[i];
        d.name = QString::fromUtf8(f.name, qsizetype(f.name_length));
        d.originName = QByteArray(f.org_name, f.org_name_length);
        d.table = QByteArray(f.org_table, f.org_table_length);
        d.database = QByteArray(f.db, f.db_length);
        d.autoIncrement = (f.flags & AUTO_INCREMENT_FLAG) != 0;
        d.isInteger = isIntegerType(f.type);
        d.isNumeric = isNumericType(f.type);
        d.approximate = f.type == MYSQL_TYPE_FLOAT || f.type == MYSQL_TYPE_DOUBLE;
        // Numeric columns also report the binary character set, so the number test keeps an INT
        // from being marked as binary data.
        d.binary = f.charsetnr == BinaryCharset && !d.isNumeric;
    }
    return fields;
}

} // namespace

ResultStream::ResultStream(Connection& connection, const QByteArray& sql) : m_connection(connection)
{
    MYSQL* mysql = connection.command();
    if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        connection.raise();
    m_result.reset(mysql_use_result(mysql));
    if (!m_result) {
        // A null result is ambiguous: zero columns means the statement succeeded without a result
        // set, as an UPDATE does, while a nonzero count means fetching the result failed.
        if (mysql_field_count(mysql) == 0)
            throw Error(QStringLiteral("Cannot open the list: the statement returns no rows"));
        connection.raise();
    }
    m_fields = describeFields(m_result.get());
}

ResultStream::~ResultStream() = default;

bool ResultStream::next(Row& row)
{
    MYSQL_ROW values = mysql_fetch_row(m_result.get());
    // Null marks both the end of the rows and a broken read; only the error number tells them
    // apart.
    if (!values) {
        if (mysql_errno(m_connection.handle()) != 0)
            m_connection.raise(QStringLiteral("Cannot read the rows"));
        return false;
    }
    row.values = values;
    // The lengths belong to the row just fetched, so this follows the fetch; values may contain
    // zero bytes.
    row.lengths = mysql_fetch_lengths(m_result.get());
    return true;
}

} // namespace db
