#include "tree/Referrers.h"

#include "db/Identifier.h"
#include "db/Statement.h"
#include "schema/Schema.h"

namespace tree {

namespace {

QByteArray name(QLatin1String column)
{
    return db::quoteIdentifier(QByteArray(column.data(), column.size()));
}

} // namespace

Referrers findReferrers(db::Connection& connection, qint64 id, int limit)
{
    const QByteArray where = " FROM " + name(schema::table) + " WHERE " + name(schema::id) + " <> ? AND (" +
                             name(schema::ano) + " = ? OR " + name(schema::ne) + " = ? OR " + name(schema::nevim) +
                             " = ?)";
    const QByteArray key = QByteArray::number(id);
    const db::Statement::Params params{key, key, key, key};
    const QString context = QStringLiteral("Cannot read the entries that link to entry %1").arg(id);
    Referrers result;
    const db::Statement::Rows rows =
        db::Statement::rows(connection,
                            "SELECT " + name(schema::id) + ", " + name(schema::otazka) + where + " ORDER BY " +
                                name(schema::id) + " LIMIT " + QByteArray::number(qMax(limit, 0)),
                            params, context);
    for (const auto& row : rows)
        result.first.append(
            {row[0].value_or(QByteArray()).toLongLong(), QString::fromUtf8(row[1].value_or(QByteArray()))});
    result.total = result.first.size();
    // Only a full first part leaves more to count.
    if (result.first.size() >= limit)
        result.total = db::Statement::integers(connection, "SELECT COUNT(*)" + where, params, context).value(0);
    return result;
}

} // namespace tree
