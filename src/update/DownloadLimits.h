#pragma once

#include <QtGlobal>

#include <chrono>

namespace update {

// How long every fetch waits for its connection to be made.
constexpr std::chrono::seconds connectTimeout{30};

// What one download may take and bring. A fetch that breaks one of the time limits, or brings more
// than maxSize, ends with update::DownloadError once its answer has begun, and leaves its target as it was.
struct DownloadLimits
{
    // The whole fetch, connecting and redirects included; zero: no deadline.
    std::chrono::seconds deadline{0};
    // Fewer than lowSpeedLimit bytes a second for lowSpeedTime seconds on end is a stalled fetch.
    long lowSpeedLimit = 1;
    std::chrono::seconds lowSpeedTime{60};
    // A longer body is refused. Negative: no ceiling.
    qint64 maxSize = -1;
    // A longer body is cut: reading stops, the target keeps its first cutAfter + 1 bytes and the fetch
    // succeeds, so that the caller can tell it is too long (a server may send without end). Negative: no cut.
    qint64 cutAfter = -1;
};

} // namespace update
