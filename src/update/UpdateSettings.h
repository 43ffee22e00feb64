#pragma once

#include <QString>

#include <chrono>

namespace update {

// What the update check is given: the settings of [Update]. The limits keep a faulty or hostile
// update server from freezing the window for long or filling the disk.
struct UpdateSettings
{
    QString updateHost; // host (and optional :port) of the update server; no built-in value
    QString publicKey;  // key line of the publisher's minisign public key; empty: no installer passes
    // Each fetch's deadline. The installer is far larger than the version file.
    std::chrono::seconds versionTimeout{30};
    std::chrono::seconds installerTimeout{600};
    // A fetch slower than lowSpeedLimit bytes a second for lowSpeedTime seconds on end is given up.
    long lowSpeedLimit = 1024;
    std::chrono::seconds lowSpeedTime{30};
    // A larger installer is not downloaded.
    qint64 maxInstallerSize = qint64(512) * 1024 * 1024;
};

} // namespace update
