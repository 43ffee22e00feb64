/*
 * Clears a folder's write bits and lowers one capability of the calling thread, then restores both
 * on destruction from the values saved at the start. Because capabilities are per thread, the
 * object must be destroyed on the thread that created it.
 */
#include "common/WriteProtectedFolder.h"

#include <QFile>
#include <QTemporaryFile>

#include <utility>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Capabilities belong to a thread; the raw calls change only the calling one.
struct Capabilities
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};

    bool get() { return ::syscall(SYS_capget, &header, data) == 0; }
    bool set() { return ::syscall(SYS_capset, &header, data) == 0; }
};

} // namespace

WriteProtectedFolder::WriteProtectedFolder(QString path)
    : m_path(std::move(path)), m_permissions(QFile::permissions(m_path))
{
    QFile::setPermissions(m_path, m_permissions & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                                    QFileDevice::WriteGroup | QFileDevice::WriteOther));
    Capabilities caps;
    if (!caps.get())
        return;
    m_effective[0] = caps.data[0].effective;
    m_effective[1] = caps.data[1].effective;
    // Only the effective set loses the bit. The permitted set keeps it, which lets the destructor
    // raise it again.
    caps.data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    m_capabilitiesChanged = caps.set();
}

WriteProtectedFolder::~WriteProtectedFolder()
{
    if (m_capabilitiesChanged) {
        Capabilities caps;
        if (caps.get()) {
            caps.data[0].effective = m_effective[0];
            caps.data[1].effective = m_effective[1];
            caps.set();
        }
    }
    QFile::setPermissions(m_path, m_permissions);
}

bool WriteProtectedFolder::holds() const
{
    // Tries a real file; if it does get created, the temporary file removes itself on return.
    QTemporaryFile probe(m_path + QStringLiteral("/probe-XXXXXX"));
    return !probe.open();
}
