#pragma once

#include "platform/fs/BlockDevices.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/MountTable.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace platform {

// What is known of one disk: a block device, or a mounted file system without one (then
// named by its device number, "0:53").
struct DiskDescription
{
    QString mediaBSDName;  // "sdb1", "loop0", or "0:53"
    QString wholeDiskName; // "sdb" for "sdb1"; the disk itself when it is no partition
    QString mediaUUID;     // the partition's uuid, when the device has one
    QString volumeUUID;    // the file system's uuid; synthesized for a mount without one
    QString volumePath;    // where the file system is mounted; empty when it is not
    QString fsType;
    QString diskImagePath; // the file a loop device reads from
    bool networkVolume = false;
    unsigned major = 0; // device number of the mount (0 when not mounted)
    unsigned minor = 0;
};

// Follows the machine's disks and mounts: the mount table (watched for the kernel's
// change events on the event loop of the thread that schedules it) and the block
// devices in sysfs (the kernel's device events). Changes are announced per disk name:
// appeared, mounted, unmounted, mounted elsewhere, disappeared.
//
// When the mount table or sysfs is a stand-in (VANTREL_MOUNTINFO, VANTREL_SYSFS), both
// are read again every kFixturePollMs instead, since ordinary files send no events.
//
// The signals are emitted on the thread that scheduled the session (the main thread for
// the volume manager), or on the thread that calls refresh().
class DiskSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFixturePollMs = 50;

    // Reads the current mount table and block devices; announces nothing yet.
    explicit DiskSession(QObject* parent = nullptr);
    ~DiskSession() override;

    // Starts following changes. Every block device present that qualifies (carries a
    // uuid) is announced as appeared at once, like a device that is plugged in.
    void schedule();
    void unschedule();

    // Reads the mount table and sysfs again and announces what changed since the last
    // reading. The watchers call it; tests may too.
    void refresh();

    // The mounted file systems that may hold volumes (pseudo file systems left out), in
    // the mount table's order.
    QList<MountEntry> mountedFileSystems() const;

    // The mount that holds the system root, or null.
    const MountEntry* systemRootMount() const;

    // The disk name of a mount: its block device, else its device number.
    QString diskNameForMount(const MountEntry& mount) const;

    // Everything known of the disk `name` right now; nothing when there is no such block
    // device and no mount by that name.
    std::optional<DiskDescription> copyDescription(const QString& name);

    // True while the disk exists: the block device is in sysfs, or (for a file system
    // without a block device) it is mounted.
    bool diskExists(const QString& name) const;

signals:
    void diskAppeared(const QString& name);
    void diskMounted(const QString& name);
    void diskUnmounted(const QString& name);
    void diskMountPathChanged(const QString& name, const QString& volumePath);
    void diskDisappeared(const QString& name);

private:
    void readTables(QList<MountEntry>& table, QHash<int, QString>& names) const;
    const MountEntry* primaryMount(const QList<MountEntry>& table, const QHash<int, QString>& names,
                                   const QString& disk) const;
    QString primaryMountPoint(const QList<MountEntry>& table, const QHash<int, QString>& names,
                              const QString& disk) const;
    BlockDevices::Identifiers identifiers(const QString& name);
    bool qualifies(const QString& name);
    void openWatchers();
    void closeWatchers();
    void readKernelEvents();

    QList<MountEntry> m_table;
    QHash<int, QString> m_names; // mount id -> disk name
    QSet<QString> m_blockDevices;
    QHash<QString, BlockDevices::Identifiers> m_probed;
    bool m_scheduled = false;
    FileDescriptor m_mountInfoFd;
    FileDescriptor m_ueventFd;
    std::unique_ptr<QSocketNotifier> m_mountNotifier;
    std::unique_ptr<QSocketNotifier> m_ueventNotifier;
    std::unique_ptr<QTimer> m_pollTimer;
};

} // namespace platform
