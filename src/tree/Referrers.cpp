#include "tree/Referrers.h"

#include "db/Identifier.h"
#include "db/Statement.h"
#include "schema/Schema.h"

#include <charconv>

namespace tree {

namespace {

qint64 number(const std::optional<QByteArray>& value)
{
    qint64 result = 0;
    if (value)
        std::from_chars(value->constData(), value->constData() + value->size(), result);
    return result;
}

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
        result.first.append({number(row[0]), row[1] ? QString::fromUtf8(*row[1]) : QString()});
    result.total = result.first.size();
    // Only a full first part leaves more to count.
    if (result.first.size() >= limit)
        result.total = db::Statement::integers(connection, "SELECT COUNT(*)" + where, params, context).value(0);
    return result;
}

} // namespace tree
