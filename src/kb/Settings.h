#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace kb {

// The program's settings, read from an INI file that the program never writes.
struct Settings
{
    // How the connection is encrypted, by the names of the server's own clients' --ssl-mode.
    enum class SslMode { Disabled, Preferred, Required, VerifyCa, VerifyIdentity };

    // One host, or several separated by commas, tried in order (the nodes of a cluster).
    QString server;
    QString database = QStringLiteral("pawdesk");
    QString userName;
    QString password;
    // Seconds; a time-out counts as a lost connection.
    int connectTimeout = 10;
    int readTimeout = 60;
    int writeTimeout = 60;
    SslMode sslMode = SslMode::Preferred;
    QString sslCa; // the system's certificate authorities when empty
    QString sslCert;
    QString sslKey;
    QString updateHost;
    QString updatePublicKey;
    // Limits of the update check's fetches ([Update] VersionTimeout, InstallerTimeout, LowSpeedLimit,
    // LowSpeedTime, MaxInstallerSize); unset where the file does not give them, and the update check's
    // own defaults apply.
    std::optional<std::chrono::seconds> updateVersionTimeout;
    std::optional<std::chrono::seconds> updateInstallerTimeout;
    std::optional<long> updateLowSpeedLimit; // bytes a second
    std::optional<std::chrono::seconds> updateLowSpeedTime;
    std::optional<qint64> updateMaxInstallerSize; // bytes
    // The file the settings were read from, and whether it was there, for messages that name it.
    QString path;
    bool fileFound = false;

    // The file named by "--config FILE" in the arguments, else pawdesk/pawdesk.ini in the user's
    // configuration folder.
    static QString pathFromArguments(const QStringList& arguments);
    static QString defaultPath();

    // The hosts of `server`, in order, without blanks.
    QStringList servers() const;
    static QString sslModeName(SslMode mode);

    // Reads the file; a missing file gives empty settings (connecting then fails with a clear error).
    // A file that is not UTF-8, or that has a key [Connection] or [Update] does not know, is refused.
    // The environment variable PAWDESK_PASSWORD takes the place of a password in the file. A file that
    // holds a password and can be read by other users is refused, and so is such a TLS key file, and a
    // limit of [Update] that is not a whole number in its range.
    static Settings load(const QString& path);
};

} // namespace kb
