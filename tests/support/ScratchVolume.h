#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A second volume for one test: a small tmpfs mounted on a temporary folder (needs root),
// else a private folder on /dev/shm when that is another file system than the build
// tree. Unmounted and removed afterwards. Tests skip with skipReason() when neither works.
class ScratchVolume
{
public:
    // sizeBytes bounds the tmpfs (a full volume is how some tests make a write fail).
    explicit ScratchVolume(qint64 sizeBytes = 64 * 1024 * 1024);
    ~ScratchVolume();
    ScratchVolume(const ScratchVolume&) = delete;
    ScratchVolume& operator=(const ScratchVolume&) = delete;

    bool isValid() const { return !m_root.isEmpty(); }
    // The folder the tests use: the mount point, or the folder on /dev/shm.
    QString root() const { return m_root; }
    // Its mount point, which the Trash rules see as the volume; empty for /dev/shm.
    QString mountPoint() const { return m_mounted ? m_root : QString(); }
    bool isMounted() const { return m_mounted; }
    QString skipReason() const { return m_reason; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QString m_reason;
    bool m_mounted = false;
};
