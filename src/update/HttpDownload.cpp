#include "update/HttpDownload.h"

#include "update/DownloadCancelled.h"
#include "update/DownloadError.h"
#include "update/FileSystemError.h"
#include "update/PartFile.h"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <string_view>

#include <sys/socket.h>

namespace update {

namespace {

struct CurlEasyDeleter
{
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct CurlSlistDeleter
{
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct CurlMultiDeleter
{
    void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// State shared with libcurl's callbacks, which must not let exceptions through.
struct Transfer
{
    CURL* curl = nullptr;
    PartFile* file = nullptr;
    bool sawLocation = false;
    qint64 maxSize = -1;
    qint64 cutAfter = -1;
    qint64 written = 0;
    bool cut = false;
    bool tooLarge = false;
    int writeError = 0;
    std::exception_ptr createError;
};

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The target is created when the header block of the final answer ends, not before: a request that
// never gets that far (refused connection, refused redirect) leaves an existing file alone, and an
// empty body still yields a file.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (startsWithNoCase(line, "http/")) {
        t->sawLocation = false;
    } else if (startsWithNoCase(line, "location:")) {
        t->sawLocation = true;
    } else if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
        const bool followed = code >= 300 && code < 400 && t->sawLocation;
        if (code >= 200 && !followed && !t->file->isOpen()) {
            try {
                t->file->open();
            } catch (...) {
                t->createError = std::current_exception();
                return 0;
            }
        }
    }
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!t->file->isOpen()) {
        try {
            t->file->open();
        } catch (...) {
            t->createError = std::current_exception();
            return 0;
        }
    }
    // Nothing past the ceiling is written: a hostile server must not fill the disk first.
    if (t->maxSize >= 0 && t->written + qint64(length) > t->maxSize) {
        t->tooLarge = true;
        return 0; // ends the transfer
    }
    size_t take = length;
    if (t->cutAfter >= 0 && t->written + qint64(length) > t->cutAfter + 1) {
        take = size_t(t->cutAfter + 1 - t->written);
        t->cut = true;
    }
    t->writeError = t->file->write(data, take);
    t->written += qint64(take);
    if (t->cut)
        return 0; // ends the transfer
    return t->writeError == 0 ? length : 0;
}

// libcurl's own sockets lack close-on-exec; a started installer must not inherit a connection.
curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address)
{
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The longest the caller's progress function waits for its next call while nothing arrives: short
// enough for a window to repaint and take a click on its cancel button without a felt delay.
constexpr int progressIntervalMs = 50;

// A multi handle around the one transfer, only so that the wait for data is bounded and the progress
// function is called between reads; curl_easy_perform would wait up to a second at a time.
CURLcode performWatched(CURL* curl, const Transfer& transfer, const DownloadProgress& progress, bool& cancelled)
{
    CurlMulti multi(curl_multi_init());
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi.get(), curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (running == 0)
            break;
        curl_off_t total = -1;
        // Only the final answer's body counts; a redirect's announced length is not the file's.
        if (transfer.file->isOpen())
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        if (!progress(transfer.written, total < 0 ? -1 : qint64(total))) {
            cancelled = true;
            break;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, progressIntervalMs, nullptr) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            result = message->data.result;
    }
    // Removing the handle mid-transfer closes its connection: a cancelled fetch stops here.
    curl_multi_remove_handle(multi.get(), curl);
    return result;
}

template <typename T> void setOption(CURL* curl, CURLoption option, T value)
{
    if (curl_easy_setopt(curl, option, value) != CURLE_OK)
        throw DownloadError(QStringLiteral("libcurl refused option %1").arg(static_cast<int>(option)));
}

} // namespace

bool DownloadURL_NOCache(const QString& aUrl, const QString& S, const DownloadLimits& limits)
{
    return fetchUrl(aUrl, S, limits).opened;
}

FetchResult fetchUrl(const QString& aUrl, const QString& S, const DownloadLimits& limits,
                     const DownloadProgress& progress)
{
    FetchResult fetched;
    PartFile file(S);
    Transfer transfer;
    transfer.file = &file;
    transfer.maxSize = limits.maxSize;
    transfer.cutAfter = limits.cutAfter;
    char errorText[CURL_ERROR_SIZE] = {};
    CURLcode result = CURLE_OK;
    bool cancelled = false;
    {
        CurlEasy curl(curl_easy_init());
        if (!curl) {
            fetched.failure = QStringLiteral("libcurl could not start a transfer");
            return fetched;
        }
        transfer.curl = curl.get();
        CurlSlist headers;
        for (const char* header : {"Cache-Control: no-cache", "Pragma: no-cache"}) {
            curl_slist* longer = curl_slist_append(headers.get(), header);
            if (!longer) {
                fetched.failure = QStringLiteral("out of memory");
                return fetched;
            }
            (void)headers.release();
            headers.reset(longer);
        }
        const QByteArray url = aUrl.toUtf8();
        CURL* c = curl.get();
        setOption(c, CURLOPT_URL, url.constData());
        setOption(c, CURLOPT_USERAGENT, "Kvorex");
        setOption(c, CURLOPT_HTTPHEADER, headers.get());
        setOption(c, CURLOPT_FOLLOWLOCATION, 1L);
        setOption(c, CURLOPT_MAXREDIRS, 5L);
        setOption(c, CURLOPT_PROTOCOLS_STR, "http,https");
        setOption(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        setOption(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout.count()));
        // A server that answers a byte now and then must not hold the caller for good.
        if (limits.deadline.count() > 0)
            setOption(c, CURLOPT_TIMEOUT, static_cast<long>(limits.deadline.count()));
        setOption(c, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedLimit);
        setOption(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedTime.count()));
        // Refuses an announced length past the ceiling before any of the body is read.
        if (limits.maxSize >= 0)
            setOption(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxSize));
        setOption(c, CURLOPT_NOSIGNAL, 1L);
        // The same read size as the curl tool: fewer, larger writes, and still a small buffer.
        setOption(c, CURLOPT_BUFFERSIZE, 100L * 1024L);
        // A proxy's CONNECT answer is not the server's answer and must not start the target file.
        setOption(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        setOption(c, CURLOPT_ERRORBUFFER, errorText);
        setOption(c, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
        setOption(c, CURLOPT_HEADERFUNCTION, &onHeader);
        setOption(c, CURLOPT_HEADERDATA, &transfer);
        setOption(c, CURLOPT_WRITEFUNCTION, &onBody);
        setOption(c, CURLOPT_WRITEDATA, &transfer);
        result = progress ? performWatched(c, transfer, progress, cancelled) : curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &fetched.httpStatus);
    } // every libcurl handle is closed here, before anything is thrown

    if (transfer.createError)
        std::rethrow_exception(transfer.createError);
    // The part file goes with `file`; the target stays as it was.
    if (cancelled)
        throw DownloadCancelled(
            QStringLiteral("Download into \"%1\" cancelled after %2 bytes").arg(S, QString::number(transfer.written)));
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw DownloadError(QStringLiteral("Download into \"%1\" stopped: the answer is larger than %2 bytes")
                                .arg(S, QString::number(limits.maxSize)),
                            DownloadError::Cause::TooLarge);
    if ((transfer.cut && transfer.writeError == 0) || result == CURLE_OK) {
        if (!file.isOpen())
            file.open();
        file.commit();
        fetched.opened = true;
        return fetched;
    }
    const QString reason = QString::fromUtf8(errorText[0] != '\0' ? errorText : curl_easy_strerror(result)).trimmed();
    if (!file.isOpen()) {
        // The answer never began: the URL could not be opened.
        fetched.httpStatus = 0;
        fetched.failure = reason;
        fetched.timedOut = result == CURLE_OPERATION_TIMEDOUT;
        // The first URL is always http: another scheme can only come from a redirect.
        fetched.redirectRefused = result == CURLE_TOO_MANY_REDIRECTS || result == CURLE_UNSUPPORTED_PROTOCOL;
        return fetched;
    }
    if (result == CURLE_WRITE_ERROR && transfer.writeError != 0)
        throw FileSystemError(QStringLiteral("Cannot write file"), S, transfer.writeError);
    throw DownloadError(QStringLiteral("Download into \"%1\" broke off: %2").arg(S, reason));
}

} // namespace update
