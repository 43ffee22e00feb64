#pragma once

#include <QString>

// Fetches aUrl (GET, exactly as given) into the file S, bypassing caches, following at most five
// redirects to http or https only. The body of any status (404, 500, ...) is written byte for byte.
//
// Returns true once the whole body is in S (an empty body gives an empty file).
// Returns false when the URL cannot be opened (malformed URL, unresolvable host, refused connection,
// refused or too many redirects): S is then neither created nor touched.
// Throws update::FileSystemError when S cannot be created or written, and update::DownloadError when the answer
// breaks off (read error, body shorter than announced); S then keeps its previous content.
// Every libcurl handle is closed before anything is thrown.
//
// With maxSize >= 0, a longer body is cut: reading stops, S keeps its first maxSize + 1 bytes and the
// result is true, so a caller can tell that it is too long without the download running on (a server
// may send without end).
bool DownloadURL_NOCache(const QString& aUrl, const QString& S, qint64 maxSize = -1);
