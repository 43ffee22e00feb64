#include "tree/EntryWriter.h"

#include "db/Connection.h"
#include "db/Cp1250.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "schema/Schema.h"

namespace tree {

qint64 EntryWriter::addLinked(qint64 parent, Link link, const NewEntry& entry)
{
    // The user's text is held to what the code page holds, as in every other window.
    db::Cp1250::checkTyped(entry.animal, {});
    db::Cp1250::checkTyped(entry.text, {});
    const QString column = linkColumn(link);
    const QString context = QStringLiteral("Cannot add the entry");
    // The new entry's links take the form of the parent's empty link they join, read by id: finding the
    // table's own form may read the whole table. A parent gone, or a link no longer empty, fails below.
    const auto parentLink = db::Statement::rows(
        m_connection, QStringLiteral("select %1 from %2 where %3 = ?").arg(column, schema::table, schema::id).toUtf8(),
        {QByteArray::number(parent)}, context);
    const bool nullLinks = parentLink.size() == 1 && !parentLink[0][0];
    const QString empty = nullLinks ? QString() : QStringLiteral("0");

    db::Statement::execute(m_connection, "start transaction", {}, context);
    try {
        db::Statement::Params values{entry.animal.toUtf8(), entry.text.toUtf8(), QByteArray(entry.doctor ? "A" : "N")};
        for (int i = 0; i < 3; ++i)
            values.push_back(empty.isNull() ? std::nullopt : std::optional<QByteArray>(empty.toUtf8()));
        const auto inserted =
            db::Statement::execute(m_connection,
                                   QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7) values (?, ?, ?, ?, ?, ?)")
                                       .arg(schema::table, schema::zvire, schema::otazka, schema::volatLekare,
                                            schema::ano, schema::ne, schema::nevim)
                                       .toUtf8(),
                                   values, context);
        // Only an empty link is set: a link that another user set meanwhile is not overwritten.
        const auto linked = db::Statement::execute(
            m_connection,
            QStringLiteral("update %1 set %2 = ? where %3 = ? and (%2 is null or %2 = 0)")
                .arg(schema::table, column, schema::id)
                .toUtf8(),
            {QByteArray::number(qint64(inserted.insertId)), QByteArray::number(parent)}, context);
        if (linked.affected != 1)
            throw db::Error(QStringLiteral("Odkaz %1 položky %2 už není prázdný, nebo položka v databázi už není. "
                                           "Nová položka nebyla uložena.")
                                .arg(linkCaption(link))
                                .arg(parent));
        db::Statement::execute(m_connection, "commit", {}, context);
        return qint64(inserted.insertId);
    } catch (...) {
        // A lost connection has rolled back on the server already; then this rollback fails too.
        try {
            db::Statement::execute(m_connection, "rollback", {}, context);
        } catch (...) {
        }
        throw;
    }
}

QString EntryWriter::emptyLink()
{
    if (!m_emptyLink) {
        const bool zero =
            db::Statement::returnsRows(m_connection,
                                       QStringLiteral("select 1 from %1 where %2 = 0 or %3 = 0 or %4 = 0 limit 1")
                                           .arg(schema::table, schema::ano, schema::ne, schema::nevim)
                                           .toUtf8(),
                                       {}, QStringLiteral("Cannot read the links"));
        const bool null =
            !zero && db::Statement::returnsRows(m_connection,
                                                QStringLiteral("select 1 from %1 where %2 is null "
                                                               "or %3 is null or %4 is null limit 1")
                                                    .arg(schema::table, schema::ano, schema::ne, schema::nevim)
                                                    .toUtf8(),
                                                {}, QStringLiteral("Cannot read the links"));
        m_emptyLink = null ? QString() : QStringLiteral("0");
    }
    return *m_emptyLink;
}

} // namespace tree
