#pragma once

#include <QString>

namespace update {

// What a fetch that raised nothing came to, for telling the user why a check ended as it did.
struct FetchResult
{
    // The body is in the target (DownloadURL_NOCache's result).
    bool opened = false;
    // The status of the answer whose body was written; 0 when no answer began.
    long httpStatus = 0;
    // Why the URL could not be opened, in libcurl's words; empty when it was.
    QString failure;
    // The URL could not be opened because a time limit ran out before any answer began: the server
    // took the request and sent nothing.
    bool timedOut = false;
    // The URL could not be opened because the server answered with a redirect that is not followed (to
    // another scheme such as file://, or one redirect too many): the server was reached.
    bool redirectRefused = false;
};

} // namespace update
