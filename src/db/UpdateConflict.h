#pragma once

#include "db/Error.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace db {

// An update matched no row because another user changed, since the row was read, a column this user
// changed too. Nothing was written. Per such column it carries the value read, the other user's value
// now stored and the user's own (none for null). The list keeps the row pending; overwrite() posts it
// again checked against the values just read, takeTheirs() puts the other user's values into it.
class UpdateConflict final : public Error
{
public:
    struct Column
    {
        int index = -1; // in the list
        QString name;
        std::optional<QString> read;
        std::optional<QString> theirs;
        std::optional<QString> mine;
    };

    UpdateConflict(const QString& message, QString key, QList<Column> columns)
        : Error(message), m_key(std::move(key)), m_columns(std::move(columns))
    {}

    // The row's key as the list holds it.
    const QString& key() const { return m_key; }
    const QList<Column>& columns() const { return m_columns; }

    void setResolvers(std::function<void()> overwrite, std::function<void()> takeTheirs)
    {
        m_overwrite = std::move(overwrite);
        m_takeTheirs = std::move(takeTheirs);
    }
    // Each raises what the list raises (another conflict, a lost connection, the row moved on).
    void overwrite() const
    {
        if (m_overwrite)
            m_overwrite();
    }
    void takeTheirs() const
    {
        if (m_takeTheirs)
            m_takeTheirs();
    }

private:
    QString m_key;
    QList<Column> m_columns;
    std::function<void()> m_overwrite;
    std::function<void()> m_takeTheirs;
};

} // namespace db
