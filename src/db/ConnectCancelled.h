#pragma once

#include "db/Error.h"

namespace db {

// The user stopped a connect that was still waiting for the server.
class ConnectCancelled final : public Error
{
public:
    using Error::Error;
};

} // namespace db
