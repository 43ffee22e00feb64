#include "tree/EntryWriter.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RowGone.h"
#include "db/Statement.h"
#include "db/UpdateConflict.h"
#include "schema/Schema.h"
#include "tree/EntryRow.h"

namespace tree {

qint64 EntryWriter::addLinked(qint64 parent, Link link, qint64 seen, const NewEntry& entry)
{
    const QString context = QStringLiteral("Cannot add the entry");
    EntryRow parentRow(m_connection, parent);
    // The new entry's links take the form of the parent's link they join, as read: null where it is null.
    const QString empty = parentRow.linkIsNull(link) ? QString() : QStringLiteral("0");
    parentRow.sawLink(link, seen);
    const QString column = linkColumn(link);

    db::Statement::execute(m_connection, "start transaction", {}, context);
    const auto rollback = [this, &context] {
        // A lost connection has rolled back on the server already; then this rollback fails too.
        try {
            db::Statement::execute(m_connection, "rollback", {}, context);
        } catch (...) {
        }
    };
    try {
        // The new entry goes in as a list's new row, as the grid adds one: the code page is checked there.
        db::Query row(&m_connection);
        row.SQL().Add(schema::selectAll() + QStringLiteral(" where 1 = 0"));
        row.Open();
        row.Append();
        row.FieldByName(schema::zvire).setAsString(entry.animal);
        row.FieldByName(schema::otazka).setAsString(entry.text);
        row.FieldByName(schema::volatLekare).setAsString(QLatin1String(entry.doctor ? "A" : "N"));
        for (Link each : allLinks)
            row.setCurrentText(row.fieldIndex(linkColumn(each)), empty);
        row.Post();
        const qint64 id = row.currentText(row.fieldIndex(schema::id)).toLongLong();
        parentRow.setLink(link, id, empty);
        db::Statement::execute(m_connection, "commit", {}, context);
        return id;
    } catch (const db::UpdateConflict& e) {
        rollback();
        // The link the user would have set leads to the entry not added: the conflict names that entry,
        // and an overwrite adds it again, over the link as stored now.
        QList<db::UpdateConflict::Column> columns = e.columns();
        qint64 theirs = seen;
        for (db::UpdateConflict::Column& c : columns) {
            if (c.name.compare(column, Qt::CaseInsensitive) != 0)
                continue;
            theirs = c.theirs.value_or(QString()).toLongLong();
            c.mine = QStringLiteral("nová položka „%1“").arg(entry.text.section(QLatin1Char('\n'), 0, 0));
        }
        db::UpdateConflict conflict(QStringLiteral("Odkaz %1 položky %2 mezitím změnil jiný uživatel. Nová položka "
                                                   "nebyla uložena.")
                                        .arg(linkCaption(link))
                                        .arg(parent),
                                    e.key(), columns);
        conflict.setResolvers([this, parent, link, theirs, entry] { addLinked(parent, link, theirs, entry); }, [] {});
        throw conflict;
    } catch (const db::RowGone& e) {
        rollback();
        throw db::RowGone(e.message(), e.key());
    } catch (...) {
        rollback();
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
