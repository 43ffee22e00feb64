#pragma once

#include "db/Error.h"

#include <functional>
#include <utility>

namespace db {

// The connection broke after a new row was sent, and looking on the server could not tell whether
// the row was saved. Only the user can decide; insertAgain() lets the next post insert it anew.
class UncertainInsert final : public Error
{
public:
    using Error::Error;

    void setInsertAgain(std::function<void()> insertAgain) { m_insertAgain = std::move(insertAgain); }
    void insertAgain() const
    {
        if (m_insertAgain)
            m_insertAgain();
    }

private:
    std::function<void()> m_insertAgain;
};

} // namespace db
