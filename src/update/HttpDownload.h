#pragma once

#include "update/DownloadLimits.h"
#include "update/DownloadProgress.h"
#include "update/FetchResult.h"

#include <QString>

namespace update {

// Fetches aUrl (GET, exactly as given) into the file S, bypassing caches, following at most five
// redirects to http or https only. The body of any status (404, 500, ...) is written byte for byte.
//
// Returns true once the whole body is in S (an empty body gives an empty file).
// Returns false when the URL cannot be opened (malformed URL, unresolvable host, refused connection,
// refused or too many redirects): S is then neither created nor touched.
// Throws update::FileSystemError when S cannot be created or written, and update::DownloadError when the answer
// does not arrive whole: a read error, a body shorter than announced, the deadline or the low-speed limit
// reached, or a body past limits.maxSize (DownloadError::Cause::TooLarge). S then keeps its previous content
// and no partial file remains.
// A time limit reached before the answer began is an URL that cannot be opened: false (fetchUrl tells
// it apart with FetchResult::timedOut).
// Every libcurl handle is closed before anything is thrown.
bool DownloadURL_NOCache(const QString& aUrl, const QString& S, const DownloadLimits& limits = {});

// The same fetch, telling also the answer's status and why the URL could not be opened. A progress
// function, when given, is told the bytes received meanwhile and may cancel the fetch: it then throws
// update::DownloadCancelled, and S keeps its previous content.
FetchResult fetchUrl(const QString& aUrl, const QString& S, const DownloadLimits& limits = {},
                     const DownloadProgress& progress = {});

} // namespace update
