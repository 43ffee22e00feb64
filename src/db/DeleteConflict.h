#pragma once

#include "db/Error.h"
#include "db/UpdateConflict.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace db {

// A delete matched no row because another user changed the row since it was read. Nothing was deleted.
// Per changed column it carries the value read and the other user's (`mine` stays empty). The list
// holds the row read again: deleteAnyway() deletes it as it is stored now, keep() shows it and keeps it.
class DeleteConflict final : public Error
{
public:
    DeleteConflict(const QString& message, QString key, QList<UpdateConflict::Column> columns)
        : Error(message), m_key(std::move(key)), m_columns(std::move(columns))
    {}

    const QString& key() const { return m_key; }
    const QList<UpdateConflict::Column>& columns() const { return m_columns; }

    void setResolvers(std::function<void()> deleteAnyway, std::function<void()> keep)
    {
        m_deleteAnyway = std::move(deleteAnyway);
        m_keep = std::move(keep);
    }
    // Raises what the list's delete raises (another change, the row gone meanwhile).
    void deleteAnyway() const
    {
        if (m_deleteAnyway)
            m_deleteAnyway();
    }
    void keep() const
    {
        if (m_keep)
            m_keep();
    }

private:
    QString m_key;
    QList<UpdateConflict::Column> m_columns;
    std::function<void()> m_deleteAnyway;
    std::function<void()> m_keep;
};

} // namespace db
