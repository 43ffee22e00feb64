#pragma once

#include "update/Error.h"

namespace update {

// A download whose answer had begun did not arrive whole (broken off, too slow, past its deadline or
// larger than allowed); the target was left as it was.
class DownloadError final : public Error
{
public:
    using Error::Error;
};

} // namespace update
