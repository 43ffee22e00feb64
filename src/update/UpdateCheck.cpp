#include "update/UpdateCheck.h"

#include "text/xProcs.h"
#include "update/FileDateTime.h"
#include "update/FileSystemError.h"
#include "update/HttpDownload.h"
#include "update/InstallerVerifier.h"
#include "update/UniqueFd.h"
#include "update/VersionFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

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
        throw update::FileSystemError(QStringLiteral("Cannot write file"), path, log.errorString());
}

// Creates a file in the folder and removes it again. Nothing less tells whether the check can keep its
// files there: root passes the permission bits, and a read-only mount refuses even root.
void requireWritableFolder(const QString& folder)
{
    QByteArray probe = QFile::encodeName(folder) + ".write-test-XXXXXX";
    const UniqueFd fd(FdCloser::pointer(::mkostemp(probe.data(), O_CLOEXEC)));
    const int error = errno;
    if (!fd)
        throw update::FileSystemError(QStringLiteral("The update check cannot write to the program folder"), folder,
                                      error);
    ::unlink(probe.constData());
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

QString UpdateCheck::zjistinv(const QString& setup, const QString& progexe, bool iprogram) const
{
    const QString verName = setup + QStringLiteral(".ver");
    const QString exeName = setup + QStringLiteral(".exe");
    const QString verPath = m_programFolder + verName;

    // In a folder that cannot be written every fetch fails unseen, and the check would report "no new
    // version" for a question it never asked.
    requireWritableFolder(m_programFolder);

    // A copy from an earlier check must not pass for a fresh answer.
    if (QFileInfo(verPath).isFile())
        QFile::remove(verPath);
    try {
        DownloadLimits limits = fetchLimits(m_settings.versionTimeout);
        // A version file that never ends is cut just past the size that reading it refuses.
        limits.cutAfter = VersionFile::MaxSize;
        DownloadURL_NOCache(serverUrl(verName), verPath, limits);
    } catch (const std::exception&) {
        return QStringLiteral("E");
    }
    if (!QFileInfo(verPath).isFile())
        return QStringLiteral("N");

    const VersionFile version = VersionFile::read(verPath);
    const QString serverStamp = UpdateCheck::serverStamp(version.line(1), progexe);
    const QString localStamp = GetFileDateTime(m_programFolder + localProgramName(progexe)).toString(stampFormat);

    // Ordinal comparison by UTF-16 code units, as the server's stamps are compared everywhere.
    QString vysledek =
        serverStamp.compare(localStamp, Qt::CaseSensitive) > 0 ? QStringLiteral("A") : QStringLiteral("N");

    writeLog(m_programFolder + QStringLiteral("verze.log"),
             version.encode(QStringLiteral("Verze programu: ") + localStamp + QStringLiteral("\r\n") +
                            QStringLiteral("Verze internet: ") + serverStamp + QStringLiteral("\r\n")));

    if (vysledek == QLatin1String("A") && iprogram) {
        const QString exePath = m_programFolder + exeName;
        try {
            // An installer URL that cannot be opened must not let a stale installer in the folder pass.
            DownloadLimits limits = fetchLimits(m_settings.installerTimeout);
            limits.maxSize = m_settings.maxInstallerSize;
            if (!DownloadURL_NOCache(serverUrl(exeName), exePath, limits))
                return QStringLiteral("E");
        } catch (const std::exception&) {
            return QStringLiteral("E");
        }
        if (!InstallerVerifier(m_settings.publicKey).verify(exePath, setup, localStamp))
            vysledek = QStringLiteral("E");
    }
    return vysledek;
}
