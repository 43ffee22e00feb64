/*
 * Runs the update check end to end against a local HTTP server and inspects what it returns and
 * what it leaves on disk. Signed installers are built once for the run. A typical test then puts a
 * version file and an installer on the server, or a route that misbehaves, gives the installed
 * program a known modification time, and runs the check in a fresh program folder. The result is
 * judged by its letter ("A", "N", "E" or "Z"), its kind and reason, the log, the files kept or
 * removed, and a marker file that appears if an installer was really run. Tests come in pairs,
 * where a _data slot supplies the rows for the slot of the same name.
 */
#include "common/TestHttpServer.h"
#include "common/TestSupport.h"
#include "common/WriteProtectedFolder.h"
#include "update/FileDateTime.h"
#include "update/FileSystemError.h"
#include "update/InstallerStart.h"
#include "update/InstallerVerifier.h"
#include "update/PrivateCopy.h"
#include "update/UpdateCheck.h"
#include "update/VersionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

using update::GetFileDateTime;
using update::InstallerVerifier;
using update::startInstaller;
using update::UpdateCheck;
using update::UpdateOutcome;
using update::UpdateSettings;
using update::VersionFile;
using Verdict = update::InstallerVerifier::Verdict;
using Kind = update::UpdateOutcome::Kind;

namespace {

// Stamps are compared as text in this layout, whose fields run from year to second with leading
// zeros, so the order of the characters is also the order in time.
const QString stampFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// Names for putFile have no leading slash, while the keys of setRoutes name the same file as
// "/soubory/setuppawd.ver".
const QString versionPath = QStringLiteral("soubory/setuppawd.ver");
const QString installerPath = QStringLiteral("soubory/setuppawd.exe");
// The installed program in every installer case: local stamp 2019-02-27 16:03:10.
const QString installedTime = QStringLiteral("2019-02-27 16:03:11");
// What a file time of 16:03:11 is read as, since odd seconds are rounded down to the even one.
// Build stamps that tests compare with the installed program are measured against this value, not
// against installedTime.
const QString installedStamp = QStringLiteral("2019-02-27 16:03:10");
// The stamp stands in the second line behind the program's name. It is two days after
// installedStamp, so a check that reads this file finds a newer build and goes on to the installer
// if asked.
const QByteArray newerVersion = "[pawDesk]\r\npawdesk.exe 2019-03-01 08:15:42.000\r\n";

// A literal with its zero characters.
template <std::size_t N> QByteArray bytes(const char (&text)[N])
{
    // N counts the literal's closing zero, which is left out. Passing the length keeps zeros
    // inside the text, where a construction from a plain char pointer would stop at the first of
    // them.
    return QByteArray(text, N - 1);
}

// Seconds east of UTC at this moment, 3600 or 7200 in the zone set by initTestCase. Expected
// stamps are worked out with it whatever the date of the file, so it has to stay the same between
// setting a file's time and reading it back.
int offsetNow()
{
    return QDateTime::currentDateTime().offsetFromUtc();
}

// The UTC instant that reads as `wall` with the offset in force now.
QDateTime utcForWallClock(const QString& wall)
{
    QDateTime t = QDateTime::fromString(wall, stampFormat);
    // The text was parsed as local time. Changing the specification keeps the digits and only
    // relabels them as UTC, so the offset that was in force on that past date plays no part.
    t.setTimeSpec(Qt::UTC);
    // With an offset of 3600, "16:03:11" becomes 15:03:11 UTC; with 7200 it becomes 14:03:11 UTC.
    // Adding the current offset again gives the wall clock that was asked for.
    return t.addSecs(-offsetNow());
}

bool setModified(const QString& path, const QDateTime& utc)
{
    // A file time can be set only through an open file. ReadWrite does not truncate, so the
    // content written before stays.
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(utc, QFileDevice::FileModificationTime);
}

// The log's text without an encoding mark, in UTF-8: one line for the installed stamp and one for
// the server's, each ended by CR LF. An empty server stamp still leaves its line there.
QByteArray plainLog(const QString& local, const QString& server)
{
    return QStringLiteral("Verze programu: %1\r\nVerze internet: %2\r\n").arg(local, server).toUtf8();
}

// The log of a version file without a mark: the tests run in a UTF-8 locale (LC_ALL=C.UTF-8), so it
// is UTF-8 with the UTF-8 mark.
QByteArray logText(const QString& local, const QString& server)
{
    return QByteArray("\xEF\xBB\xBF") + plainLog(local, server);
}

// The encoder writes no mark of its own by default, so the caller passes the one that belongs to
// the encoding, or an empty one to get UTF-16 that nothing announces.
QByteArray utf16(const QByteArray& utf8, QStringConverter::Encoding encoding, QByteArray bom)
{
    QStringEncoder encoder(encoding);
    // encode() returns a helper object that does its work on conversion, hence the explicit
    // QByteArray before the concatenation.
    return bom + QByteArray(encoder.encode(QString::fromUtf8(utf8)));
}

// The length field of an installer's trailer, lowest byte first: 300 is 0x12c and gives the bytes
// 2c 01 00 00.
QByteArray littleEndian32(quint32 value)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

} // namespace

// Qt Test runs the private slots: initTestCase once, then for a test its _data slot followed by
// init and the test body for each row. The server, the keys and the markers live for the whole
// run, while the program folder is replaced by init. A _data slot therefore cannot know the folder
// its rows will run in, which is why expected messages carry a placeholder for the path.
class TestUpdateCheck final : public QObject
{
    Q_OBJECT

private:
    // Valid only after init has filled m_folder, so it is not for use in a _data slot.
    QString folderFile(const QString& name) const { return m_folder->filePath(name); }

    // Puts the program file in place with the modification time the check will read as the
    // installed build. A QVERIFY that fails in here records the failure but returns only from this
    // helper; the calling test goes on.
    void installProgram(const QString& wallClock)
    {
        QVERIFY(writeFile(folderFile(QStringLiteral("pawdesk")), "program"));
        // Has to follow the writing, which would itself set the modification time to now.
        QVERIFY(setModified(folderFile(QStringLiteral("pawdesk")), utcForWallClock(wallClock)));
    }

    // Without a key the installer cannot be accepted, so this default suits cases that end before
    // an installer is verified.
    QString check(bool iprogram, const QString& publicKey = QString()) const
    {
        return check(iprogram, UpdateSettings{m_server->hostPort(), publicKey});
    }
    // Builds a new UpdateCheck for the call and returns just the letter. Tests that look at the
    // kind, the reason, the private copy or the progress function construct their own object and
    // call its check().
    QString check(bool iprogram, const UpdateSettings& settings) const
    {
        const UpdateCheck updateCheck(settings, m_folder->path());
        return updateCheck.zjistinv(QStringLiteral("setuppawd"), QStringLiteral("pawdesk.exe"), iprogram);
    }

    // Limits small enough that a server which stalls ends the check at once.
    UpdateSettings shortLimits() const
    {
        UpdateSettings settings{m_server->hostPort(), publicKeyLine(QStringLiteral("one"))};
        // Two seconds for either fetch as a whole. Tests that single out one limit raise the
        // others afterwards, so that the end of a fetch can be put down to the limit under test.
        settings.versionTimeout = settings.installerTimeout = std::chrono::seconds(2);
        settings.lowSpeedTime = std::chrono::seconds(2);
        return settings;
    }

    // Partial files of fetches that did not end well.
    QStringList partFiles() const
    {
        // Hidden is included because names that start with a dot are otherwise left out of the
        // listing, and a leftover of that kind would go unnoticed.
        return QDir(m_folder->path()).entryList({QStringLiteral("*.part-*")}, QDir::Files | QDir::Hidden);
    }

    // keyName's secret key signs payload as an installer built at stamp (scripts/sign-installer).
    QByteArray signedInstaller(const QString& keyName, const QString& stamp) const
    {
        const QString out = m_keys.filePath(QStringLiteral("signed.exe"));
        // The result of the signing program is not looked at here, so the earlier output goes
        // first: after a failed run there is no installer from the previous call to be taken for
        // this one.
        QFile::remove(out);
        runProgram(
            QStringLiteral(PAWDESK_SIGN_INSTALLER),
            {m_keys.filePath(keyName + QStringLiteral(".key")), m_keys.filePath(QStringLiteral("payload")), out, stamp},
            m_keys.path());
        return readFile(out);
    }

    // The same layout made by hand, for signatures sign-installer would not make.
    QByteArray minisignInstaller(const QStringList& extraArguments, const QString& trustedComment) const
    {
        // The trailer is made of the signature file's text, its length in four bytes, and the
        // eight-character mark at the very end. Whoever reads the file works backwards from the
        // mark to the length and from there to the start of the signature.
        const QString sig = m_keys.filePath(QStringLiteral("payload.minisig"));
        QFile::remove(sig);
        // Signs the same payload with key "one" but leaves the trusted comment to the caller, and
        // lets extra arguments choose another signature format. This yields signatures that are
        // genuine and still have to be refused for what they say.
        runProgram(QStringLiteral("minisign"),
                   QStringList{QStringLiteral("-S"), QStringLiteral("-q"), QStringLiteral("-s"),
                               m_keys.filePath(QStringLiteral("one.key")), QStringLiteral("-m"),
                               m_keys.filePath(QStringLiteral("payload")), QStringLiteral("-x"), sig,
                               QStringLiteral("-t"), trustedComment} +
                       extraArguments,
                   m_keys.path());
        const QByteArray text = readFile(sig);
        // The length counts the signature text alone, not itself or the mark. Adding to the
        // payload keeps the script in front, so the file still starts as a shell script.
        return m_payload + text + littleEndian32(quint32(text.size())) + "PAWDSIG1";
    }

    // A minisign public key file has a comment in its first line and the key in its second. The
    // key alone is what the setting takes. If the file is missing or short, the result is empty,
    // which the check treats as no key set.
    QString publicKeyLine(const QString& keyName) const
    {
        const QList<QByteArray> lines = readFile(m_keys.filePath(keyName + QStringLiteral(".pub"))).split('\n');
        return lines.size() > 1 ? QString::fromLatin1(lines[1]) : QString();
    }

    // Created in initTestCase, after the environment has been prepared, and released in
    // cleanupTestCase. Its routes and files outlast a test, so init has to clear them.
    std::unique_ptr<TestHttpServer> m_server;
    // Optional so that init can replace it. emplace destroys the previous folder together with its
    // files before it makes the new one, and tests cannot see each other's leftovers.
    std::optional<QTemporaryDir> m_folder;
    // Holds the key pairs, the unsigned payload and the signing output. It is apart from the
    // program folder, so none of this shows up in the folder listings that tests compare.
    QTemporaryDir m_keys;
    // Holds the proofs that something ran. It lies outside the program folder and its path is
    // written into the payload, so it has to stay the same for the whole run.
    QTemporaryDir m_markers;
    // The temporary folder of this run: the installers' private copies go with it.
    QTemporaryDir m_temporary;
    // The shell script without a signature. Its size marks where the trailer begins in a signed
    // installer.
    QByteArray m_payload;
    // The payload signed by key "one" with a build stamp in 2030, later than the installed builds
    // used with it.
    QByteArray m_goodInstaller;

private slots:
    void initTestCase()
    {
        // Set before anything asks for a temporary folder at run time, so the program folders made
        // by init land in here as well. The folders that are members already exist by now and stay
        // where they are.
        qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
        // A zone with daylight saving, so that "the offset in force now" differs from the file's for half the year.
        qputenv("TZ", "Europe/Prague");
        ::tzset();
        // libcurl takes proxies from the environment. A request sent through one would meet the
        // proxy's answers and not the faults the test server is told to produce.
        clearProxyEnvironment();
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_keys.isValid() && m_markers.isValid());
        // Key "one" is the trusted one in the settings. Key "two" makes signatures that are sound
        // in themselves but come from a stranger. The -W option leaves the secret keys without a
        // password, so signing does not stop to ask for one.
        for (const QString& name : {QStringLiteral("one"), QStringLiteral("two")}) {
            QVERIFY(runProgram(QStringLiteral("minisign"),
                               {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                                name + QStringLiteral(".pub"), QStringLiteral("-s"), name + QStringLiteral(".key")},
                               m_keys.path()));
        }
        // An installer that records how it was started; it exits before the signature behind it.
        const QString marker = m_markers.filePath(QStringLiteral("started"));
        // The record has one line each for the script's own path, the number of arguments, every
        // argument, the working folder, and the two password variables, with "none" for one that
        // is unset. It is written under a temporary name and then renamed, so a test that sees the
        // marker sees the whole record.
        m_payload =
            QStringLiteral("#!/bin/sh\n"
                           "{ printf '%s\\n' \"$0\" \"$#\" \"$@\"; pwd; "
                           "echo \"${PAWDESK_PASSWORD-none} ${MYSQL_PWD-none}\"; } > '%1.tmp' && mv '%1.tmp' '%1'\n"
                           "exit 0\n")
                .arg(marker)
                .toUtf8();
        // Both signing helpers read this file, so it has to exist before the first installer is
        // made.
        QVERIFY(writeFile(m_keys.filePath(QStringLiteral("payload")), m_payload));
        m_goodInstaller = signedInstaller(QStringLiteral("one"), QStringLiteral("2030-01-01 00:00:00"));
        // Later tests find the signature by the payload's size and cut or alter bytes behind it.
        // That holds only while the payload stands unchanged in front and the mark at the end.
        QVERIFY(m_goodInstaller.startsWith(m_payload) && m_goodInstaller.endsWith("PAWDSIG1"));
    }

    // Restores the starting state before each row: an empty program folder, no routes, neither
    // file on the server, and no trace of a started installer. The last matters because many tests
    // take the absence of that marker as proof that nothing ran.
    void init()
    {
        m_folder.emplace();
        QVERIFY(m_folder->isValid());
        m_server->setRoutes({});
        m_server->removeFile(versionPath);
        m_server->removeFile(installerPath);
        QFile::remove(m_markers.filePath(QStringLiteral("started")));
    }

    void cleanupTestCase() { m_server.reset(); }

    void fileDateTime_data()
    {
        QTest::addColumn<QDateTime>("modifiedUtc");
        QTest::addColumn<QString>("expected");
        // Whatever the season now, one of these lies in the other one.
        for (const QString& date : {QStringLiteral("2019-01-15"), QStringLiteral("2019-07-15")}) {
            // The milliseconds show that the fraction is dropped and not rounded up: 3.999 seconds
            // must come out as 2, not as 4.
            const QDateTime utc = QDateTime::fromString(date + QStringLiteral(" 10:00:03.999"),
                                                        QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
            QDateTime asUtc(utc.date(), utc.time(), Qt::UTC);
            // The expected text is the UTC time shifted by today's offset. The offset is whole
            // minutes, so the text ends in "03"; chopping two characters and adding "02" gives the
            // even second. With 3600, 10:00:03.999 is expected as 11:00:02.
            QTest::addRow("%s, odd seconds", qPrintable(date))
                << asUtc << asUtc.addSecs(offsetNow()).toString(stampFormat).chopped(2) + QStringLiteral("02");
        }
        QTest::newRow("even seconds kept")
            << utcForWallClock(QStringLiteral("2019-02-27 16:03:10")) << "2019-02-27 16:03:10";
        // The second 1 is rounded down to 0 and still lies inside the range, so this is the
        // earliest stamp that can come back as a real date.
        QTest::newRow("first time in range")
            << utcForWallClock(QStringLiteral("1980-01-01 00:00:01")) << "1980-01-01 00:00:00";
        QTest::newRow("last time in range")
            << utcForWallClock(QStringLiteral("2107-12-31 23:59:59")) << "2107-12-31 23:59:58";
        // One second outside the range at either end gives 1899-12-30 00:00:00, the same value as
        // for a file that does not exist.
        QTest::newRow("before 1980") << utcForWallClock(QStringLiteral("1979-12-31 23:59:59")) << "1899-12-30 00:00:00";
        QTest::newRow("after 2107") << utcForWallClock(QStringLiteral("2108-01-01 00:00:00")) << "1899-12-30 00:00:00";
    }
    void fileDateTime()
    {
        QFETCH(QDateTime, modifiedUtc);
        QFETCH(QString, expected);
        const QString path = folderFile(QStringLiteral("file"));
        QVERIFY(writeFile(path, "x"));
        QVERIFY(setModified(path, modifiedUtc));
        // Compared as text because the digits of the wall clock are what the check uses, whatever
        // time specification the returned value carries.
        QCOMPARE(GetFileDateTime(path).toString(stampFormat), expected);
    }

    void fileDateTimeOfNoFileIsZero()
    {
        QCOMPARE(GetFileDateTime(folderFile(QStringLiteral("missing"))).toString(stampFormat), "1899-12-30 00:00:00");
        // A folder exists and has a modification time, yet it counts as no file.
        QCOMPARE(GetFileDateTime(m_folder->path()).toString(stampFormat), "1899-12-30 00:00:00");
    }

    void versionFile_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("programTime"); // empty: no program file
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QByteArray>("log");
        // The name matches in capitals too, ".000" is cut off the stamp, and the number behind it
        // is ignored. The installed second 11 is logged as 10.
        QTest::newRow("worked example") << QByteArray("[pawDesk]\r\nPAWDESK.EXE 2019-03-01 08:15:42.000 1234567\r\n")
                                        << "2019-02-27 16:03:11"
                                        << "A" << logText("2019-02-27 16:03:10", "2019-03-01 08:15:42");
        QTest::newRow("equal stamps") << QByteArray("x\r\npawdesk.exe 2019-03-01 08:15:42.000\r\n")
                                      << "2019-03-01 08:15:42"
                                      << "N" << logText("2019-03-01 08:15:42", "2019-03-01 08:15:42");
        // The server has to be strictly later. An installed build from two seconds after the
        // server's gives "N", as equality does in the row before.
        QTest::newRow("server older") << QByteArray("x\r\npawdesk.exe 2019-03-01 08:15:42.000\r\n")
                                      << "2019-03-01 08:15:44"
                                      << "N" << logText("2019-03-01 08:15:44", "2019-03-01 08:15:42");
        // Rounding applies to the installed file, while the server's text is compared as written.
        // A file of 08:15:43 reads as 08:15:42, so an odd second on the server counts as later
        // even for the very same build.
        QTest::newRow("odd server seconds for the installed build")
            << QByteArray("x\r\npawdesk.exe 2019-03-01 08:15:43.000\r\n") << "2019-03-01 08:15:43"
            << "A" << logText("2019-03-01 08:15:42", "2019-03-01 08:15:43");
        // A tab may follow the name, blanks after the stamp are trimmed, and a further line does
        // no harm. The logged stamp shows that exactly the trimmed text was compared.
        QTest::newRow("no .000, blanks trimmed, LF")
            << QByteArray("x\npawdesk.exe\t2019-03-01 08:15:42  \t\nmore\n") << "2019-03-01 08:15:42"
            << "N" << logText("2019-03-01 08:15:42", "2019-03-01 08:15:42");
        // A lone CR ends a line as well, and the program's name need not start its line.
        QTest::newRow("text in front, CR")
            << QByteArray("x\rbuild pawdesk.exe 2019-03-01 08:15:42.000 z\r") << "2019-02-27 16:03:11"
            << "A" << logText("2019-02-27 16:03:10", "2019-03-01 08:15:42");
        // Without the program's name the stamp is not taken for a stamp. The server's side stays
        // empty, an empty text sorts before the installed stamp, and the answer is "N".
        QTest::newRow("only a stamp") << QByteArray("x\r\n2019-03-01 08:15:42.000\r\n") << "2019-02-27 16:03:11"
                                      << "N" << logText("2019-02-27 16:03:10", "");
        QTest::newRow("only a stamp, no .000") << QByteArray("x\r\n2019-03-01 08:15:42") << "2019-02-27 16:03:11"
                                               << "N" << logText("2019-02-27 16:03:10", "");
        // The comparison goes by characters, not by dates. Both texts begin with "2019-", then '3'
        // is greater than '1', so a build of March beats one of December.
        QTest::newRow("other layout compares by characters")
            << QByteArray("x\npawdesk.exe 2019-3-1 8:15:42\n") << "2019-12-31 23:59:58"
            << "A" << logText("2019-12-31 23:59:58", "2019-3-1 8:15:42");
        // An empty programTime leaves the program out. Its stamp is then 1899-12-30 00:00:00, so
        // even a build from 1900 is newer.
        QTest::newRow("program file missing") << QByteArray("x\npawdesk.exe 1900-01-01 00:00:00.000\n") << ""
                                              << "A" << logText("1899-12-30 00:00:00", "1900-01-01 00:00:00");
        // Text behind the zero is dropped, so the stamp ends at the seconds without ".000" having
        // to be cut off. bytes() is needed to get the zero into the row at all.
        QTest::newRow("zero ends the text")
            << bytes("x\npawdesk.exe 2019-03-01 08:15:42\0.000 9\n") << "2019-02-27 16:03:11"
            << "A" << logText("2019-02-27 16:03:10", "2019-03-01 08:15:42");
        QTest::newRow("8-bit text in line 1")
            << QByteArray("Verze \xc4\x8d. 5\r\npawdesk.exe 2019-03-01 08:15:42.000\r\n") << "2019-02-27 16:03:11"
            << "A" << logText("2019-02-27 16:03:10", "2019-03-01 08:15:42");
        // Bytes the locale's character set cannot decode, with no mark: line 1 in cp1250, a Latin-1
        // error page. They become U+FFFD and the check goes on.
        QTest::newRow("cp1250 line 1, no mark") << QByteArray("Verze \xe8. 5 \x9e\xe1"
                                                              "dn\xe1\r\npawdesk.exe 2019-03-01 08:15:42.000\r\n")
                                                << "2019-02-27 16:03:11"
                                                << "A" << logText("2019-02-27 16:03:10", "2019-03-01 08:15:42");
        // The replacement character stays in the stamp and reaches the log. It does not disturb
        // the answer here, because the texts already differ in the month, "03" against "02".
        QTest::newRow("undecodable byte in the stamp, no mark")
            << QByteArray("x\r\npawdesk.exe 2019-03-01 08:15:42\xff.000\r\n") << "2019-02-27 16:03:11"
            << "A" << logText("2019-02-27 16:03:10", QStringLiteral("2019-03-01 08:15:42\uFFFD"));
        const QByteArray text = "Verze \xc4\x8d. 5\r\npawdesk.exe 2019-03-01 08:15:42.000\r\n";
        // The log follows the version file's encoding. In the rows below, a marked version file
        // gives a log that starts with the same mark and uses the same byte order.
        const QByteArray log = plainLog("2019-02-27 16:03:10", "2019-03-01 08:15:42");
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + text << "2019-02-27 16:03:11"
                                    << "A" << QByteArray("\xEF\xBB\xBF") + log;
        QTest::newRow("UTF-16 LE mark") << utf16(text, QStringConverter::Utf16LE, "\xFF\xFE") << "2019-02-27 16:03:11"
                                        << "A" << utf16(log, QStringConverter::Utf16LE, "\xFF\xFE");
        QTest::newRow("UTF-16 BE mark") << utf16(text, QStringConverter::Utf16BE, "\xFE\xFF") << "2019-02-27 16:03:11"
                                        << "A" << utf16(log, QStringConverter::Utf16BE, "\xFE\xFF");
    }
    void versionFile()
    {
        QFETCH(QByteArray, version);
        QFETCH(QString, programTime);
        QFETCH(QString, letter);
        QFETCH(QByteArray, log);
        m_server->putFile(versionPath, version);
        m_server->putFile(installerPath, m_goodInstaller);
        if (!programTime.isEmpty())
            installProgram(programTime);
        // A version file from an earlier check. The comparison with the served bytes below shows
        // that it was replaced as a whole and not appended to or reused.
        QVERIFY(writeFile(folderFile(QStringLiteral("setuppawd.ver")), "stale"));

        // The installer is on the server and would be accepted, but it is not requested in this
        // call. The letter comes from the stamps alone.
        QCOMPARE(check(false, publicKeyLine(QStringLiteral("one"))), letter);
        QCOMPARE(readFile(folderFile(QStringLiteral("verze.log"))), log);
        // The bytes are kept exactly as served, with mark, line ends and undecodable bytes
        // unchanged. Decoding happens when the file is read.
        QCOMPARE(readFile(folderFile(QStringLiteral("setuppawd.ver"))), version);
        QVERIFY(!QFile::exists(folderFile(QStringLiteral("setuppawd.exe")))); // not asked for
    }

    // Nothing is put on the server, so it answers 404 with a page of its own. The status does not
    // stop the check: the page is stored and searched, no program line is found, and the log gets
    // an empty server stamp.
    void errorPageIsReadAsVersionFile()
    {
        installProgram(installedTime);
        QCOMPARE(check(true), "N");
        QCOMPARE(readFile(folderFile(QStringLiteral("verze.log"))), logText("2019-02-27 16:03:10", ""));
    }

    void unreadableVersionFileRaises_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("message");
        // The stamp is looked for in the second line, so a text with fewer than two lines fails
        // with this message, even when its first line would have matched.
        const QString index = QStringLiteral("List index out of bounds (1)");
        QTest::newRow("empty") << QByteArray("") << index;
        QTest::newRow("one line") << QByteArray("pawdesk.exe 2019-03-01 08:15:42.000\r\n") << index;
        QTest::newRow("zero in line 1") << bytes("x\0\npawdesk.exe 2019-03-01 08:15:42.000\n") << index;
        // In little-endian UTF-16 the second byte of "[" is zero. Read without a mark, the text
        // ends after one character and has no second line.
        QTest::newRow("UTF-16 without mark") << utf16(newerVersion, QStringConverter::Utf16LE, "") << index;
        // The limit itself is 1048576 bytes, and this is the first size above it.
        QTest::newRow("over 1 MiB") << QByteArray(1024 * 1024 + 1, 'x')
                                    << QStringLiteral("Version file \"%1\" is larger than 1 MiB");
        // A mark states the encoding, so a byte that breaks it is an error. Without a mark the
        // same byte becomes U+FFFD and the reading goes on.
        QTest::newRow("not UTF-8 behind a UTF-8 mark")
            << QByteArray("\xEF\xBB\xBFx\xff\r\npawdesk.exe 2019\r\n")
            << QStringLiteral("Version file \"%1\" is not valid text in UTF-8");
    }
    void unreadableVersionFileRaises()
    {
        QFETCH(QByteArray, version);
        QFETCH(QString, message);
        m_server->putFile(versionPath, version);
        m_server->putFile(installerPath, m_goodInstaller);
        installProgram(installedTime);
        QVERIFY(writeFile(folderFile(QStringLiteral("verze.log")), "old log"));
        const auto raised = raisedMessage<update::Error>([&] { check(true); });
        QVERIFY2(raised, "no exception");
        const QString path = folderFile(QStringLiteral("setuppawd.ver"));
        // The row could not name the path, because the folder is made after the rows. The index
        // message has no placeholder and is compared as it stands.
        QCOMPARE(*raised, message.contains(QLatin1String("%1")) ? message.arg(path) : message);
        // The error comes before the log is written, so the earlier log survives. The fetched
        // version file also stays, unlike after a fetch that broke off.
        QCOMPARE(readFile(folderFile(QStringLiteral("verze.log"))), QByteArray("old log"));
        QCOMPARE(readFile(folderFile(QStringLiteral("setuppawd.ver"))), version);
        QVERIFY(!QFile::exists(folderFile(QStringLiteral("setuppawd.exe"))));
    }

    void noVersionFile_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QJsonObject>("routes");
        QTest::addColumn<QString>("letter");
        // The letters separate two situations: "N" when no connection came about, "E" when a
        // server was reached but did not deliver the file.
        QTest::newRow("server unreachable") << QStringLiteral("127.0.0.1:%1").arg(closedPort()) << QJsonObject() << "N";
        QTest::newRow("empty host") << "" << QJsonObject() << "N";
        // The domain .invalid is reserved and does not resolve, so the row does not depend on the
        // network the tests run in.
        QTest::newRow("unresolvable host") << "pawdesk-update.invalid" << QJsonObject() << "N";
        // The server was reached: a redirect that is not followed is a failed connection.
        QTest::newRow("URL redirected away")
            << "" << QJsonObject{{"/soubory/setuppawd.ver", QJsonObject{{"redirect", "ftp://x/"}}}} << "E";
        // The 19 bytes that do arrive already form a second line with a stamp of 2030. Were they
        // read, the answer would be "A".
        QTest::newRow("fetch broken off")
            << ""
            << QJsonObject{{"/soubory/setuppawd.ver",
                            QJsonObject{{"body", "x\r\npawdesk.exe 2030"}, {"announce", 500}}}}
            << "E";
    }
    void noVersionFile()
    {
        QFETCH(QString, host);
        QFETCH(QJsonObject, routes);
        QFETCH(QString, letter);
        m_server->setRoutes(routes);
        m_server->putFile(versionPath, newerVersion);
        // This copy would give "A" if it were read after a failed fetch, since no program is
        // installed and its stamp is therefore later than the zero one.
        QVERIFY(writeFile(folderFile(QStringLiteral("setuppawd.ver")), newerVersion));
        QVERIFY(writeFile(folderFile(QStringLiteral("verze.log")), "old log"));
        // Rows with a route have to reach the test server, so they use its address whatever the
        // host column says. In the others the host is what is being tested, the empty one
        // included.
        const UpdateCheck updateCheck({routes.isEmpty() ? host : m_server->hostPort(), QString()}, m_folder->path());
        QCOMPARE(updateCheck.zjistinv(QStringLiteral("setuppawd"), QStringLiteral("pawdesk.exe"), true), letter);
        // The copy from the earlier check is gone, so it cannot pass for an answer.
        QVERIFY(!QFile::exists(folderFile(QStringLiteral("setuppawd.ver"))));
        QCOMPARE(readFile(folderFile(QStringLiteral("verze.log"))), QByteArray("old log"));
    }

    // A folder the check cannot keep its files in is named as such, before anything is fetched or
    // removed; it is no "no new version" for a question never asked.
    void programFolderNotWritable_data()
    {
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only") << ""
                                   << "Permission denied";
        QTest::newRow("missing") << "gone"
                                 << "No such file or directory";
    }
    void programFolderNotWritable()
    {
        QFETCH(QString, subfolder);
        QFETCH(QString, reason);
        m_server->putFile(versionPath, newerVersion);
        m_server->putFile(installerPath, m_goodInstaller);
        installProgram(installedTime);
        QVERIFY(writeFile(folderFile(QStringLiteral("setuppawd.ver")), "stale"));
        QVERIFY(writeFile(folderFile(QStringLiteral("verze.log")), "old log"));
        // For the read-only row the subfolder is empty and this path ends in a slash. The expected
        // message therefore takes the path from programFolder() and not from here.
        const QString folder = m_folder->path() + QLatin1Char('/') + subfolder;
        // Taken before the check so that the comparison at the end catches a file added as well as
        // one removed, such as a probe file left behind.
        const QStringList before = QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden);

        // Optional because the missing folder needs no protection, and so that the protection can
        // be lifted before the test ends.
        std::optional<WriteProtectedFolder> protection;
        if (subfolder.isEmpty()) {
            protection.emplace(folder);
            // If the protection does not bind this process, the check could write after all.
            // Stopping here names the real cause, where the missing exception further down would
            // point at the check.
            QVERIFY2(protection->holds(), "the folder is still writable");
        }
        const UpdateCheck updateCheck({m_server->hostPort(), publicKeyLine(QStringLiteral("one"))}, folder);
        const auto raised = raisedMessage<update::FileSystemError>(
            [&] { updateCheck.zjistinv(QStringLiteral("setuppawd"), QStringLiteral("pawdesk.exe"), true); });
        QVERIFY2(raised, "no exception");
        QCOMPARE(*raised, QStringLiteral("The update check cannot write to the program folder \"%1\": %2")
                              .arg(updateCheck.programFolder(), reason));
        // Lifted before the comparisons, so that the folder can be listed and later deleted like
        // the others.
        protection.reset();

        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), before);
        QCOMPARE(readFile(folderFile(QStringLiteral("setuppawd.ver"))), QByteArray("stale"));
        QCOMPARE(readFile(folderFile(QStringLiteral("verze.log"))), QByteArray("old log"));
    }

    void installer_data()
    {
        QTest::addColumn<QByteArray>("installer"); // null: not on the server
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<Verdict>("verdict"); // why the verifier refuses it
        const QString one = publicKeyLine(QStringLiteral("one"));
        const QString later = QStringLiteral("2030-01-01 00:00:00");
        QTest::newRow("good") << m_goodInstaller << one << "A" << Verdict::Accepted;
        QTest::newRow("key line with blanks around")
            << m_goodInstaller << QStringLiteral(" %1\n").arg(one) << "A" << Verdict::Accepted;
        // 16:03:12 is the next stamp that can follow 16:03:10 when seconds are even, so this is
        // the smallest step that counts as newer.
        QTest::newRow("signed the build after the installed one")
            << signedInstaller(QStringLiteral("one"), QStringLiteral("2019-02-27 16:03:12")) << one << "A"
            << Verdict::Accepted;

        QByteArray flipped = m_goodInstaller;
        // Byte 20 lies within the script, so the signature and its length stay intact and only the
        // signed content differs.
        flipped[20] = char(flipped[20] ^ 0x01);
        QTest::newRow("one payload byte flipped") << flipped << one << "E" << Verdict::BadSignature;
        // The signature text starts right behind the payload with a comment line. The byte after
        // its first line break begins the base64 line that holds the signature itself.
        const qsizetype signatureLine = m_goodInstaller.indexOf('\n', m_payload.size()) + 1;
        QByteArray badSignature = m_goodInstaller;
        // The decoded line starts with two bytes for the algorithm and eight for the key id, which
        // take up the first 14 characters. Character 30 lies beyond them, so the signature is
        // damaged and the key is still recognised. The new letter is valid base64, which keeps the
        // layout well formed.
        badSignature[signatureLine + 30] = badSignature[signatureLine + 30] == 'A' ? 'B' : 'A';
        QTest::newRow("signature changed") << badSignature << one << "E" << Verdict::BadSignature;
        QByteArray laterComment = m_goodInstaller;
        // The replacement has the same length, so the length field still fits. The comment is
        // covered by a signature of its own, which gives a verdict different from that of a
        // changed payload.
        laterComment.replace("build=2030-01-01", "build=2031-01-01");
        QTest::newRow("trusted comment changed") << laterComment << one << "E" << Verdict::BadTrustedComment;
        QTest::newRow("signed by another key")
            << signedInstaller(QStringLiteral("two"), later) << one << "E" << Verdict::OtherKey;
        // The key id is not covered by the signature; minisign refuses a signature whose key id differs.
        QByteArray otherKeyId = m_goodInstaller;
        const qsizetype signatureEnd = otherKeyId.indexOf('\n', signatureLine);
        QByteArray raw = QByteArray::fromBase64(otherKeyId.mid(signatureLine, signatureEnd - signatureLine));
        // Index 2 is the first byte of the key id, behind the two of the algorithm. The size does
        // not change, so the encoded line replaces the old one exactly and the trailer stays
        // readable.
        raw[2] = char(raw[2] ^ 0x01);
        otherKeyId.replace(signatureLine, signatureEnd - signatureLine, raw.toBase64());
        QTest::newRow("key id changed") << otherKeyId << one << "E" << Verdict::OtherKey;
        // Without a usable key nothing can be verified, and the answer is a refusal rather than an
        // unchecked "A".
        QTest::newRow("no key set") << m_goodInstaller << QString() << "E" << Verdict::NoPublicKey;
        QTest::newRow("key setting not a key")
            << m_goodInstaller << QStringLiteral("RWRnot-a-key") << "E" << Verdict::NoPublicKey;
        QTest::newRow("another key as setting")
            << m_goodInstaller << publicKeyLine(QStringLiteral("two")) << "E" << Verdict::OtherKey;
        // The signature is genuine here. The build in the trusted comment is compared with the
        // installed program, so an old installer is refused although the version file promises a
        // newer build.
        QTest::newRow("older signed build")
            << signedInstaller(QStringLiteral("one"), QStringLiteral("2019-01-01 00:00:00")) << one << "E"
            << Verdict::NotNewer;
        // An equal build is refused too, as with the stamps in the version file: the signed one
        // has to be strictly later.
        QTest::newRow("same build as installed")
            << signedInstaller(QStringLiteral("one"), QStringLiteral("2019-02-27 16:03:10")) << one << "E"
            << Verdict::NotNewer;
        // A genuine signature by the right key is not enough. The trusted comment also has to name
        // the product that was asked for.
        QTest::newRow("another product") << minisignInstaller({},
                                                              QStringLiteral("setupother build=2030-01-01 00:00:00"))
                                         << one << "E" << Verdict::OtherProduct;
        QTest::newRow("made by hand like sign-installer")
            << minisignInstaller({}, QStringLiteral("setuppawd build=2030-01-01 00:00:00")) << one << "A"
            << Verdict::Accepted;
        // The -l option makes minisign sign in its older format. That is treated as malformed even
        // though the key, the product and the build are right.
        QTest::newRow("legacy signature")
            << minisignInstaller({QStringLiteral("-l")}, QStringLiteral("setuppawd build=2030-01-01 00:00:00")) << one
            << "E" << Verdict::MalformedSignature;
        QTest::newRow("no trailer") << m_payload << one << "E" << Verdict::NoSignature;
        // Mark and length agree with the file, so the 300 bytes are found and then fail as
        // signature text. This tells a broken signature from a missing one.
        QTest::newRow("garbage trailer") << m_payload + QByteArray(300, '\x7f') + littleEndian32(300) + "PAWDSIG1"
                                         << one << "E" << Verdict::MalformedSignature;
        // The length points far before the beginning of the file. It has to be compared with the
        // file's size before a start position is worked out from it.
        QTest::newRow("length past the start")
            << m_payload + littleEndian32(0xffffffffu) + "PAWDSIG1" << one << "E" << Verdict::MalformedSignature;
        // Eight bytes of mark leave no room for the length in front of it, which counts as
        // carrying no signature.
        QTest::newRow("trailer only") << QByteArray("PAWDSIG1") << one << "E" << Verdict::NoSignature;
        QTest::newRow("empty installer") << QByteArray("") << one << "E" << Verdict::NoSignature;
        // A null array, unlike the empty one in the row before, keeps the file off the server.
        // What is stored then is the server's error page, and that has no signature.
        QTest::newRow("not on the server") << QByteArray() << one << "E" << Verdict::NoSignature;
    }
    void installer()
    {
        QFETCH(QByteArray, installer);
        QFETCH(QString, key);
        QFETCH(QString, letter);
        QFETCH(Verdict, verdict);
        m_server->putFile(versionPath, newerVersion);
        if (!installer.isNull())
            m_server->putFile(installerPath, installer);
        installProgram(installedTime);

        QCOMPARE(check(true, key), letter);
        const QString path = folderFile(QStringLiteral("setuppawd.exe"));
        // A refused installer stays in the program folder as it was served. The letter is what
        // keeps it from being used, not its removal.
        QVERIFY(QFile::exists(path));
        if (!installer.isNull())
            QCOMPARE(readFile(path), installer);
        // Checking runs nothing and makes nothing executable.
        QVERIFY((QFile::permissions(path) & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)) == 0);
        QVERIFY(!QFile::exists(m_markers.filePath(QStringLiteral("started"))));
        // The letter "E" has many causes, so the stored file is examined a second time to show
        // that it was refused for the reason the row is about.
        QCOMPARE(InstallerVerifier(key).examine(path, QStringLiteral("setuppawd"), installedStamp), verdict);
    }

    void installerNotFetched_data()
    {
        QTest::addColumn<QJsonObject>("route");
        QTest::newRow("URL cannot be opened") << QJsonObject{{"redirect", "ftp://127.0.0.1/setuppawd.exe"}};
        // Ten bytes arrive of 100000 announced. The start looks like a script, so the missing rest
        // has to be noticed by the length.
        QTest::newRow("fetch broken off") << QJsonObject{{"body", "#!/bin/sh\n"}, {"announce", 100000}};
    }
    void installerNotFetched()
    {
        QFETCH(QJsonObject, route);
        m_server->putFile(versionPath, newerVersion);
        m_server->setRoutes({{"/soubory/setuppawd.exe", route}});
        installProgram(installedTime);
        // A genuine installer left by an earlier check is not taken for the one just asked for.
        QVERIFY(writeFile(folderFile(QStringLiteral("setuppawd.exe")), m_goodInstaller));
        QCOMPARE(check(true, publicKeyLine(QStringLiteral("one"))), "E");
        QCOMPARE(readFile(folderFile(QStringLiteral("setuppawd.exe"))), m_goodInstaller);
    }

    // What starts is a private copy, verified as it is: the file in the program's folder, replaced after
    // the check (while "Nyní bude aktualizován…" is shown), never runs. Each update makes its folder anew,
    // which only this user may change, and the installer does not inherit the database password.
    void verifiedInstallerIsStarted()
    {
        m_server->putFile(versionPath, newerVersion);
        m_server->putFile(installerPath, m_goodInstaller);
        installProgram(installedTime);
        // One object serves two checks in a row, which shows that a second check does not reuse
        // the first one's private copy.
        const UpdateCheck updateCheck(UpdateSettings{m_server->hostPort(), publicKeyLine(QStringLiteral("one"))},
                                      m_folder->path());
        const UpdateOutcome outcome =
            updateCheck.check(QStringLiteral("setuppawd"), QStringLiteral("pawdesk.exe"), true);
        QCOMPARE(outcome.letter(), "A");
        const QString path = outcome.installer();
        const QFileInfo folder(QFileInfo(path).absolutePath());
        QVERIFY2(!path.startsWith(m_folder->path()), qPrintable(path));
        // Qt can report the current user's rights next to the owner's. They are masked out, and
        // what remains has to be full access for the owner and nothing for group and others.
        QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readFile(path), m_goodInstaller);
        const UpdateOutcome again = updateCheck.check(QStringLiteral("setuppawd"), QStringLiteral("pawdesk.exe"), true);
        QVERIFY(QFileInfo(again.installer()).absolutePath() != folder.absoluteFilePath());
        // The copies belong to the caller. This one is not going to be started, so it is removed
        // here, and the first one at the end of the test.
        update::removePrivateCopy(again.installer());

        const QString swapped = m_markers.filePath(QStringLiteral("swapped"));
        // Stands in for a file replaced after the check. It is made executable below, so if it
        // were the one started it would run and leave its marker.
        QVERIFY(writeFile(folderFile(QStringLiteral("setuppawd.exe")),
                          "#!/bin/sh\ntouch '" + QFile::encodeName(swapped) + "'\n"));
        QVERIFY(QFile::setPermissions(folderFile(QStringLiteral("setuppawd.exe")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // A child process takes over the environment as it is at the start, so the variables are
        // set just before it. They are unset before the result is tested, because a failing
        // QVERIFY would return and leave them set for later tests.
        qputenv("PAWDESK_PASSWORD", "Tajne-heslo");
        qputenv("MYSQL_PWD", "Tajne-heslo");
        const QString marker = m_markers.filePath(QStringLiteral("started"));
        const bool started = startInstaller(path);
        qunsetenv("PAWDESK_PASSWORD");
        qunsetenv("MYSQL_PWD");
        QVERIFY(started);
        // The installer runs on its own after startInstaller returns, so its record has to be
        // waited for. The long limit matters only when something is wrong; the wait ends as soon
        // as the marker exists.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 60000);
        const QStringList record = QString::fromUtf8(readFile(marker)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Program = its full path, no arguments, this process's folder, no password in its environment.
        QCOMPARE(record, (QStringList{path, QStringLiteral("0"), QDir::currentPath(), QStringLiteral("none none")}));
        // Execution rights are given to the private copy alone. The file in the program folder had
        // none after its check, as the installer test shows.
        QVERIFY(QFile::permissions(path) & QFile::ExeOwner);
        QVERIFY(!QFile::exists(swapped));
        update::removePrivateCopy(path);
    }

    // What a faulty or hostile update server may do. Nothing hangs beyond a fetch's deadline or
    // low-speed limit, nothing gives "A", and no partial file stays behind.
    void serverFaultsNeverGiveA_data()
    {
        QTest::addColumn<QString>("path"); // the route's path; the other file is served as it should be
        QTest::addColumn<QJsonObject>("route");
        QTest::addColumn<QString>("outcome"); // a letter, or the message of the error that passes out
        // Routes are JSON and carry text. Latin-1 turns each byte into the character of the same
        // value, so no byte is lost or merged on the way into the route.
        const QString newer = QString::fromLatin1(newerVersion);
        const QString ver = QStringLiteral("/soubory/setuppawd.ver");
        const QString exe = QStringLiteral("/soubory/setuppawd.exe");
        // The size limit ends this one, not a deadline. It is an error that passes out of the
        // check, so the row expects its message where the others expect a letter.
        QTest::newRow("version file without end") << ver << QJsonObject{{"body", newer}, {"endless", true}}
                                                  << QStringLiteral("Version file \"%1\" is larger than 1 MiB");
        QTest::newRow("version file: redirect loop") << ver << QJsonObject{{"redirect", ver}} << "E";
        // If this were followed, the content of a local file would be stored and read as the
        // server's version file.
        QTest::newRow("version file: redirect to file://")
            << ver << QJsonObject{{"redirect", "file:///etc/hostname"}} << "E";
        QTest::newRow("installer: redirect to file://")
            << exe << QJsonObject{{"redirect", "file:///etc/hostname"}} << "E";
        // The same fault has two letters: "N" for the version file, as when no server answers, and
        // "E" for the installer further down.
        QTest::newRow("version file: huge header")
            << ver << QJsonObject{{"body", newer}, {"header", 1024 * 1024}} << "N";
        QTest::newRow("installer: redirect loop") << exe << QJsonObject{{"redirect", exe}} << "E";
        QTest::newRow("installer: huge header")
            << exe << QJsonObject{{"body", QString::fromLatin1(m_goodInstaller)}, {"header", 1024 * 1024}} << "E";
        QTest::newRow("installer: 404") << exe << QJsonObject{{"status", 404}, {"body", "<h1>Not Found</h1>"}} << "E";
        QTest::newRow("installer: server says nothing") << exe << QJsonObject{{"silent", true}} << "E";
        QTest::newRow("version file: server says nothing") << ver << QJsonObject{{"silent", true}} << "E";
        // Two bytes a second would take minutes for the whole installer, so the two-second limits
        // have to end the fetch.
        QTest::newRow("installer: a byte every half second")
            << exe << QJsonObject{{"body", QString::fromLatin1(m_goodInstaller)}, {"drip", 0.5}} << "E";
        // Headers that trickle in end at the deadline like a trickling body, with nothing kept.
        QTest::newRow("version file: headers a byte every half second")
            << ver << QJsonObject{{"body", newer}, {"drip_headers", 0.5}} << "E";
        QTest::newRow("installer: headers a byte every half second")
            << exe << QJsonObject{{"body", QString::fromLatin1(m_goodInstaller)}, {"drip_headers", 0.5}} << "E";
        QTest::newRow("installer: chunked, cut short")
            << exe << QJsonObject{{"body", QString::fromLatin1(m_goodInstaller)}, {"chunked_cut", true}} << "E";
        // Refused on its announced length alone: nothing of it is read.
        QTest::newRow("installer: announced past 512 MiB")
            << exe << QJsonObject{{"large", 512 * 1024 * 1024 + 1}} << "E";
    }
    void serverFaultsNeverGiveA()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, route);
        QFETCH(QString, outcome);
        m_server->putFile(versionPath, newerVersion);
        m_server->putFile(installerPath, m_goodInstaller);
        m_server->setRoutes({{path, route}});
        installProgram(installedTime);
        QString got;
        // The outcome is either a letter or an exception's message. Both are brought into one
        // string so that a single comparison covers the two kinds of row.
        try {
            got = check(true, shortLimits());
        } catch (const std::runtime_error& e) {
            got = QString::fromUtf8(e.what());
        }
        // A single character is a letter and is compared as it is. A longer text is a message
        // whose placeholder takes the path, known only now that init has made the folder.
        QCOMPARE(got, outcome.size() == 1 ? outcome : outcome.arg(folderFile(QStringLiteral("setuppawd.ver"))));
        // An endless answer is cut, not taken whole.
        QVERIFY(QFileInfo(folderFile(QStringLiteral("setuppawd.ver"))).size() <= VersionFile::MaxSize + 1);
        QVERIFY(!QFile::exists(m_markers.filePath(QStringLiteral("started"))));
        QCOMPARE(partFiles(), QStringList());
    }

    // A version file that stalls or breaks off is an error, and what arrived of it is never read: the
    // copy from the earlier check is gone, the log stays, no installer is fetched.
    void versionFileCutIsNeverRead_data()
    {
        QTest::addColumn<QJsonObject>("route");
        QTest::addColumn<long>("lowSpeedLimit"); // 1: only the deadline can end a drip; more: only this
        // A complete answer with a stamp in 2030. If any cut version of it were accepted once the
        // stamp had arrived, the letter would be "A".
        const QString oneLine = QStringLiteral("[pawDesk]\r\npawdesk.exe 2030-01-01 00:00:00.000\r\n");
        // The body has 48 bytes and would take 24 seconds. Two bytes a second stay above a limit
        // of 1, so the deadline of two seconds is what ends it.
        QTest::newRow("a byte every half second") << QJsonObject{{"body", oneLine}, {"drip", 0.5}} << 1L;
        QTest::newRow("a byte every half second, no length")
            << QJsonObject{{"body", oneLine}, {"drip", 0.5}, {"length", false}} << 1L;
        // Two bytes a second are far below 1000, so the low-speed limit ends this fetch after its
        // two seconds.
        QTest::newRow("below the low-speed limit") << QJsonObject{{"body", oneLine}, {"drip", 0.5}} << 1000L;
        QTest::newRow("chunked, cut short") << QJsonObject{{"body", oneLine}, {"chunked_cut", true}} << 1L;
        QTest::newRow("shorter than announced") << QJsonObject{{"body", oneLine}, {"announce", 500}} << 1L;
    }
    void versionFileCutIsNeverRead()
    {
        QFETCH(QJsonObject, route);
        QFETCH(long, lowSpeedLimit);
        m_server->setRoutes({{"/soubory/setuppawd.ver", route}});
        m_server->putFile(installerPath, m_goodInstaller);
        installProgram(installedTime);
        QVERIFY(writeFile(folderFile(QStringLiteral("setuppawd.ver")), newerVersion));
        QVERIFY(writeFile(folderFile(QStringLiteral("verze.log")), "old log"));
        UpdateSettings settings = shortLimits();
        settings.lowSpeedLimit = lowSpeedLimit;
        // The deadline is moved out of the way for that row. The 24 seconds of the body would fit
        // into 60, so without the low-speed limit the file would arrive whole and the test would
        // fail.
        if (lowSpeedLimit > 1)
            settings.versionTimeout = std::chrono::seconds(60);

        QCOMPARE(check(true, settings), "E");
        QVERIFY(!QFile::exists(folderFile(QStringLiteral("setuppawd.ver"))));
        QCOMPARE(readFile(folderFile(QStringLiteral("verze.log"))), QByteArray("old log"));
        QVERIFY(!QFile::exists(folderFile(QStringLiteral("setuppawd.exe"))));
        QCOMPARE(partFiles(), QStringList());
    }

    // Each fetch has its own deadline: VersionTimeout for the version file, InstallerTimeout for the
    // installer. One file arrives slowly (in about four seconds, always above the low-speed limit):
    // the deadline of its own fetch (two seconds) ends it, while the other deadline would let it arrive.
    void eachFetchHasItsOwnDeadline_data()
    {
        QTest::addColumn<bool>("installerStalls"); // else the version file does
        QTest::newRow("the version file arrives slowly") << false;
        QTest::newRow("the installer arrives slowly") << true;
    }
    void eachFetchHasItsOwnDeadline()
    {
        QFETCH(bool, installerStalls);
        const QByteArray slow = installerStalls ? m_goodInstaller : newerVersion;
        // The pause after each byte is four seconds divided by the size, so the duration is about
        // the same for both files. For the 48 bytes of the version file that is about 0.08
        // seconds, or 12 bytes a second.
        const QJsonObject route{{"body", QString::fromLatin1(slow)}, {"drip", 4.0 / double(slow.size())}};
        m_server->putFile(versionPath, newerVersion);
        m_server->putFile(installerPath, m_goodInstaller);
        m_server->setRoutes({{installerStalls ? "/soubory/setuppawd.exe" : "/soubory/setuppawd.ver", route}});
        installProgram(installedTime);
        UpdateSettings settings = shortLimits();
        settings.lowSpeedLimit = 1;
        // Together with the limit of one byte a second this leaves the deadlines as the only thing
        // that can end the slow transfer.
        settings.lowSpeedTime = std::chrono::seconds(60);
        // The file that arrives slowly gets two seconds and the other 60. If the two settings were
        // swapped or shared, the slow file could arrive in its four seconds and the letter would
        // be "A".
        settings.versionTimeout = std::chrono::seconds(installerStalls ? 60 : 2);
        settings.installerTimeout = std::chrono::seconds(installerStalls ? 2 : 60);

        QCOMPARE(check(true, settings), "E");
        // The version file remains only if its own fetch was completed, which is so when the
        // installer is the slow one.
        QCOMPARE(QFile::exists(folderFile(QStringLiteral("setuppawd.ver"))), installerStalls);
        QVERIFY(!QFile::exists(folderFile(QStringLiteral("setuppawd.exe"))));
        QVERIFY(!QFile::exists(m_markers.filePath(QStringLiteral("started"))));
    }

    // A server that takes the request for the version file and sends nothing is a failed connection,
    // said as such, whichever limit ends the wait; the version file's progress function is called
    // meanwhile and can stop the wait at once.
    void silentVersionServer_data()
    {
        QTest::addColumn<int>("deadline");
        QTest::addColumn<int>("lowSpeedTime");
        // One limit is a second and the other a minute, so each row shows that its limit alone is
        // enough to end the wait.
        QTest::newRow("deadline") << 1 << 60;
        QTest::newRow("low-speed time") << 60 << 1;
    }
    void silentVersionServer()
    {
        QFETCH(int, deadline);
        QFETCH(int, lowSpeedTime);
        m_server->setRoutes({{"/soubory/setuppawd.ver", QJsonObject{{"silent", true}}}});
        installProgram(installedTime);
        QVERIFY(writeFile(folderFile(QStringLiteral("setuppawd.ver")), newerVersion));
        UpdateSettings settings = shortLimits();
        settings.versionTimeout = std::chrono::seconds(deadline);
        settings.lowSpeedTime = std::chrono::seconds(lowSpeedTime);
        UpdateCheck updateCheck(settings, m_folder->path());
        int calls = 0;
        // Returning true lets the fetch go on and false stops it. Nothing is received here, so the
        // function keeps agreeing and the limit has to end the wait.
        updateCheck.setVersionProgress([&calls](qint64 received, qint64) {
            ++calls;
            return received == 0;
        });
        const UpdateOutcome stalled =
            updateCheck.check(QStringLiteral("setuppawd"), QStringLiteral("pawdesk.exe"), true);
        QCOMPARE(stalled.kind(), Kind::VersionFileStalled);
        QCOMPARE(stalled.letter(), QStringLiteral("E"));
        // Only the beginning is compared. What follows the bracket depends on which limit ended
        // the wait and on the wording of the library.
        const QString expected = QStringLiteral("the server at http://%1/soubory/setuppawd.ver sent nothing for 1 s (")
                                     .arg(m_server->hostPort());
        QVERIFY2(stalled.reason().startsWith(expected), qPrintable(stalled.reason()));
        // More than one call shows that the function is called again during the wait, not just
        // once at its start. A window relies on that to stay responsive and to offer a cancel
        // button.
        QVERIFY(calls > 1);
        QVERIFY(!QFile::exists(folderFile(QStringLiteral("setuppawd.ver"))));
        QVERIFY(!QFile::exists(folderFile(QStringLiteral("verze.log"))));

        // The same object and the same silent server, now with a function that refuses at once.
        // The result is a kind and a letter of its own, so a cancelled check is not reported as a
        // failed connection.
        updateCheck.setVersionProgress([](qint64, qint64) { return false; });
        const UpdateOutcome cancelled =
            updateCheck.check(QStringLiteral("setuppawd"), QStringLiteral("pawdesk.exe"), true);
        QCOMPARE(cancelled.kind(), Kind::VersionFileCancelled);
        QCOMPARE(cancelled.letter(), QStringLiteral("Z"));
        QVERIFY(QDir(m_folder->path()).entryList({QStringLiteral("setuppawd*")}, QDir::Files | QDir::Hidden).isEmpty());
        QCOMPARE(partFiles(), QStringList());
    }

    // An installer past the ceiling is not downloaded: "E", the installer from an earlier check stays
    // as it was, and nothing of the refused one remains.
    void installerCeiling_data()
    {
        QTest::addColumn<qint64>("overCeiling"); // the installer's size minus the ceiling
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QString>("letter");
        // The ceiling is the installer's size minus this column. With 1 the file is a single byte
        // too large, and with 0 it just fits.
        QTest::newRow("one byte past, announced") << qint64(1) << true << "E";
        QTest::newRow("one byte past, no length") << qint64(1) << false << "E";
        // Size minus (size - 1) leaves a ceiling of one byte, so almost the whole file lies beyond
        // it.
        QTest::newRow("far past, no length") << qint64(m_goodInstaller.size() - 1) << false << "E";
        QTest::newRow("at the ceiling, announced") << qint64(0) << true << "A";
        QTest::newRow("at the ceiling, no length") << qint64(0) << false << "A";
    }
    void installerCeiling()
    {
        QFETCH(qint64, overCeiling);
        QFETCH(bool, announced);
        QFETCH(QString, letter);
        m_server->putFile(versionPath, newerVersion);
        m_server->putFile(installerPath, m_goodInstaller);
        // A file from putFile is announced with its length. The route sends the same bytes without
        // one, so the excess can be noticed only by counting what arrives.
        if (!announced)
            m_server->setRoutes(
                {{"/soubory/setuppawd.exe",
                  QJsonObject{{"body", QString::fromLatin1(m_goodInstaller)}, {"drip", 0}, {"length", false}}}});
        installProgram(installedTime);
        const QByteArray earlier = "an installer from an earlier check";
        QVERIFY(writeFile(folderFile(QStringLiteral("setuppawd.exe")), earlier));
        UpdateSettings settings = shortLimits();
        settings.maxInstallerSize = m_goodInstaller.size() - overCeiling;

        QCOMPARE(check(true, settings), letter);
        // Accepted means that the new installer has replaced the earlier one. Refused means that
        // the earlier one is untouched, although bytes of the other may already have been
        // received.
        QCOMPARE(readFile(folderFile(QStringLiteral("setuppawd.exe"))), letter == u"A" ? m_goodInstaller : earlier);
        QCOMPARE(partFiles(), QStringList());
        QVERIFY(!QFile::exists(m_markers.filePath(QStringLiteral("started"))));
    }

    // An installer cut off at any byte of its signature, length or mark: as a shorter file, and as a
    // transfer that breaks off.
    void installerCutInItsTrailer()
    {
        m_server->putFile(versionPath, newerVersion);
        installProgram(installedTime);
        const QString key = publicKeyLine(QStringLiteral("one"));
        // The first round has the bare payload with no trailer at all, the last one lacks just the
        // final character of the mark.
        for (qsizetype size = m_payload.size(); size < m_goodInstaller.size(); ++size) {
            const QByteArray cut = m_goodInstaller.first(size);
            // A route has precedence over a file of the same path, so the one left from the round
            // before has to go before the shortened file can be served.
            m_server->setRoutes({});
            m_server->putFile(installerPath, cut);
            QVERIFY2(check(true, key) == QLatin1String("E"), qPrintable(QStringLiteral("file of %1 bytes").arg(size)));
            // The transfer itself was complete, so the short file is stored and then refused for
            // its signature. In the second half of the round the transfer fails before that.
            QCOMPARE(readFile(folderFile(QStringLiteral("setuppawd.exe"))), cut);
            // The same bytes again, but announced with the full size, so now the transfer is what
            // has to be recognised as incomplete.
            m_server->setRoutes({{"/soubory/setuppawd.exe", QJsonObject{{"body", QString::fromLatin1(cut)},
                                                                        {"announce", m_goodInstaller.size()}}}});
            QVERIFY2(check(true, key) == QLatin1String("E"), qPrintable(QStringLiteral("broken off at %1").arg(size)));
        }
        QVERIFY(!QFile::exists(m_markers.filePath(QStringLiteral("started"))));
    }

    // Each way a check can end: its kind, the letter the window is given, and the reason in words.
    // In a reason, "%H" stands for the test server's host and port, "%F" for the program folder, and
    // "~" for libcurl's own words, which name the cause but vary with its version.
    void outcome_data()
    {
        QTest::addColumn<QString>("host");         // empty: the test server
        QTest::addColumn<QJsonObject>("routes");   // besides the files below
        QTest::addColumn<QByteArray>("version");   // null: not on the server
        QTest::addColumn<QByteArray>("installer"); // null: not on the server
        QTest::addColumn<bool>("iprogram");
        // The ceiling itself, in bytes, unlike the difference used in installerCeiling_data.
        QTest::addColumn<qint64>("maxInstallerSize"); // 0: the default
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("reason");
        const QJsonObject none;
        const QString ver = QStringLiteral("/soubory/setuppawd.ver");
        const QString exe = QStringLiteral("/soubory/setuppawd.exe");
        const QString newerBuild =
            QStringLiteral("the server's build 2019-03-01 08:15:42 is later than the installed 2019-02-27 16:03:10");
        const QString installerUrl = QStringLiteral("http://%H/soubory/setuppawd.exe");
        QByteArray forged = m_goodInstaller;
        // Changes one byte of the script and leaves the trailer as it was, so the file has a
        // readable signature that no longer fits.
        forged[20] = char(forged[20] ^ 0x01);
        // Worked out once, because the port appears both as the host of a row and inside its
        // expected reason.
        const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedPort());

        QTest::newRow("newer, installer verified")
            << "" << none << newerVersion << m_goodInstaller << true << qint64(0) << Kind::Newer << "A"
            << newerBuild + QStringLiteral(", and its installer passed the verification");
        // The installer is missing on the server, and this does not matter: with iprogram false
        // the later stamp alone decides, and the reason says nothing about a verification.
        QTest::newRow("newer, installer not asked for")
            << "" << none << newerVersion << QByteArray() << false << qint64(0) << Kind::Newer << "A" << newerBuild;
        QTest::newRow("not newer")
            << "" << none << QByteArray("x\r\npawdesk.exe 2019-01-01 00:00:00.000\r\n") << m_goodInstaller << true
            << qint64(0) << Kind::NotNewer << "N"
            << "no newer build: the server's build \"2019-01-01 00:00:00\" is not later than the installed "
               "2019-02-27 16:03:10";
        // The status is named in the reason, although the page was read like a version file. It is
        // what tells this case from a version file without a line for the program.
        QTest::newRow("error page read as the version file")
            << "" << none << QByteArray() << m_goodInstaller << true << qint64(0) << Kind::NotNewer << "N"
            << "no newer build: the server's build \"\" is not later than the installed 2019-02-27 16:03:10 (the "
               "server answered with HTTP status 404)";
        QTest::newRow("server unreachable")
            << closed << none << newerVersion << m_goodInstaller << true << qint64(0) << Kind::NoVersionFile << "N"
            << QStringLiteral("the version file could not be fetched from http://%1/soubory/setuppawd.ver: ~")
                   .arg(closed);
        // A user name and password written into the host are never repeated.
        QTest::newRow("password in the host")
            << QStringLiteral("vet:secret@") + closed << none << newerVersion << m_goodInstaller << true << qint64(0)
            << Kind::NoVersionFile << "N"
            << QStringLiteral("the version file could not be fetched from http://%1/soubory/setuppawd.ver: ~")
                   .arg(closed);
        QTest::newRow("version file broken off")
            << "" << QJsonObject{{ver, QJsonObject{{"body", "x\r\npawdesk.exe 2030"}, {"announce", 500}}}}
            << QByteArray() << m_goodInstaller << true << qint64(0) << Kind::VersionFileFailed << "E"
            << "the download of the version file failed: Download into \"%F/setuppawd.ver\" broke off: ~";
        QTest::newRow("installer URL cannot be opened")
            << "" << QJsonObject{{exe, QJsonObject{{"redirect", "ftp://127.0.0.1/setuppawd.exe"}}}} << newerVersion
            << QByteArray() << true << qint64(0) << Kind::InstallerUnreachable << "E"
            << QStringLiteral("the installer could not be fetched from %1: ~").arg(installerUrl);
        QTest::newRow("installer broken off")
            << "" << QJsonObject{{exe, QJsonObject{{"body", "#!/bin/sh\n"}, {"announce", 100000}}}} << newerVersion
            << QByteArray() << true << qint64(0) << Kind::InstallerFailed << "E"
            << "the download of the installer failed: Download into \"%F/setuppawd.exe\" broke off: ~";
        // The ceiling is one byte below the size, and the reason has to repeat exactly this
        // number.
        QTest::newRow("installer past the ceiling")
            << "" << none << newerVersion << m_goodInstaller << true << qint64(m_goodInstaller.size() - 1)
            << Kind::InstallerTooLarge << "E"
            << QStringLiteral("the installer at %1 is larger than MaxInstallerSize (%2 bytes) and was not downloaded")
                   .arg(installerUrl)
                   .arg(m_goodInstaller.size() - 1);
        // The error page is stored as the installer and refused for having no signature. As above,
        // the status in brackets gives the real cause.
        QTest::newRow("installer missing on the server")
            << "" << none << newerVersion << QByteArray() << true << qint64(0) << Kind::InstallerRefused << "E"
            << QStringLiteral("the installer from %1 carries no signature (the server answered with HTTP status 404)")
                   .arg(installerUrl);
        QTest::newRow("forged installer")
            << "" << none << newerVersion << forged << true << qint64(0) << Kind::InstallerRefused << "E"
            << QStringLiteral("the installer from %1 does not match its signature: it was changed or forged")
                   .arg(installerUrl);
        QTest::newRow("installer signed by another key")
            << "" << none << newerVersion
            << signedInstaller(QStringLiteral("two"), QStringLiteral("2030-01-01 00:00:00")) << true << qint64(0)
            << Kind::InstallerRefused << "E"
            << QStringLiteral("the installer from %1 is signed by another key than UpdatePublicKey").arg(installerUrl);
    }
    void outcome()
    {
        QFETCH(QString, host);
        QFETCH(QJsonObject, routes);
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, installer);
        QFETCH(bool, iprogram);
        QFETCH(qint64, maxInstallerSize);
        QFETCH(Kind, kind);
        QFETCH(QString, letter);
        QFETCH(QString, reason);
        m_server->setRoutes(routes);
        // Null keeps the file off the server; an empty array would put an empty file there.
        if (!version.isNull())
            m_server->putFile(versionPath, version);
        if (!installer.isNull())
            m_server->putFile(installerPath, installer);
        installProgram(installedTime);
        UpdateSettings settings{host.isEmpty() ? m_server->hostPort() : host, publicKeyLine(QStringLiteral("one"))};
        if (maxInstallerSize > 0)
            settings.maxInstallerSize = maxInstallerSize;

        const UpdateOutcome outcome = UpdateCheck(settings, m_folder->path())
                                          .check(QStringLiteral("setuppawd"), QStringLiteral("pawdesk.exe"), iprogram);
        QCOMPARE(outcome.kind(), kind);
        QCOMPARE(outcome.letter(), letter);
        // The placeholders are first turned into plain words that escaping leaves alone. Escaped
        // directly, "%H" and "~" would get backslashes and no longer be found. The rest of the
        // reason is escaped here, so its brackets and dots are matched literally.
        QString pattern = QRegularExpression::escape(QString(reason)
                                                         .replace(QStringLiteral("%H"), QStringLiteral("HOSTxPORT"))
                                                         .replace(QStringLiteral("%F"), QStringLiteral("FOLDERxPATH"))
                                                         .replace(QStringLiteral("~"), QStringLiteral("CURLxWORDS")));
        // The real host and folder are escaped on their own, since both can contain dots.
        // libcurl's words become ".+", which accepts any text but not a missing one.
        pattern.replace(QStringLiteral("HOSTxPORT"), QRegularExpression::escape(m_server->hostPort()))
            .replace(QStringLiteral("FOLDERxPATH"), QRegularExpression::escape(m_folder->path()))
            .replace(QStringLiteral("CURLxWORDS"), QStringLiteral(".+"));
        // Anchored at both ends, so extra text before or after the expected reason makes the match
        // fail.
        const QRegularExpression expected(QRegularExpression::anchoredPattern(pattern));
        QVERIFY2(expected.match(outcome.reason()).hasMatch(), qPrintable(outcome.reason()));
        QCOMPARE(outcome.line(), QStringLiteral("Update check (%1): %2").arg(letter, outcome.reason()));
        // The pattern for libcurl's words would also accept a password among them, so its absence
        // from the line is tested separately.
        QVERIFY(!outcome.line().contains(QLatin1String("secret")));
    }

    // The line for standard error is one line of printable text whatever the server sends: a stamp with
    // control characters (a terminal's escape sequences, a line break of another kind) or of any length.
    void outcomeLineIsOnePrintableLine_data()
    {
        QTest::addColumn<QByteArray>("stamp");
        QTest::addColumn<QString>("line");
        const QString newer = QStringLiteral("Update check (A): the server's build %1 is later than the installed "
                                             "2019-02-27 16:03:10");
        // The escape character becomes a question mark and the printable rest of the sequence
        // stays as harmless text.
        QTest::newRow("escape sequence") << QByteArray("2030-01-01\x1b[2J 00:00:00")
                                         << newer.arg(QStringLiteral("2030-01-01?[2J 00:00:00"));
        // The three-byte sequences are U+2028, a line separator, and U+202E, which reverses the
        // direction of text. Each gives one question mark, as do the control characters 07 and 7f,
        // so replacement goes by character and not by byte.
        QTest::newRow("separators and direction marks")
            << QByteArray("2030\xe2\x80\xa8-01\xe2\x80\xae-01\x07\x7f") << newer.arg(QStringLiteral("2030?-01?-01??"));
        // Shortened to 1000 characters, "..." included.
        const QString start = QStringLiteral("Update check (A): the server's build 2030-");
        // The text in front and the ones make up 997 characters, and the three dots bring the line
        // to 1000.
        QTest::newRow("long stamp") << "2030-" + QByteArray(5000, '1')
                                    << start + QString(997 - start.size(), QLatin1Char('1')) + QStringLiteral("...");
    }
    void outcomeLineIsOnePrintableLine()
    {
        QFETCH(QByteArray, stamp);
        QFETCH(QString, line);
        // The stamp is placed where a real one stands, with ".000" behind it to be cut off. All
        // rows begin with 2030, so the build counts as newer and the stamp reaches the reason.
        m_server->putFile(versionPath, "x\r\npawdesk.exe " + stamp + ".000\r\n");
        installProgram(installedTime);
        // No key is set, which does not matter here because the installer is not asked for.
        const UpdateOutcome outcome = UpdateCheck({m_server->hostPort(), QString()}, m_folder->path())
                                          .check(QStringLiteral("setuppawd"), QStringLiteral("pawdesk.exe"), false);
        QCOMPARE(outcome.kind(), Kind::Newer);
        QCOMPARE(outcome.line(), line);
    }

    // The program folder is empty at this point. A missing file is answered with false and not
    // with an exception.
    void missingInstallerIsNotStarted() { QVERIFY(!startInstaller(folderFile(QStringLiteral("setuppawd.exe")))); }
};

// Supplies main() with a QCoreApplication, so no display is needed. The generated moc code is
// included after it because a class with Q_OBJECT that is defined in a .cpp file needs that code
// in the same translation unit.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
