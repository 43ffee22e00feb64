#pragma once

#include <QString>

namespace update {

// What one update check came to. The kind gives the status letter the main window shows; the reason
// says in plain words why, so that a user or a support person can tell, for instance, a forged
// installer from a network fault.
class UpdateOutcome final
{
public:
    enum class Kind {
        Newer,                // "A": the server's build is newer (its installer, when asked for, verified)
        NotNewer,             // "N": the server's build is not newer than the installed one
        NoVersionFile,        // "N": the version file's URL could not be opened
        VersionFileStalled,   // "E": the update server took the request for the version file and sent nothing
        VersionFileFailed,    // "E": the version file's download broke off
        VersionFileCancelled, // "Z": the user stopped the version file's download
        InstallerUnreachable, // "E": the installer's URL could not be opened
        InstallerFailed,      // "E": the installer's download broke off or could not be written
        InstallerTooLarge,    // "E": the installer is larger than MaxInstallerSize
        InstallerRefused,     // "E": the installer failed the verification
        InstallerCancelled,   // "Z": the user stopped the installer's download
    };

    UpdateOutcome(Kind kind, QString reason, QString installer = {});

    Kind kind() const { return m_kind; }
    const QString& reason() const { return m_reason; }
    // The verified installer to start: a private copy of the one downloaded (update::privateCopy);
    // empty unless the check fetched and verified one.
    const QString& installer() const { return m_installer; }

    // "A", "N" or "E"; "Z" (zrušeno) for a download the user stopped. "N" would claim there is no newer
    // build and "E" would report a failure the user did not meet; the main window answers "Z" with no box.
    QString letter() const;
    static QString letter(Kind kind);

    // One line for standard error: the letter and the reason, with control characters (which a server
    // could send to a terminal) replaced and overly long text shortened.
    QString line() const;

private:
    Kind m_kind;
    QString m_reason;
    QString m_installer;
};

} // namespace update
