#include "tests/support/ScratchVolume.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

dev_t deviceOf(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_dev;
}

} // namespace

ScratchVolume::ScratchVolume(qint64 sizeBytes)
{
    const QString base = QStringLiteral(VANTREL_BUILD_DIR) + QStringLiteral("/test-fixtures");
    QDir().mkpath(base);
    // The mount point sits alone in a folder of its own, so that a walk of the folder around
    // it meets no other test's volume.
    m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/volume-XXXXXX"));
    // Open to all like the volume itself: the daemon's tests run programs there as other users.
    const QString mountPoint = m_dir->path() + QStringLiteral("/volume");
    if (m_dir->isValid() && ::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0 &&
        QDir().mkdir(mountPoint)) {
        const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) == 0) {
            m_root = mountPoint;
            m_mounted = true;
            return;
        }
    }
    if (deviceOf(QStringLiteral("/dev/shm")) == 0 ||
        deviceOf(QStringLiteral("/dev/shm")) == deviceOf(QStringLiteral(VANTREL_BUILD_DIR))) {
        m_reason = QStringLiteral("no second volume: cannot mount a tmpfs and /dev/shm is the build tree's");
        return;
    }
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/vantrel-test-XXXXXX"));
    if (!m_dir->isValid()) {
        m_reason = QStringLiteral("no second volume: cannot make a folder on /dev/shm");
        return;
    }
    ::chmod(QFile::encodeName(m_dir->path()).constData(), 0755);
    m_root = m_dir->path();
}

ScratchVolume::~ScratchVolume()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_root).constData(), MNT_DETACH);
}
