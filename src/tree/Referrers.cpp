/*
 * Finds the entries whose links name an id with one limited select, and runs a second, counting
 * statement only when the first came back full.
 */
#include "tree/Referrers.h"

#include "db/Statement.h"
#include "schema/Schema.h"
#include "tree/Entry.h"

namespace tree {

Referrers findReferrers(db::Connection& connection, qint64 id, int limit)
{
    const QByteArray value = QByteArray::number(id);
    // The conditions are joined by "or", so an entry that names the id in two of its links is
    // still one row, listed and counted once.
    const QString where = QStringLiteral("%1 = ? or %2 = ? or %3 = ?").arg(schema::ano, schema::ne, schema::nevim);
    Referrers result;
    const auto rows =
        db::Statement::rows(connection,
                            QStringLiteral("select %1, %2 from %3 where %4 order by %1 limit %5")
                                .arg(schema::id, schema::otazka, schema::table, where)
                                .arg(qMax(0, limit))
                                .toUtf8(),
                            {value, value, value}, QStringLiteral("Cannot read the entries that link to %1").arg(id));
    for (const auto& row : rows) {
        Entry e;
        e.text = row[1] ? QString::fromUtf8(*row[1]) : QString();
        result.first.append({row[0] ? row[0]->toLongLong() : 0, e.firstLine()});
    }
    result.total = result.first.size();
    // Fewer rows than the limit are all there are. With a limit of 10, 7 rows give a total of 7 at
    // once, while 10 rows may be the first of 50 and need the count.
    if (result.total == limit) {
        const auto count = db::Statement::integers(
            connection, QStringLiteral("select count(*) from %1 where %2").arg(schema::table, where).toUtf8(),
            {value, value, value}, QStringLiteral("Cannot count the entries that link to %1").arg(id));
        result.total = count.isEmpty() ? result.total : count.front();
    }
    return result;
}

} // namespace tree
