#include "platform/fs/PseudoFileSystems.h"

#include "platform/fs/MountTable.h"

#include <QHash>
#include <QMutex>

#include <array>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

// Magic numbers the kernel reports in statfs().f_type. Spelled out where older kernel
// headers lack the name.
constexpr std::array<unsigned long, 16> kPseudoMagics = {
    PROC_SUPER_MAGIC,    // proc
    SYSFS_MAGIC,         // sysfs
    DEVPTS_SUPER_MAGIC,  // devpts
    CGROUP_SUPER_MAGIC,  // cgroup
    CGROUP2_SUPER_MAGIC, // cgroup2
    SECURITYFS_MAGIC,    // securityfs
    DEBUGFS_MAGIC,       // debugfs
    TRACEFS_MAGIC,       // tracefs
    BPF_FS_MAGIC,        // bpf
    0x19800202UL,        // mqueue
    HUGETLBFS_MAGIC,     // hugetlbfs
    0x62656570UL,        // configfs
    0x65735543UL,        // fusectl
    AUTOFS_SUPER_MAGIC,  // autofs
    BINFMTFS_MAGIC,      // binfmt_misc
    PSTOREFS_MAGIC,      // pstore
};

// The file-system type of a device, from the kernel's own mount table (never a test's
// stand-in: the device is a real one); cached, since mounts of devtmpfs do not come and go.
QString typeOfDevice(dev_t device)
{
    static QMutex mutex;
    static QHash<quint64, QString> cache;
    QMutexLocker lock(&mutex);
    const auto found = cache.constFind(quint64(device));
    if (found != cache.constEnd())
        return *found;
    QString type;
    for (const MountEntry& entry : MountTable::read(QStringLiteral("/proc/self/mountinfo"))) {
        if (entry.major == major(device) && entry.minor == minor(device)) {
            type = entry.fsType;
            break;
        }
    }
    cache.insert(quint64(device), type);
    return type;
}

} // namespace

bool isPseudoFileSystemType(QStringView type)
{
    static constexpr const char* kNames[] = {
        "proc",   "sysfs",     "devtmpfs", "devpts",  "securityfs", "debugfs",     "tracefs", "bpf",
        "mqueue", "hugetlbfs", "configfs", "fusectl", "autofs",     "binfmt_misc", "pstore",
    };
    if (type.startsWith(QLatin1String("cgroup")))
        return true;
    for (const char* name : kNames)
        if (type == QLatin1String(name))
            return true;
    return false;
}

bool isPseudoFileSystem(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    const auto magic = static_cast<unsigned long>(fs.f_type);
    for (unsigned long m : kPseudoMagics)
        if (m == magic)
            return true;
    if (magic == TMPFS_MAGIC) {
        struct stat st;
        if (::fstat(fd, &st) == 0)
            return typeOfDevice(st.st_dev) == QLatin1String("devtmpfs");
    }
    return false;
}

} // namespace platform
