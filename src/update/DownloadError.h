#pragma once

#include "update/Error.h"

namespace update {

// A download whose answer had begun did not arrive whole (broken off, too slow, past its deadline or
// larger than allowed); the target was left as it was.
class DownloadError final : public Error
{
public:
    // A body past the ceiling is told apart: the update check reports it in words of its own.
    enum class Cause { BrokenOff, TooLarge };

    explicit DownloadError(const QString& message, Cause cause = Cause::BrokenOff) : Error(message), m_cause(cause) {}

    Cause cause() const { return m_cause; }

private:
    Cause m_cause;
};

} // namespace update
