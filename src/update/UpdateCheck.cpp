#include "update/UpdateCheck.h"

#include "text/xProcs.h"
#include "update/DownloadCancelled.h"
#include "update/DownloadError.h"
#include "update/FileDateTime.h"
#include "update/FileSystemError.h"
#include "update/HttpDownload.h"
#include "update/InstallerVerifier.h"
#include "update/PrivateCopy.h"
#include "update/UniqueFd.h"
#include "update/VersionFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace update {

namespace {

const QString stampFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Removes every character of code 32 or below from both ends.
QString trimControls(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

// The server lists the build as "pawdesk.exe"; here the program file has no extension.
QString localProgramName(const QString& progexe)
{
    static const QString exe = QStringLiteral(".exe");
    return progexe.endsWith(exe, Qt::CaseInsensitive) ? progexe.chopped(exe.size()) : progexe;
}

void writeLog(const QString& path, const QByteArray& bytes)
{
    QSaveFile log(path);
    if (!log.open(QIODevice::WriteOnly) || log.write(bytes) != bytes.size() || !log.commit())
        throw FileSystemError(QStringLiteral("Cannot write file"), path, log.errorString());
}

// Creates a file in the folder and removes it again. Nothing less tells whether the check can keep its
// files there: root passes the permission bits, and a read-only mount refuses even root.
void requireWritableFolder(const QString& folder)
{
    QByteArray probe = QFile::encodeName(folder) + ".write-test-XXXXXX";
    const UniqueFd fd(FdCloser::pointer(::mkostemp(probe.data(), O_CLOEXEC)));
    const int error = errno;
    if (!fd)
        throw FileSystemError(QStringLiteral("The update check cannot write to the program folder"), folder, error);
    ::unlink(probe.constData());
}

// An answer other than 2xx was written as the file all the same; saying so tells an error page apart.
QString statusNote(const FetchResult& fetched)
{
    if (fetched.httpStatus == 0 || (fetched.httpStatus >= 200 && fetched.httpStatus < 300))
        return QString();
    return QStringLiteral(" (the server answered with HTTP status %1)").arg(fetched.httpStatus);
}

void writeToStandardError(const UpdateOutcome& outcome)
{
    const QByteArray line = outcome.line().toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

UpdateCheck::UpdateCheck(UpdateSettings settings, QString programFolder)
    : m_settings(std::move(settings)), m_programFolder(std::move(programFolder))
{
    if (!m_programFolder.endsWith(QLatin1Char('/')))
        m_programFolder += QLatin1Char('/');
}

QString UpdateCheck::defaultProgramFolder()
{
    return xProcs::fileProgramPath();
}

QString UpdateCheck::serverUrl(const QString& name) const
{
    return QStringLiteral("http://") + m_settings.updateHost + QStringLiteral("/soubory/") + name;
}

QString UpdateCheck::shownUrl(const QString& name) const
{
    const QString host = m_settings.updateHost.mid(m_settings.updateHost.lastIndexOf(QLatin1Char('@')) + 1);
    return QStringLiteral("http://") + host + QStringLiteral("/soubory/") + name;
}

DownloadLimits UpdateCheck::fetchLimits(std::chrono::seconds deadline) const
{
    DownloadLimits limits;
    limits.deadline = deadline;
    limits.lowSpeedLimit = m_settings.lowSpeedLimit;
    limits.lowSpeedTime = m_settings.lowSpeedTime;
    return limits;
}

QString UpdateCheck::serverStamp(const QString& line, const QString& progexe)
{
    QString marked = xProcs::strChangeU(line, progexe, QStringLiteral("|"));
    marked = xProcs::strChangeU(marked, QStringLiteral(".000"), QStringLiteral("|"));
    return trimControls(xProcs::strTokenAt(marked, QLatin1Char('|'), 1));
}

std::chrono::seconds UpdateCheck::silenceLimit(const DownloadLimits& limits)
{
    // Whichever limit ends the wait first: the deadline, the low-speed time (nothing is below any
    // speed) or the connection's own limit.
    std::chrono::seconds limit = connectTimeout;
    if (limits.deadline.count() > 0)
        limit = std::min(limit, limits.deadline);
    if (limits.lowSpeedLimit > 0 && limits.lowSpeedTime.count() > 0)
        limit = std::min(limit, limits.lowSpeedTime);
    return limit;
}

UpdateOutcome UpdateCheck::checkAndReport(const QString& setup, const QString& progexe, bool iprogram) const
{
    UpdateOutcome outcome = check(setup, progexe, iprogram);
    writeToStandardError(outcome);
    return outcome;
}

QString UpdateCheck::zjistinv(const QString& setup, const QString& progexe, bool iprogram) const
{
    return checkAndReport(setup, progexe, iprogram).letter();
}

UpdateOutcome UpdateCheck::check(const QString& setup, const QString& progexe, bool iprogram) const
{
    using Kind = UpdateOutcome::Kind;
    const QString verName = setup + QStringLiteral(".ver");
    const QString exeName = setup + QStringLiteral(".exe");
    const QString verPath = m_programFolder + verName;

    // In a folder that cannot be written every fetch fails unseen, and the check would report "no new
    // version" for a question it never asked.
    requireWritableFolder(m_programFolder);

    // A copy from an earlier check must not pass for a fresh answer.
    if (QFileInfo(verPath).isFile())
        QFile::remove(verPath);
    FetchResult version;
    DownloadLimits versionLimits = fetchLimits(m_settings.versionTimeout);
    // A version file that never ends is cut just past the size that reading it refuses.
    versionLimits.cutAfter = VersionFile::MaxSize;
    try {
        version = fetchUrl(serverUrl(verName), verPath, versionLimits, m_versionProgress);
    } catch (const DownloadCancelled& e) {
        return {Kind::VersionFileCancelled,
                QStringLiteral("the download of the version file was cancelled: %1").arg(e.message())};
    } catch (const std::exception& e) {
        return {Kind::VersionFileFailed,
                QStringLiteral("the download of the version file failed: %1").arg(QString::fromUtf8(e.what()))};
    }
    // A server that takes the request and never answers is a failed connection, not "no new version".
    if (!version.opened && version.timedOut)
        return {Kind::VersionFileStalled,
                QStringLiteral("the server at %1 sent nothing for %2 s (%3)")
                    .arg(shownUrl(verName), QString::number(silenceLimit(versionLimits).count()), version.failure)};
    // A server that answers with a redirect the check does not follow was reached: not "no new version".
    if (!version.opened && version.redirectRefused)
        return {Kind::VersionFileFailed, QStringLiteral("the server at %1 sent a redirect that is not followed: %2")
                                             .arg(shownUrl(verName), version.failure)};
    if (!QFileInfo(verPath).isFile())
        return {Kind::NoVersionFile, QStringLiteral("the version file could not be fetched from %1: %2")
                                         .arg(shownUrl(verName), version.failure)};

    const VersionFile versionFile = VersionFile::read(verPath);
    const QString serverStamp = UpdateCheck::serverStamp(versionFile.line(1), progexe);
    const QString localStamp = GetFileDateTime(m_programFolder + localProgramName(progexe)).toString(stampFormat);

    // Ordinal comparison by UTF-16 code units, as the server's stamps are compared everywhere.
    const bool newer = serverStamp.compare(localStamp, Qt::CaseSensitive) > 0;

    writeLog(m_programFolder + QStringLiteral("verze.log"),
             versionFile.encode(QStringLiteral("Verze programu: ") + localStamp + QStringLiteral("\r\n") +
                                QStringLiteral("Verze internet: ") + serverStamp + QStringLiteral("\r\n")));

    if (!newer)
        return {Kind::NotNewer, QStringLiteral("no newer build: the server's build \"%1\" is not later than the "
                                               "installed %2%3")
                                    .arg(serverStamp, localStamp, statusNote(version))};
    const QString newerBuild =
        QStringLiteral("the server's build %1 is later than the installed %2").arg(serverStamp, localStamp);
    if (!iprogram)
        return {Kind::Newer, newerBuild};

    const QString exePath = m_programFolder + exeName;
    FetchResult installer;
    try {
        DownloadLimits limits = fetchLimits(m_settings.installerTimeout);
        limits.maxSize = m_settings.maxInstallerSize;
        installer = fetchUrl(serverUrl(exeName), exePath, limits, m_installerProgress);
    } catch (const DownloadCancelled& e) {
        return {Kind::InstallerCancelled,
                QStringLiteral("the download of the installer was cancelled: %1").arg(e.message())};
    } catch (const DownloadError& e) {
        if (e.cause() == DownloadError::Cause::TooLarge)
            return {Kind::InstallerTooLarge,
                    QStringLiteral("the installer at %1 is larger than MaxInstallerSize (%2 bytes) and was not "
                                   "downloaded")
                        .arg(shownUrl(exeName), QString::number(m_settings.maxInstallerSize))};
        return {Kind::InstallerFailed, QStringLiteral("the download of the installer failed: %1").arg(e.message())};
    } catch (const std::exception& e) {
        return {Kind::InstallerFailed,
                QStringLiteral("the download of the installer failed: %1").arg(QString::fromUtf8(e.what()))};
    }
    // An installer URL that cannot be opened must not let a stale installer in the folder pass.
    if (!installer.opened)
        return {
            Kind::InstallerUnreachable,
            QStringLiteral("the installer could not be fetched from %1: %2").arg(shownUrl(exeName), installer.failure)};
    // The bytes verified must be the bytes started: the file in the program's folder may be replaced
    // until the installer starts, a private copy cannot.
    QString copy;
    try {
        copy = privateCopy(exePath);
    } catch (const std::exception& e) {
        return {Kind::InstallerFailed,
                QStringLiteral("the installer could not be copied for its start: %1").arg(QString::fromUtf8(e.what()))};
    }
    const InstallerVerifier::Verdict verdict = InstallerVerifier(m_settings.publicKey).examine(copy, setup, localStamp);
    if (verdict != InstallerVerifier::Verdict::Accepted) {
        removePrivateCopy(copy);
        return {Kind::InstallerRefused,
                QStringLiteral("the installer from %1 %2%3")
                    .arg(shownUrl(exeName), InstallerVerifier::describe(verdict), statusNote(installer))};
    }
    return {Kind::Newer, newerBuild + QStringLiteral(", and its installer passed the verification"), copy};
}

} // namespace update
