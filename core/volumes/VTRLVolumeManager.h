#pragma once

#include "core/volumes/VTRLDevice.h"
#include "core/volumes/VTRLVolume.h"
#include "platform/fs/DiskSession.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

class QTimer;
class VTRLIconCache;

// The mounted volumes of the machine and the devices they lie on, kept current.
//
// A volume is the file system that holds the system root (the startup volume, listed at
// the system root's URL) or one mounted inside a volumes folder (<root>/Volumes, /media,
// /run/media, /mnt). The kernel's own file systems, disk images of removed items (".vxa")
// and the product's update image are never listed. The manager reads the mount table
// once when it is made, then follows its changes on the main thread: a new mount waits
// among the pending disks until the next tick of a 0.1-second timer lists it, so a mount
// is listed, and an unmount unlisted, within a tick or two, with one volumesChanged.
//
// Lives on the main thread; volumes(), devices() and the static queries may be called
// from any thread.
class VTRLVolumeManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<VTRLVolumePtr> volumes READ volumes NOTIFY volumesChanged)
public:
    static constexpr int kUpdateIntervalMs = 100;

    // Reads the mounted volumes at once; starts following changes once the main thread
    // serves events.
    explicit VTRLVolumeManager(QObject* parent = nullptr);
    ~VTRLVolumeManager() override;

    // The shared manager, made on first use; never null. It lives until the process ends,
    // since any thread may hold it at any time.
    static VTRLVolumeManager* volumeManager();
    // For tests, once no other thread can hold it: deletes the shared manager; the next
    // volumeManager() makes a new one.
    static void destroyVolumeManager();

    // Stops following changes (the timer, the disk session, the quit notice), as the
    // application's end does; the volumes listed stay readable.
    void clean();

    // The listed volumes, ordered by URL; the devices with a listed volume, ordered by
    // identifier; the names of disks waiting to be listed, sorted.
    QList<VTRLVolumePtr> volumes() const;
    QList<VTRLDevicePtr> devices() const;
    QStringList pendingVolumes() const;
    // The listed volume the system runs from, or null.
    VTRLVolumePtr activeSystemVolume() const;
    // The listed volume whose identifier is the name, or null.
    VTRLVolumePtr volumeWithBSDName(const QString& name) const;

    // The URL of a disk's volume, or empty: the system root for the file system holding
    // it, the mount point for one mounted inside a volumes folder; nothing for a disk that
    // is not mounted, is mounted elsewhere, or whose mount point cannot be read.
    QUrl urlForVolume(const platform::DiskDescription& disk) const;
    // False when the disk has no volume yet; otherwise true, with `vantrelVolume` telling
    // whether it is the product's update image.
    bool isDisk(const platform::DiskDescription& disk, bool* vantrelVolume) const;
    // Lists a new volume for the disk; false when it has no volume or it may not be listed.
    bool addVolume(const platform::DiskDescription& disk);
    // Unlists a volume; its device goes too when it has no other volume.
    void removeVolume(const VTRLVolumePtr& volume);
    // Fills the volume's fields from the disk and attaches it to its device; false when
    // the disk lacks a name or uuid, the volume's folder is gone, or the volume is a
    // disk image of removed items (which is then left alone).
    bool updateVolume(const VTRLVolumePtr& volume, const platform::DiskDescription& disk);
    // Lists every mounted volume (done once by the constructor).
    void searchVolumes();
    // One tick: tries the pending disks again.
    void update();
    // How many ticks the timer ran so far: tests wait for ticks rather than for time.
    int tickCount() const { return m_ticks.load(); }

    // The volume a URL lies on: the listed volume (not the startup volume) with the
    // longest URL that is the URL or a parent of it, else the startup volume; null when
    // there is none. Uses the shared manager.
    static VTRLVolumePtr volumeForURL(const QUrl& url);
    // The URLs grouped by the identifier of their volume's device, each group sorted and
    // without repeats; URLs whose volume has no device are left out.
    static QMap<QString, QList<QUrl>> balanceURLs(const QList<QUrl>& urls);

    // The icon cache the volumes' icons come from. Until one is set, a cache of the
    // manager's own (lazy loading on).
    void setIconCache(std::shared_ptr<VTRLIconCache> cache);
    std::shared_ptr<VTRLIconCache> iconCache() const;

    // The disk session the manager follows (tests refresh it directly).
    platform::DiskSession* session() const { return m_session.get(); }

signals:
    // A volume was listed or unlisted, or a listed volume's URL changed.
    void volumesChanged();

private:
    void startFollowing();
    void diskAppearedOrMounted(const QString& name);
    void diskUnmounted(const QString& name);
    void diskMountPathChanged(const QString& name, const QString& path);
    void diskDisappeared(const QString& name);
    bool qualifies(const std::optional<platform::DiskDescription>& disk) const;
    VTRLVolumePtr volumeForURLIn(const QUrl& url) const;
    void insertVolume(const VTRLVolumePtr& volume);

    std::unique_ptr<platform::DiskSession> m_session;
    std::unique_ptr<QTimer> m_updateTimer;
    mutable std::recursive_mutex m_lock; // volumes, devices, pending names, icon cache
    QList<VTRLVolumePtr> m_volumes;
    QList<VTRLDevicePtr> m_devices;
    QStringList m_pendingVolumes;
    mutable std::shared_ptr<VTRLIconCache> m_iconCache; // made on first use
    bool m_cleaned = false;
    std::atomic<int> m_ticks{0};
};
