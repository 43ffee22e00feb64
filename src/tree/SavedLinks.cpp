/*
 * Goes through the link columns of the row being saved, gathers the targets that were changed to a
 * non-zero id, then reads them in one call and throws a db::Error for the first one not found.
 * Refusal is by exception alone; a normal return means no written link was refused.
 */
#include "tree/SavedLinks.h"

#include "db/Error.h"
#include "db/Query.h"
#include "schema/Schema.h"
#include "tree/EntryReader.h"

#include <vector>

namespace tree {

void checkSavedLinks(db::Connection& connection, const db::Query& row, bool refuseSelf)
{
    const qint64 self = row.currentText(row.fieldIndex(schema::id)).toLongLong();
    struct Written
    {
        QString column;
        qint64 target;
    };
    std::vector<Written> written;
    std::vector<qint64> targets;
    for (Link link : allLinks) {
        const int column = row.fieldIndex(linkColumn(link));
        // A row without this column, an unchanged link and a link set to null give nothing to look
        // up.
        if (column < 0 || !row.columnChanged(column) || row.currentIsNull(column))
            continue;
        const qint64 target = row.currentText(column).toLongLong();
        if (target == 0)
            continue;
        const QString name = row.fieldDef(column).name;
        // The id reads as 0 when its text is empty or no number; there is then no self to compare
        // with.
        if (refuseSelf && self != 0 && target == self)
            throw db::Error(QStringLiteral("Odkaz %1 položky %2 nemůže vést na ni samu. Nic nebylo uloženo.")
                                .arg(name, QString::number(self)));
        written.push_back({name, target});
        targets.push_back(target);
    }
    // Without a written link the database is not asked at all.
    if (targets.empty())
        return;
    const auto found = EntryReader(connection).read(targets);
    for (const Written& w : written)
        if (!found.count(w.target))
            throw db::Error(QStringLiteral("Odkaz %1 vede na položku %2, která v databázi už není. Nic nebylo "
                                           "uloženo: zvolte jinou položku, nebo nechte odkaz prázdný.")
                                .arg(w.column, QString::number(w.target)));
}

} // namespace tree
