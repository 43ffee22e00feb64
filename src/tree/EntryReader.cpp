#include "tree/EntryReader.h"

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

// The connection's character set is UTF-8.
QString text(const std::optional<QByteArray>& value)
{
    return value ? QString::fromUtf8(*value) : QString();
}

} // namespace

std::map<qint64, Entry> EntryReader::read(const std::vector<qint64>& ids)
{
    std::map<qint64, Entry> entries;
    // A statement per thousand ids keeps the statement short whatever is asked; each costs a prepare,
    // an execute and a close, so a diagram's level of a thousand entries is read in one.
    constexpr std::size_t Batch = 1000;
    for (std::size_t from = 0; from < ids.size(); from += Batch) {
        const std::size_t to = std::min(ids.size(), from + Batch);
        QByteArray sql = QStringLiteral("select %1, %2, %3, %4, %5, %6, %7 from %8 where %1 in (")
                             .arg(schema::id, schema::zvire, schema::otazka, schema::ano, schema::ne, schema::nevim,
                                  schema::volatLekare, schema::table)
                             .toUtf8();
        db::Statement::Params params;
        for (std::size_t i = from; i < to; ++i) {
            sql += i > from ? ",?" : "?";
            params.emplace_back(QByteArray::number(ids[i]));
        }
        sql += ')';
        for (const auto& row :
             db::Statement::rows(m_connection, sql, params, QStringLiteral("Cannot read the entries"))) {
            Entry e;
            e.id = number(row[0]);
            e.animal = text(row[1]);
            e.text = text(row[2]);
            for (int i = 0; i < 3; ++i)
                e.links[i] = number(row[std::size_t(3 + i)]);
            e.doctor = text(row[6]);
            entries.emplace(e.id, std::move(e));
        }
    }
    return entries;
}

} // namespace tree
