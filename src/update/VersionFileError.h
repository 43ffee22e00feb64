#pragma once

#include "update/Error.h"

namespace update {

// The version file from the update server cannot be read as text (too large, or not decodable).
class VersionFileError final : public Error
{
public:
    using Error::Error;
};

} // namespace update
