#pragma once

#include <QFileDevice>
#include <QString>

#include <cstdint>

// Makes a folder read-only for the calling thread as it is for an ordinary user: its write bits are
// cleared, and the thread gives up CAP_DAC_OVERRIDE, by which root (as the tests run in CI) writes
// regardless of them. Both come back when the object goes.
class WriteProtectedFolder final
{
public:
    explicit WriteProtectedFolder(QString path);
    ~WriteProtectedFolder();
    WriteProtectedFolder(const WriteProtectedFolder&) = delete;
    WriteProtectedFolder& operator=(const WriteProtectedFolder&) = delete;

    // Whether creating a file in the folder now fails.
    bool holds() const;

private:
    QString m_path;
    QFileDevice::Permissions m_permissions;
    std::uint32_t m_effective[2] = {};
    bool m_capabilitiesChanged = false;
};
