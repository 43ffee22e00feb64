#pragma once

#include "update/DownloadLimits.h"
#include "update/DownloadProgress.h"
#include "update/UpdateOutcome.h"
#include "update/UpdateSettings.h"

#include <QString>

#include <utility>

namespace update {

// The check for a newer build on the update server.
class UpdateCheck final
{
public:
    // programFolder holds the program file, the downloaded files and "verze.log".
    explicit UpdateCheck(UpdateSettings settings, QString programFolder = defaultProgramFolder());

    // Fetches <setup>.ver from "http://<UpdateHost>/soubory/", compares its build stamp with the
    // last-write time of the program file, writes "verze.log", and when the server's build is newer
    // and iprogram is true fetches and verifies <setup>.exe. The outcome's letter:
    //   "A"  the server's build is newer (and, with iprogram, its installer passed the verification),
    //   "N"  not newer, or the version file's URL could not be opened (refused, host not found),
    //   "E"  the update server took the request for the version file and sent nothing within the limits,
    //        a download failed with an error (broken off, past its deadline or the low-speed limit, an
    //        installer larger than maxInstallerSize), or the installer is missing or fails the verification,
    //   "Z"  a progress function cancelled its download: nothing was read, verified or started.
    // A version file that does not arrive whole leaves none in the folder and is never read; an installer
    // that does not leaves the one already in the folder as it was.
    // progexe is the name searched for in the version file ("pawdesk.exe"); the local program file
    // is that name without a trailing ".exe". A program folder that cannot be written raises
    // FileSystemError naming it, before anything is fetched. Errors reading the version file or
    // writing the log pass out: ListIndexError "List index out of bounds (1)" for fewer than two
    // lines, VersionFileError, FileSystemError.
    UpdateOutcome check(const QString& setup, const QString& progexe, bool iprogram) const;

    // check(), whose outcome it writes to standard error as one line.
    UpdateOutcome checkAndReport(const QString& setup, const QString& progexe, bool iprogram) const;
    // checkAndReport()'s letter.
    QString zjistinv(const QString& setup, const QString& progexe, bool iprogram) const;

    // Told how each download goes; either may cancel its own. The version file is small, but a server
    // that sends nothing holds its fetch until the limits end it.
    void setVersionProgress(DownloadProgress progress) { m_versionProgress = std::move(progress); }
    void setInstallerProgress(DownloadProgress progress) { m_installerProgress = std::move(progress); }

    // "http://" + UpdateHost + "/soubory/" + name.
    QString serverUrl(const QString& name) const;

    // The build stamp in line 2 of the version file: the text between progexe (any letter case) and
    // ".000" or the line's end, without characters of code 32 or below at its ends; may be empty.
    static QString serverStamp(const QString& line, const QString& progexe);

    const QString& programFolder() const { return m_programFolder; }

    static QString defaultProgramFolder();

private:
    DownloadLimits fetchLimits(std::chrono::seconds deadline) const;
    // How long a fetch with these limits waits for a server that sends nothing.
    static std::chrono::seconds silenceLimit(const DownloadLimits& limits);
    // serverUrl without any user name or password, for messages.
    QString shownUrl(const QString& name) const;

    UpdateSettings m_settings;
    QString m_programFolder;
    DownloadProgress m_versionProgress;
    DownloadProgress m_installerProgress;
};

} // namespace update
