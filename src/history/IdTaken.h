#pragma once

#include "db/Error.h"

namespace history {

// A deleted entry cannot go back under its id: another entry holds it now.
class IdTaken final : public db::Error
{
public:
    IdTaken(const QString& message, qint64 id) : db::Error(message), m_id(id) {}

    qint64 id() const { return m_id; }

private:
    qint64 m_id;
};

} // namespace history
