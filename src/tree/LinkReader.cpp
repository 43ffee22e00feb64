#include "tree/LinkReader.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/ResultStream.h"
#include "schema/Schema.h"
#include "tree/LinkGraph.h"

#include <algorithm>
#include <charconv>

namespace tree {

namespace {

constexpr int ProgressEvery = 4096;

// A link as the server sends it: empty for null, 0 or anything that is not a whole number.
qint64 linkValue(const char* text, unsigned long length)
{
    qint64 value = 0;
    if (text)
        std::from_chars(text, text + length, value);
    return value;
}

} // namespace

std::optional<LinkReport> LinkReader::check()
{
    // The ends of the key cost the server nothing, unlike counting the rows: the rows come in id
    // order, so how far the ids have come tells the progress. With the server's estimate of the
    // rows, they also size the table at once instead of growing it while the rows arrive.
    qint64 firstId = 0;
    qint64 lastId = 0;
    qint64 estimate = 0;
    {
        db::ResultStream range(
            m_connection, QStringLiteral("select min(%1), max(%1), (select TABLE_ROWS from information_schema.TABLES "
                                         "where TABLE_SCHEMA = database() and TABLE_NAME = '%2') from %2")
                              .arg(schema::id, schema::table)
                              .toUtf8());
        db::ResultStream::Row row;
        if (range.next(row)) {
            firstId = linkValue(row.values[0], row.lengths[0]);
            lastId = linkValue(row.values[1], row.lengths[1]);
            estimate = linkValue(row.values[2], row.lengths[2]);
        }
        while (range.next(row)) {
        }
    }

    LinkGraph graph;
    if (lastId >= firstId && estimate > 0)
        graph.reserve(std::size_t(std::min(lastId - firstId + 1, estimate + estimate / 4 + 1024)));
    {
        db::ResultStream rows(m_connection, QStringLiteral("select %1, %2, %3, %4 from %5 order by %1")
                                                .arg(schema::id, schema::ano, schema::ne, schema::nevim, schema::table)
                                                .toUtf8());
        if (rows.fields().size() != 4)
            throw db::Error(QStringLiteral("Cannot check the links: the statement did not return four columns"));
        db::ResultStream::Row row;
        int untilProgress = ProgressEvery;
        while (rows.next(row)) {
            const qint64 id = linkValue(row.values[0], row.lengths[0]);
            graph.add(id, linkValue(row.values[1], row.lengths[1]), linkValue(row.values[2], row.lengths[2]),
                      linkValue(row.values[3], row.lengths[3]));
            if (m_progress && --untilProgress == 0) {
                untilProgress = ProgressEvery;
                const double span = double(lastId - firstId);
                if (!m_progress(span > 0 ? qBound(0.0, double(id - firstId) / span, 1.0) : 0.0))
                    return std::nullopt;
            }
        }
    }
    if (m_progress && !m_progress(1.0))
        return std::nullopt;
    return graph.check();
}

} // namespace tree
