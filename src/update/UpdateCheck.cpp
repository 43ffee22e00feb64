#include "UpdateCheck.h"

#include "FileDateTime.h"
#include "FileSystemError.h"
#include "HttpDownload.h"
#include "InstallerVerifier.h"
#include "VersionFile.h"
#include "xProcs.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>
#include <utility>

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

} // namespace

UpdateCheck::UpdateCheck(UpdateSettings settings, QString programFolder)
    : m_settings(std::move(settings)), m_programFolder(std::move(programFolder))
{
    if (!m_programFolder.endsWith(QLatin1Char('/')))
        m_programFolder += QLatin1Char('/');
}

QString UpdateCheck::defaultProgramFolder()
{
    return fileProgramPath();
}

QString UpdateCheck::serverUrl(const QString& name) const
{
    return QStringLiteral("http://") + m_settings.updateHost + QStringLiteral("/soubory/") + name;
}

QString UpdateCheck::serverStamp(const QString& line, const QString& progexe)
{
    QString marked = strChangeU(line, progexe, QStringLiteral("|"));
    marked = strChangeU(marked, QStringLiteral(".000"), QStringLiteral("|"));
    return trimControls(strTokenAt(marked, QLatin1Char('|'), 1));
}

QString UpdateCheck::zjistinv(const QString& setup, const QString& progexe, bool iprogram) const
{
    const QString verName = setup + QStringLiteral(".ver");
    const QString exeName = setup + QStringLiteral(".exe");
    const QString verPath = m_programFolder + verName;

    // A copy from an earlier check must not pass for a fresh answer.
    if (QFileInfo(verPath).isFile())
        QFile::remove(verPath);
    try {
        // A version file that never ends is cut just past the size that reading it refuses.
        DownloadURL_NOCache(serverUrl(verName), verPath, VersionFile::MaxSize);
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
            if (!DownloadURL_NOCache(serverUrl(exeName), exePath))
                return QStringLiteral("E");
        } catch (const std::exception&) {
            return QStringLiteral("E");
        }
        if (!InstallerVerifier(m_settings.publicKey).verify(exePath, setup, localStamp))
            vysledek = QStringLiteral("E");
    }
    return vysledek;
}
