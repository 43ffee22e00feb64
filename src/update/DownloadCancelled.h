#pragma once

#include "update/Error.h"

namespace update {

// The caller's progress function asked a fetch to stop; the target was left as it was and no partial
// file remains.
class DownloadCancelled final : public Error
{
public:
    using Error::Error;
};

} // namespace update
