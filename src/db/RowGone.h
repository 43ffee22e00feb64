#pragma once

#include "db/Error.h"

#include <QString>

#include <functional>
#include <utility>

namespace db {

// Another user deleted the row since it was read. Nothing was written. Raised by a save, the list keeps
// the row pending with the user's values: saveAsNew() inserts them as a new row, discard() drops the
// row from the list. Raised by a delete, the row has left the list already and there is nothing to
// decide.
class RowGone final : public Error
{
public:
    RowGone(const QString& message, QString key) : Error(message), m_key(std::move(key)) {}

    // The row's key as the list held it.
    const QString& key() const { return m_key; }

    void setResolvers(std::function<void()> saveAsNew, std::function<void()> discard)
    {
        m_saveAsNew = std::move(saveAsNew);
        m_discard = std::move(discard);
    }
    // True when the user's values wait to be saved as a new row or dropped.
    bool pending() const { return bool(m_saveAsNew); }
    // Each raises what the list raises (the insert's failure, the row moved on).
    void saveAsNew() const
    {
        if (m_saveAsNew)
            m_saveAsNew();
    }
    void discard() const
    {
        if (m_discard)
            m_discard();
    }

private:
    QString m_key;
    std::function<void()> m_saveAsNew;
    std::function<void()> m_discard;
};

} // namespace db
