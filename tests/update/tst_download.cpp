/*
 * Runs the HTTP download against a local test server whose routes answer whole, short, slow,
 * endless or redirected, and checks both the result and what is left on disk. One server and one
 * route table serve the whole run, while init() gives each data row a new folder. The outcomes
 * fall into three groups: an answer that began and was stored gives true, a URL that gave no
 * answer gives false, and a transfer or write that broke midway raises. In the last two the target
 * must keep its old content, and no partial file may stay beside it. Many checks therefore compare
 * the folder's listing as well as the file.
 */
#include "common/TestHttpServer.h"
#include "common/TestSupport.h"
#include "update/DownloadCancelled.h"
#include "update/DownloadError.h"
#include "update/FileSystemError.h"
#include "update/HttpDownload.h"
#include "update/UniqueFd.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>

#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

using update::DownloadLimits;
using update::DownloadURL_NOCache;
using update::FdCloser;
using update::UniqueFd;

namespace {

// The buffer starts uninitialised because the loop sets each byte. The values run from 0 to 255,
// so zeros, CR and LF turn up too, and a body handled as text or as a C string would not compare
// equal.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Limits the size of files this process may write, so that a write fails for real.
class FileSizeLimit final
{
public:
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error instead, and that is what the code under test has to
    // handle.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // Starting from the saved values keeps the hard limit as it was. Only the soft limit is
        // lowered, and an unprivileged process may raise that again, so the destructor can restore
        // it.
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    // A copy would restore the saved limit when it is destroyed, while the original is still meant
    // to hold it down.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
};

// Longer than the 3 KiB body on purpose: overwriting it in place without truncation would leave
// 8192 - 3072 = 5120 old bytes at the end, and the comparison would show them.
const QByteArray oldContent = QByteArray(8192, 'o');

// Zero for the deadline or the low-speed limit leaves the default of DownloadLimits in place.
// maxSize is passed on as it is, because zero is a real ceiling there that admits only an empty
// body; rows that want no ceiling pass -1.
DownloadLimits limitsOf(int deadline, int lowSpeedLimit, int lowSpeedTime, qint64 maxSize)
{
    DownloadLimits limits;
    if (deadline > 0)
        limits.deadline = std::chrono::seconds(deadline);
    // The two low-speed values work as a pair, so lowSpeedTime is ignored unless a limit comes
    // with it.
    if (lowSpeedLimit > 0) {
        limits.lowSpeedLimit = lowSpeedLimit;
        limits.lowSpeedTime = std::chrono::seconds(lowSpeedTime);
    }
    limits.maxSize = maxSize;
    return limits;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named X_data fills the
// table, and X then runs once for each row of it, fetching the columns by name.
class TestDownload final : public QObject
{
    Q_OBJECT

private:
    QString target() const { return m_dir->filePath(QStringLiteral("target.bin")); }
    QStringList folderEntries() const
    {
        // Hidden entries are listed too, so a leftover part file would be seen even if its name
        // began with a dot.
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    std::unique_ptr<TestHttpServer> m_server;
    // Optional so that init() can replace it: emplace() destroys the previous QTemporaryDir, which
    // deletes its folder with whatever the last row left there, and then creates a new one.
    std::optional<QTemporaryDir> m_dir;
    QByteArray m_data3k;
    QByteArray m_large;
    // Kept after setup because redirectToOtherProtocolConnectsNowhere() installs an extended copy
    // and then puts this table back.
    QJsonObject m_routes;

private slots:
    void initTestCase()
    {
        clearProxyEnvironment();
        m_server = std::make_unique<TestHttpServer>();
        m_data3k = randomBytes(3 * 1024);
        // Not a multiple of 1024: 300001 = 292 * 1024 + 993, so the last block of a reader working
        // in 1 KiB steps is a partial one.
        m_large = randomBytes(300001);
        m_server->putFile(QStringLiteral("files/data3k.bin"), m_data3k);
        m_server->putFile(QStringLiteral("files/large.bin"), m_large);
        const QString dead = QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort());
        // The numbers are chosen to fit the limits used below. /short announces 5000 bytes and
        // sends 1000. /drip sends a byte every 0.5 s, so its 60 bytes would take 30 s, far past
        // limits of one second. /trickle sends a byte every 0.02 s and is through in about 0.4 s,
        // slow enough to watch yet quick to finish.
        m_routes = QJsonObject{
            {"/404", QJsonObject{{"status", 404}, {"body", "<h1>Stránka nenalezena</h1>\n"}}},
            {"/500", QJsonObject{{"status", 500}, {"body", "server error\r\n"}}},
            {"/empty", QJsonObject{{"status", 200}, {"body", ""}}},
            {"/echo", QJsonObject{{"echo", true}}},
            {"/redirect/relative", QJsonObject{{"redirect", "/files/data3k.bin"}}},
            {"/redirect/absolute", QJsonObject{{"redirect", m_server->url(QStringLiteral("/files/data3k.bin"))}}},
            {"/redirect/twice", QJsonObject{{"redirect", "/redirect/relative"}}},
            {"/redirect/ftp", QJsonObject{{"redirect", "ftp://127.0.0.1/x"}}},
            {"/redirect/file", QJsonObject{{"redirect", "file:///etc/hostname"}}},
            {"/redirect/loop", QJsonObject{{"redirect", "/redirect/loop"}}},
            {"/redirect/dead", QJsonObject{{"redirect", dead}}},
            {"/short", QJsonObject{{"body", QString(1000, u'a')}, {"announce", 5000}}},
            {"/short/nothing", QJsonObject{{"body", ""}, {"announce", 100}}},
            {"/endless", QJsonObject{{"body", "start\n"}, {"endless", true}}},
            {"/held", QJsonObject{{"body", QString(4000, u'h')}, {"hold", "release"}}},
            {"/silent", QJsonObject{{"silent", true}}},
            {"/drip/headers", QJsonObject{{"body", QString(60, u'd')}, {"drip_headers", 0.5}}},
            {"/drip", QJsonObject{{"body", QString(60, u'd')}, {"drip", 0.5}}},
            {"/drip/unannounced", QJsonObject{{"body", QString(60, u'd')}, {"drip", 0.5}, {"length", false}}},
            {"/trickle", QJsonObject{{"body", QString(20, u't')}, {"drip", 0.02}}},
            {"/trickle/unannounced", QJsonObject{{"body", QString(20, u't')}, {"drip", 0.02}, {"length", false}}},
            {"/redirect/trickle", QJsonObject{{"redirect", "/trickle"}}},
            {"/chunked/cut", QJsonObject{{"body", QString(3000, u'c')}, {"chunked_cut", true}}},
            {"/large", QJsonObject{{"large", 100000}}},
            {"/large/unannounced", QJsonObject{{"large", 100000}, {"length", false}}},
            {"/huge/unannounced", QJsonObject{{"large", 16 * 1024 * 1024}, {"length", false}}},
        };
        m_server->setRoutes(m_routes);
    }

    // Qt Test calls this before each data row, not just once per test function, so a row can rely
    // on starting with an empty folder.
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void cleanupTestCase() { m_server.reset(); }

    // The _data slots run after initTestCase(), so they may use the server's address and the
    // random bodies.
    void writesBodyOfAnyStatus_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("oldFile");
        QTest::newRow("multiple of 1024 over a longer file") << "/files/data3k.bin" << m_data3k << true;
        QTest::newRow("multiple of 1024, new file") << "/files/data3k.bin" << m_data3k << false;
        QTest::newRow("large body") << "/files/large.bin" << m_large << true;
        // The expected á is the single byte 0xE1, not the two bytes of UTF-8, so a download that
        // converted the body's encoding would fail here. The escape ends before the n, which is no
        // hex digit.
        QTest::newRow("404 page") << "/404" << QByteArray("<h1>Str\xe1nka nenalezena</h1>\n") << true;
        QTest::newRow("500 page") << "/500" << QByteArray("server error\r\n") << false;
        // An empty body is still a body: the old content has to give way to a file of zero bytes,
        // and in the next row such a file has to be created.
        QTest::newRow("empty body over a file") << "/empty" << QByteArray("") << true;
        QTest::newRow("empty body, new file") << "/empty" << QByteArray("") << false;
        QTest::newRow("relative redirect") << "/redirect/relative" << m_data3k << true;
        QTest::newRow("absolute redirect") << "/redirect/absolute" << m_data3k << false;
        QTest::newRow("two redirects") << "/redirect/twice" << m_data3k << true;
    }

    void writesBodyOfAnyStatus()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, oldFile);
        if (oldFile)
            QVERIFY(writeFile(target(), oldContent));
        // True means that an answer arrived and was stored, not that it was a success: the 404 and
        // 500 rows expect true as well. A caller that needs the status gets it from fetchUrl().
        QVERIFY(DownloadURL_NOCache(m_server->url(path), target()));
        QCOMPARE(readFile(target()), body);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("target.bin")});
    }

    // What the update check tells the user: the final answer's status, or why no answer began.
    void fetchResult_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<long>("status"); // 0: no answer began, and a failure is told
        // The L suffix is needed: Qt Test checks that the type of each value matches its column,
        // and a plain 200 would be an int in a column of long.
        QTest::newRow("200") << m_server->url(QStringLiteral("/files/data3k.bin")) << true << 200L;
        QTest::newRow("404 page") << m_server->url(QStringLiteral("/404")) << true << 404L;
        QTest::newRow("500 page") << m_server->url(QStringLiteral("/500")) << true << 500L;
        QTest::newRow("status after two redirects") << m_server->url(QStringLiteral("/redirect/twice")) << true << 200L;
        QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()) << false << 0L;
        QTest::newRow("endless redirects") << m_server->url(QStringLiteral("/redirect/loop")) << false << 0L;
    }
    void fetchResult()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QFETCH(long, status);
        const update::FetchResult fetched = update::fetchUrl(url, target());
        QCOMPARE(fetched.opened, opened);
        QCOMPARE(fetched.httpStatus, status);
        // The failure text and the opened flag must exclude each other, so a caller can rely on
        // either one.
        QCOMPARE(fetched.failure.isEmpty(), opened);
        // The folder was empty before the fetch, so a file here can only come from this answer.
        QCOMPARE(QFile::exists(target()), opened);
    }

    void sendsRequestAsGiven()
    {
        // %41 encodes the letter A, so a client that normalised the URL would send b=A and fail
        // the check of the request line.
        QVERIFY(DownloadURL_NOCache(m_server->url(QStringLiteral("/echo?a=1&b=%41")), target()));
        // The /echo route answers with the request it received, so the downloaded file shows what
        // went over the wire.
        const QByteArray request = readFile(target());
        QVERIFY2(request.startsWith("GET /echo?a=1&b=%41 HTTP/1.1\r\n"), request.constData());
        // The newline at the end of each string pins the whole value, so an agent name with a
        // version after it would not match. In the echoed text these lines end in a bare newline,
        // while the request line keeps its CRLF.
        for (const char* header : {"User-Agent: Kvorex\n", "Cache-Control: no-cache\n", "Pragma: no-cache\n"})
            QVERIFY2(request.contains(header), header);
    }

    void unopenableUrlLeavesTargetAlone_data()
    {
        QTest::addColumn<QString>("url");
        // The top-level domain .invalid is reserved and never resolves, so this row needs no
        // outside host.
        QTest::newRow("unresolvable host") << "http://pawdesk-update.invalid/soubory/setuppawd.ver";
        QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort());
        // The bracket that opens the IPv6 address is never closed, so the URL fails in parsing,
        // before any connection.
        QTest::newRow("malformed URL") << "http://[::1/x";
        QTest::newRow("empty host") << "http:///soubory/setuppawd.ver";
        QTest::newRow("ftp URL") << "ftp://127.0.0.1/x";
        QTest::newRow("file URL") << "file:///etc/hostname";
        QTest::newRow("redirect to ftp") << m_server->url(QStringLiteral("/redirect/ftp"));
        QTest::newRow("redirect to file") << m_server->url(QStringLiteral("/redirect/file"));
        QTest::newRow("endless redirects") << m_server->url(QStringLiteral("/redirect/loop"));
        QTest::newRow("redirect to a closed port") << m_server->url(QStringLiteral("/redirect/dead"));
    }

    void unopenableUrlLeavesTargetAlone()
    {
        QFETCH(QString, url);
        // Each URL is tried twice: first in an empty folder, where no file may appear, then over
        // an existing file, which must stay byte for byte as it was.
        QVERIFY(!DownloadURL_NOCache(url, target()));
        QVERIFY(folderEntries().isEmpty());

        QVERIFY(writeFile(target(), oldContent));
        QVERIFY(!DownloadURL_NOCache(url, target()));
        QCOMPARE(readFile(target()), oldContent);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("target.bin")});
    }

    // A body that does not arrive whole, or should not arrive at all, is never passed off as a file.
    void brokenTransferRaisesAndKeepsOldFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("deadline");      // seconds; 0: none
        QTest::addColumn<int>("lowSpeedLimit"); // bytes a second for...
        QTest::addColumn<int>("lowSpeedTime");  // ...seconds; 0: the default
        QTest::addColumn<qint64>("maxSize");
        QTest::addColumn<QString>("reason"); // in the message
        // 5000 bytes announced less 1000 sent leaves the 4000 in the expected message.
        QTest::newRow("body shorter than announced") << "/short" << 0 << 0 << 0 << qint64(-1) << "4000 bytes remaining";
        QTest::newRow("no body although announced") << "/short/nothing" << 0 << 0 << 0 << qint64(-1) << "100 bytes";
        QTest::newRow("chunked body cut short") << "/chunked/cut" << 0 << 0 << 0 << qint64(-1) << "outstanding";
        // The server drips two bytes a second: fast enough for the default low-speed limit.
        QTest::newRow("dripping past the deadline") << "/drip" << 1 << 0 << 0 << qint64(-1) << "timed out";
        QTest::newRow("dripping past the deadline, no length")
            << "/drip/unannounced" << 1 << 0 << 0 << qint64(-1) << "timed out";
        // The limit asks for 1000 bytes a second over one second, and the drip gives about two, so
        // the transfer is given up without a deadline being set.
        QTest::newRow("dripping below the low-speed limit") << "/drip" << 0 << 1000 << 1 << qint64(-1) << "too slow";
        // One byte below the 100000 the route announces. Together with bodyAtTheCeilingArrives(),
        // where 100000 passes, this fixes the ceiling as inclusive.
        QTest::newRow("announced past the ceiling")
            << "/large" << 0 << 0 << 0 << qint64(99999) << "larger than 99999 bytes";
        // With no length announced, the excess shows only as the bytes are counted, so this row
        // reaches the same message by another way.
        QTest::newRow("running past the ceiling")
            << "/large/unannounced" << 0 << 0 << 0 << qint64(99999) << "larger than 99999 bytes";
        // The body is 16 MiB against a ceiling of 64 KiB, which the message gives as 65536.
        QTest::newRow("far past the ceiling")
            << "/huge/unannounced" << 0 << 0 << 0 << qint64(64 * 1024) << "larger than 65536 bytes";
        // This body is also shorter than announced, but the message must name the ceiling, so the
        // size has to be refused before the missing bytes are noticed.
        QTest::newRow("any body past a ceiling of zero") << "/short" << 0 << 0 << 0 << qint64(0) << "larger than 0";
    }

    void brokenTransferRaisesAndKeepsOldFile()
    {
        QFETCH(QString, path);
        QFETCH(int, deadline);
        QFETCH(int, lowSpeedLimit);
        QFETCH(int, lowSpeedTime);
        QFETCH(qint64, maxSize);
        QFETCH(QString, reason);
        const DownloadLimits limits = limitsOf(deadline, lowSpeedLimit, lowSpeedTime, maxSize);
        const auto raised =
            raisedMessage<update::DownloadError>([&] { DownloadURL_NOCache(m_server->url(path), target(), limits); });
        QVERIFY2(raised, "no exception");
        // The message has to name the target as well as the cause, so that a user can tell which
        // file was not fetched.
        QVERIFY2(raised->contains(target()) && raised->contains(reason), qPrintable(*raised));
        // With no old file to keep, neither a target nor a part file may remain. The second round
        // then repeats the failure over an existing file.
        QVERIFY(folderEntries().isEmpty());

        QVERIFY(writeFile(target(), oldContent));
        QVERIFY_THROWS_EXCEPTION(update::DownloadError, DownloadURL_NOCache(m_server->url(path), target(), limits));
        QCOMPARE(readFile(target()), oldContent);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("target.bin")});
    }

    // A watched fetch is told the bytes as they arrive and the announced total (only the final answer's),
    // and ends as an unwatched one does.
    void progressFollowsTheBody_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("size");
        QTest::newRow("announced") << "/trickle" << qint64(20) << qint64(20);
        // An unknown length is reported as -1, which a caller must not take for a size.
        QTest::newRow("no length") << "/trickle/unannounced" << qint64(-1) << qint64(20);
        QTest::newRow("behind a redirect") << "/redirect/trickle" << qint64(20) << qint64(20);
        QTest::newRow("large body") << "/large" << qint64(100000) << qint64(100000);
    }
    void progressFollowsTheBody()
    {
        QFETCH(QString, path);
        QFETCH(qint64, total);
        QFETCH(qint64, size);
        QVERIFY(writeFile(target(), oldContent));
        QList<qint64> received;
        QSet<qint64> totals;
        const update::FetchResult fetched =
            update::fetchUrl(m_server->url(path), target(), {}, [&](qint64 bytes, qint64 announced) {
                received << bytes;
                // Calls made before the first byte may come before the final answer's length is
                // known, so their total is left out of the comparison.
                if (bytes > 0)
                    totals << announced;
                return true;
            });
        QVERIFY(fetched.opened);
        QCOMPARE(QFileInfo(target()).size(), size);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("target.bin")});
        QVERIFY(!received.isEmpty());
        // Sorted order allows equal neighbours: the same count may be reported more than once, but
        // it may not fall, not even across a redirect.
        QVERIFY2(std::is_sorted(received.begin(), received.end()), "the count went back");
        // At most the size, not equal to it: a last call with the full count is not demanded.
        QVERIFY(received.last() <= size);
        // Only the 20-byte routes are slow enough for this. The large body may arrive in very few
        // calls, so neither the growth nor the total is checked for it.
        if (size == 20) {
            // A byte every 20 ms: the calls come between the bytes, so the count is seen to grow.
            QVERIFY2(QSet<qint64>(received.begin(), received.end()).size() > 2, "no growing count");
            QCOMPARE(totals, QSet<qint64>{total});
        }
    }

    // A progress function that says stop ends the fetch at once, before its answer or within it: no
    // further call, nothing written, and the target as it was.
    void cancelledFetchKeepsOldFile_data()
    {
        QTest::addColumn<qint64>("stopAt"); // bytes received
        QTest::addColumn<bool>("oldFile");
        // A threshold of 0 is met by the first call, whatever its count, so the fetch is stopped
        // before any of the body has arrived.
        QTest::newRow("before the answer, new file") << qint64(0) << false;
        QTest::newRow("within the body, new file") << qint64(3) << false;
        QTest::newRow("within the body, over a file") << qint64(3) << true;
    }
    void cancelledFetchKeepsOldFile()
    {
        QFETCH(qint64, stopAt);
        QFETCH(bool, oldFile);
        if (oldFile)
            QVERIFY(writeFile(target(), oldContent));
        int callsAfterStop = 0;
        bool stopped = false;
        const auto raised = raisedMessage<update::DownloadCancelled>([&] {
            update::fetchUrl(m_server->url(QStringLiteral("/trickle")), target(), {}, [&](qint64 bytes, qint64) {
                // The check comes before the flag is updated, so the call that says stop is not
                // counted itself; only calls after it are.
                if (stopped)
                    ++callsAfterStop;
                // Once set, the flag stays set, so a later call would be refused as well and would
                // not let the fetch go on.
                stopped = stopped || bytes >= stopAt;
                return !stopped;
            });
        });
        QVERIFY2(raised, "no exception");
        QVERIFY2(raised->contains(target()), qPrintable(*raised));
        QCOMPARE(callsAfterStop, 0);
        if (oldFile) {
            QCOMPARE(readFile(target()), oldContent);
            QCOMPARE(folderEntries(), QStringList{QStringLiteral("target.bin")});
        } else {
            QVERIFY(folderEntries().isEmpty());
        }
    }

    // A body up to the ceiling arrives whole, with a length or without one.
    void bodyAtTheCeilingArrives_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("maxSize");
        QTest::addColumn<qint64>("size");
        QTest::newRow("announced") << "/large" << qint64(100000) << qint64(100000);
        QTest::newRow("no length") << "/large/unannounced" << qint64(100000) << qint64(100000);
        QTest::newRow("well within") << "/files/data3k.bin" << qint64(100000) << qint64(3 * 1024);
        // The lower edge of the rule: zero bytes do not exceed a ceiling of zero, whereas the same
        // ceiling refuses /short in brokenTransferRaisesAndKeepsOldFile().
        QTest::newRow("empty body, ceiling zero") << "/empty" << qint64(0) << qint64(0);
    }
    void bodyAtTheCeilingArrives()
    {
        QFETCH(QString, path);
        QFETCH(qint64, maxSize);
        QFETCH(qint64, size);
        QVERIFY(writeFile(target(), oldContent));
        QVERIFY(DownloadURL_NOCache(m_server->url(path), target(), limitsOf(0, 0, 0, maxSize)));
        QCOMPARE(QFileInfo(target()).size(), size);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("target.bin")});
    }

    // Time limits that run out before an answer begins: the URL could not be opened. Headers that
    // trickle in a byte every half second end so too, watched (as the windows fetch) or not.
    void silentServerIsAnUnopenedUrl_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("deadline");
        QTest::addColumn<int>("lowSpeedLimit");
        QTest::addColumn<int>("lowSpeedTime");
        QTest::addColumn<bool>("watched");
        for (const bool watched : {false, true}) {
            const char* how = watched ? "watched" : "unwatched";
            QTest::addRow("silent, deadline, %s", how) << "/silent" << 1 << 0 << 0 << watched;
            // One byte a second for one second is the lowest limit that can be set here, and a
            // server that sends nothing still falls below it.
            QTest::addRow("silent, low-speed limit, %s", how) << "/silent" << 0 << 1 << 1 << watched;
            QTest::addRow("trickling headers, deadline, %s", how) << "/drip/headers" << 1 << 0 << 0 << watched;
            QTest::addRow("trickling headers, low-speed limit, %s", how)
                << "/drip/headers" << 0 << 1000 << 1 << watched;
        }
    }
    // The same limits that raise DownloadError once a body has begun give an unopened result here,
    // with timedOut set. The difference is whether the answer had started.
    void silentServerIsAnUnopenedUrl()
    {
        QFETCH(QString, path);
        QFETCH(int, deadline);
        QFETCH(int, lowSpeedLimit);
        QFETCH(int, lowSpeedTime);
        QFETCH(bool, watched);
        QVERIFY(writeFile(target(), oldContent));
        const DownloadLimits limits = limitsOf(deadline, lowSpeedLimit, lowSpeedTime, -1);
        int calls = 0;
        const update::FetchResult fetched = watched ? update::fetchUrl(m_server->url(path), target(), limits,
                                                                       [&calls](qint64, qint64) {
                                                                           ++calls;
                                                                           return true;
                                                                       })
                                                    : update::fetchUrl(m_server->url(path), target(), limits);
        QVERIFY(!fetched.opened);
        QVERIFY(fetched.timedOut);
        QVERIFY2(!fetched.failure.isEmpty(), "no reason given");
        // A watched fetch must call its function even while no byte arrives; otherwise a user
        // could not cancel while waiting for a silent server.
        QCOMPARE(calls > 0, watched);
        QCOMPARE(readFile(target()), oldContent);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("target.bin")});
    }

    void uncreatableTargetRaises_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("error");
        // The first and third names are relative and lie in the test's folder, where the test
        // creates "plain" as a file and "folder" as a directory. The row between them is an
        // absolute path.
        QTest::newRow("parent is a file") << "plain/target.bin" << ENOTDIR;
        QTest::newRow("under /proc") << "/proc/pawdesk-none/target.bin" << ENOENT;
        QTest::newRow("target is a folder") << "folder" << EISDIR;
    }

    void uncreatableTargetRaises()
    {
        QFETCH(QString, target);
        QFETCH(int, error);
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("plain")), "a file"));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
        // filePath() returns an absolute name unchanged, so the /proc row is not moved into the
        // temporary folder.
        const QString path = QDir(m_dir->path()).filePath(target);
        // Taken after the file and the folder are set up, so the comparison at the end shows only
        // what the download added or removed.
        const QStringList before = folderEntries();

        // Nothing is created before the answer begins, so an unopenable URL still gives false.
        QVERIFY(!DownloadURL_NOCache(QStringLiteral("http://pawdesk-update.invalid/x"), path));

        const auto raised = raisedMessage<update::FileSystemError>(
            [&] { DownloadURL_NOCache(m_server->url(QStringLiteral("/files/data3k.bin")), path); });
        QVERIFY2(raised, "no exception");
        QVERIFY2(raised->contains(path), qPrintable(*raised));
        // The expected reason is the system's own text for the errno value, so the cause must
        // reach the message and not just the fact of a failure.
        QVERIFY2(raised->contains(QString::fromStdString(std::generic_category().message(error))), qPrintable(*raised));
        QCOMPARE(folderEntries(), before);
    }

    void failedWriteRaisesAndKeepsOldFile()
    {
        QVERIFY(writeFile(target(), oldContent));
        std::optional<QString> raised;
        {
            // The body of 300001 bytes runs into the limit of 65536, so the write fails partway
            // with data already stored. The block ends the limit before the checks, so whatever
            // the test writes afterwards, its log included, is not held to it.
            const FileSizeLimit limit(64 * 1024);
            raised = raisedMessage<update::FileSystemError>(
                [&] { DownloadURL_NOCache(m_server->url(QStringLiteral("/files/large.bin")), target()); });
        }
        QVERIFY(raised);
        QVERIFY2(raised->contains(target()), qPrintable(*raised));
        QCOMPARE(readFile(target()), oldContent);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("target.bin")});
    }

    // A redirect to another protocol is refused before anything connects to where it points.
    void redirectToOtherProtocolConnectsNowhere_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("ftp") << "ftp";
        QTest::newRow("ftps") << "ftps";
        QTest::newRow("dict") << "dict";
        QTest::newRow("telnet") << "telnet";
        QTest::newRow("gopher") << "gopher";
    }
    void redirectToOtherProtocolConnectsNowhere()
    {
        QFETCH(QString, scheme);
        // The wrapper turns the descriptor into a pointer-like value that can be empty, so a
        // failed socket() shows in the QVERIFY below, and the listener is closed on any way out.
        const UniqueFd listener(FdCloser::pointer(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(listener);
        // The port is still zero from the initialisation, so the kernel picks a free one.
        // getsockname() then writes it back into address, from where the redirect URL takes it.
        QVERIFY(::bind(listener.get().fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        // From here on the kernel completes incoming connections by itself and queues them, so the
        // test needs no thread calling accept().
        QVERIFY(::listen(listener.get().fd, 8) == 0);
        QVERIFY(::getsockname(listener.get().fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        const QString away = QStringLiteral("%1://127.0.0.1:%2/x").arg(scheme).arg(ntohs(address.sin_port));
        QJsonObject routes = m_routes;
        routes.insert(QStringLiteral("/redirect/away"), QJsonObject{{"redirect", away}});
        m_server->setRoutes(routes);

        QVERIFY(!DownloadURL_NOCache(m_server->url(QStringLiteral("/redirect/away")), target()));
        QVERIFY(folderEntries().isEmpty());
        // A connection that had been made would be waiting to be accepted.
        pollfd waiting{listener.get().fd, POLLIN, 0};
        // A pending connection makes a listening socket readable. The timeout of 0 only looks and
        // does not wait, which is enough because the download has already returned.
        QCOMPARE(::poll(&waiting, 1, 0), 0);
        m_server->setRoutes(m_routes);
    }

    // With a cut, a body that never ends stops just past it; one within it arrives whole.
    void sizeLimitCutsLongBody_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QByteArray>("expected");
        // Builds the start of what /endless sends: 6 bytes, then lines of 1024. After four lines
        // it has 4102 bytes, after five 5126, which is enough to take the first 5001 from.
        QByteArray endless("start\n");
        while (endless.size() <= 5000)
            endless += QByteArray(1023, 'x') + '\n';
        // A cut keeps one byte more than the limit, so 5000 gives 5001 bytes. A file larger than
        // the limit thus shows that the body went past it, while one of exactly the limit arrived
        // whole.
        QTest::newRow("endless") << "/endless" << qint64(5000) << endless.first(5001);
        QTest::newRow("endless, tiny limit") << "/endless" << qint64(0) << QByteArray("s");
        // 3072 bytes against a limit of 3071: the one byte kept past the limit is the last of the
        // body, so the file is complete.
        QTest::newRow("one past the limit") << "/files/data3k.bin" << qint64(3 * 1024 - 1) << m_data3k;
        QTest::newRow("at the limit") << "/files/data3k.bin" << qint64(3 * 1024) << m_data3k;
        QTest::newRow("large body cut") << "/files/large.bin" << qint64(200000) << m_large.first(200001);
    }
    void sizeLimitCutsLongBody()
    {
        QFETCH(QString, path);
        QFETCH(qint64, limit);
        QFETCH(QByteArray, expected);
        writeFile(target(), oldContent);
        // Unlike maxSize, which makes a long body raise, cutAfter ends it early and still counts
        // as a success. The other limits keep their defaults.
        QVERIFY(DownloadURL_NOCache(m_server->url(path), target(), DownloadLimits{.cutAfter = limit}));
        QCOMPARE(readFile(target()), expected);
        QCOMPARE(folderEntries(), QStringList{QStringLiteral("target.bin")});
    }

    // A started installer must not inherit a connection: the download's connection is close-on-exec.
    void downloadSocketsAreCloseOnExec()
    {
        // The /held route waits for this file to appear, so it must be absent before the request
        // or the body would not be held back.
        m_server->removeFile(QStringLiteral("release"));
        bool result = false;
        // The call blocks until the body is released, so it needs a thread of its own while this
        // one inspects the process. result is read only after join(), so the two threads do not
        // race for it.
        std::thread download([&] { result = DownloadURL_NOCache(m_server->url(QStringLiteral("/held")), target()); });
        // The first half of the body is in the part file: the connection is open and waits.
        const auto partFileSize = [this] {
            // The part file's name goes on after the prefix with characters the test does not
            // know, so it is found by prefix. Zero stands for a missing file as well as an empty
            // one, and the wait below goes on in both cases.
            for (const QFileInfo& info : QDir(m_dir->path()).entryInfoList(QDir::Files | QDir::Hidden))
                if (info.fileName().startsWith(QLatin1String("target.bin.part-")))
                    return info.size();
            return qint64(0);
        };
        QTRY_VERIFY_WITH_TIMEOUT(partFileSize() > 0, 30000);
        // The sockets connected to the server's port, by inode.
        QSet<QByteArray> toServer;
        // The kernel's table gives ports as four upper-case hex digits: port 8080 appears as 1F90.
        // Shorter numbers are padded with zeros where they are compared.
        const QByteArray port = QByteArray::number(m_server->hostPort().section(u':', 1).toInt(), 16).toUpper();
        for (const QByteArray& line : readFile(QStringLiteral("/proc/self/net/tcp")).split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Field 2 is the remote address and field 9 the inode. Matching the remote port picks
            // the client's end of a connection and leaves out the server's, which has that port as
            // its local one. The size check skips the empty last line.
            if (fields.size() > 9 && fields[2].endsWith(':' + port.rightJustified(4, '0')))
                toServer.insert("socket:[" + fields[9] + ']');
        }
        QStringList leaking;
        int sockets = 0;
        // The links to sockets name no path that exists, and QDir lists such broken links only
        // when System is asked for.
        for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System)) {
            // readlink() adds no terminating zero, so the buffer starts zeroed and one byte less
            // than its size is offered.
            char link[64] = {};
            const QByteArray path = "/proc/self/fd/" + name.toLatin1();
            // A descriptor may have been closed since the listing, as the one used for the listing
            // itself is; readlink() then fails and the entry is skipped.
            if (::readlink(path.constData(), link, sizeof link - 1) <= 0 || !toServer.contains(QByteArray(link)))
                continue;
            ++sockets;
            const int flags = ::fcntl(name.toInt(), F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC))
                leaking << name + QLatin1Char(' ') + QLatin1String(link);
        }
        // The release and the join come before the checks: a failed check returns from the
        // function at once, and destroying a thread that was not joined would end the whole
        // program.
        m_server->putFile(QStringLiteral("release"), "");
        download.join();
        QVERIFY(result);
        QCOMPARE(readFile(target()), QByteArray(4000, 'h'));
        // Without this, finding no socket at all would leave the list of leaks empty and the test
        // would pass without having looked at anything.
        QVERIFY(sockets > 0);
        QVERIFY2(leaking.isEmpty(), qPrintable(leaking.join(", ")));
    }
};

// The guiless main creates a QCoreApplication, so the test runs on a machine without a display.
QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
