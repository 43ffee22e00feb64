#pragma once

#include "db/Error.h"

namespace history {

// A deleted entry is back already: a restore, this user's or another's, put it back under id(). Nothing
// was written.
class AlreadyRestored final : public db::Error
{
public:
    AlreadyRestored(const QString& message, qint64 id, bool there) : db::Error(message), m_id(id), m_there(there) {}

    // The id the restore gave it.
    qint64 id() const { return m_id; }
    // False when the entry restored has been deleted again since.
    bool there() const { return m_there; }

private:
    qint64 m_id;
    bool m_there;
};

} // namespace history
