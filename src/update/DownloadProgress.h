#pragma once

#include <QtGlobal>

#include <functional>

namespace update {

// Told, while a fetch runs, how many bytes of the answer's body have arrived and how many the server
// announced (-1 when it announced none). It is called at least every few tenths of a second, also
// while nothing arrives, so that a window can be kept alive from it. Returning false cancels the fetch:
// it ends at once with update::DownloadCancelled.
using DownloadProgress = std::function<bool(qint64 received, qint64 total)>;

} // namespace update
