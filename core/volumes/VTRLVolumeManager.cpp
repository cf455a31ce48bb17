/*
 * Keeps the list of mounted volumes and the devices they lie on, built once from the mount table
 * and then changed by disk notifications and a timer. A notified disk that is not yet listed joins
 * the pending names, and each tick asks the session about them again. addVolume() fills a volume
 * through updateVolume(), which also attaches it to its device, before insertVolume() lists it;
 * removeVolume() undoes both. One recursive mutex guards the lists and the icon cache, a second
 * one the shared pointer, and volumesChanged is emitted after the list change has left its locked
 * block.
 */
#include "core/volumes/VTRLVolumeManager.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/files/VTRLFileManager.h"
#include "core/icons/VTRLIcon.h"
#include "core/icons/VTRLIconCache.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/fs/MountTable.h"
#include "platform/proc/MainQueue.h"
#include "platform/system/DomainFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace {

VTRLVolumeManager* g_shared = nullptr;
// Not recursive, and held while the shared manager is constructed, so nothing the constructor
// reaches may call volumeManager().
std::mutex g_sharedMutex;

// What marks the product's own update image: a folder ".update" holding the installer
// and a file naming the application.
const QString kUpdateFolder = QStringLiteral(".update");
const QString kUpdateInstaller = QStringLiteral("OrbeckUpdateInstaller");
const QString kUpdateNameFile = QStringLiteral("appnamefile");
const QByteArray kUpdateApplicationName = "Vantrel.app";
// Archives of removed items carry this extension (any case).
const QString kArchiveExtension = QStringLiteral("vxa");
// A volume whose root holds this file carries a system.
const QString kSystemMarker = QStringLiteral("etc/os-release");

// Kernel file systems such as proc report zero blocks, which is how they are told from real
// volumes. A path whose space cannot be read counts as having none.
bool hasBlocks(const QString& path)
{
    const std::optional<platform::FileSystemSpace> space = platform::MountTable::space(path);
    return space && space->totalBytes != 0;
}

bool isUpdateImage(const QString& volumePath)
{
    const QString folder = volumePath + u'/' + kUpdateFolder;
    if (!QFileInfo(folder).isDir() || !QFileInfo::exists(folder + u'/' + kUpdateInstaller))
        return false;
    QFile name(folder + u'/' + kUpdateNameFile);
    if (!QFileInfo(name.fileName()).isFile() || !name.open(QIODevice::ReadOnly))
        return false;
    // Compares only as many bytes as the name has, here 11, so a line break after "Vantrel.app"
    // does not matter, while a shorter file fails.
    return name.read(kUpdateApplicationName.size()) == kUpdateApplicationName;
}

// The first entry of the Volumes folder (hidden ones left out, by name) that is a link
// to the folder at `path`.
QUrl linkInVolumesFolderTo(const QString& path)
{
    // Both sides are compared by canonical path, so a chain of links still matches. A missing
    // target resolves to an empty path and ends the search here.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QFileInfoList entries =
        QDir(platform::volumesFolder())
            .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // isDir() follows the link, so dangling links and links to files are passed over. With root
    // "/" and a link "Disk" to "/" in the folder, the result is the URL of "Disk" itself, not of
    // its target.
    for (const QFileInfo& entry : entries)
        if (entry.isSymLink() && entry.isDir() && entry.canonicalFilePath() == target)
            return QUrl::fromLocalFile(entry.absoluteFilePath());
    return {};
}

QUrl systemRootURL()
{
    return QUrl::fromLocalFile(platform::systemRoot());
}

// The order m_volumes is kept in. insertVolume() searches by it, so a volume whose URL changes
// while listed must be followed by a new sort, as in diskMountPathChanged().
bool urlLess(const VTRLVolumePtr& a, const VTRLVolumePtr& b)
{
    return a->url().path() < b->url().path();
}

} // namespace

VTRLVolumeManager::VTRLVolumeManager(QObject* parent)
    : QObject(parent), m_session(std::make_unique<platform::DiskSession>())
{
    searchVolumes();
    // Following starts once the event loop runs, as an approval session is scheduled on
    // the main run loop.
    QTimer::singleShot(0, this, &VTRLVolumeManager::startFollowing);
}

VTRLVolumeManager::~VTRLVolumeManager()
{
    // Disconnected first, so that nothing the session reports while unscheduling reaches a
    // half-destroyed manager.
    m_session->disconnect(this);
    m_session->unschedule();
}

VTRLVolumeManager* VTRLVolumeManager::volumeManager()
{
    {
        std::lock_guard lock(g_sharedMutex);
        if (g_shared)
            return g_shared;
    }
    // The manager follows the disks on the main thread's event loop.
    VTRLVolumeManager* made = nullptr;
    // The lock is released before this call: the main thread needs it inside the block, and a
    // caller that waited while holding it would deadlock.
    platform::MainQueue::sync([&made] {
        std::lock_guard lock(g_sharedMutex);
        // Checked again because several threads may have found no manager and queued here; the
        // first block makes it and the later ones take it over.
        if (!g_shared)
            g_shared = new VTRLVolumeManager;
        made = g_shared;
    });
    return made;
}

void VTRLVolumeManager::destroyVolumeManager()
{
    VTRLVolumeManager* manager = nullptr;
    {
        std::lock_guard lock(g_sharedMutex);
        // The pointer is taken out under the lock and the manager deleted outside it, so the
        // destructor does not run with the mutex held.
        std::swap(manager, g_shared);
    }
    delete manager;
}

void VTRLVolumeManager::startFollowing()
{
    // clean() may come before the event loop delivers the single shot; following must not start
    // after it.
    if (m_cleaned)
        return;
    // The slots are connected before schedule(), so the first change the session reports already
    // finds them.
    connect(m_session.get(), &platform::DiskSession::diskAppeared, this,
            &VTRLVolumeManager::diskAppearedOrMounted);
    connect(m_session.get(), &platform::DiskSession::diskMounted, this,
            &VTRLVolumeManager::diskAppearedOrMounted);
    connect(m_session.get(), &platform::DiskSession::diskUnmounted, this, &VTRLVolumeManager::diskUnmounted);
    connect(m_session.get(), &platform::DiskSession::diskMountPathChanged, this,
            &VTRLVolumeManager::diskMountPathChanged);
    connect(m_session.get(), &platform::DiskSession::diskDisappeared, this,
            &VTRLVolumeManager::diskDisappeared);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &VTRLVolumeManager::clean);
    m_session->schedule();
    m_updateTimer = std::make_unique<QTimer>();
    m_updateTimer->setInterval(kUpdateIntervalMs);
    connect(m_updateTimer.get(), &QTimer::timeout, this, [this] {
        update();
        // Counted after update() returns, so whoever sees the number rise knows that this tick's
        // work on the pending disks is complete.
        ++m_ticks;
    });
    m_updateTimer->start();
}

void VTRLVolumeManager::clean()
{
    // Stays set for good, as startFollowing() reads it. The lists and the session object are kept,
    // so the queries still answer.
    m_cleaned = true;
    m_updateTimer.reset();
    m_session->disconnect(this);
    m_session->unschedule();
    if (QCoreApplication* app = QCoreApplication::instance())
        disconnect(app, nullptr, this, nullptr);
}

QList<VTRLVolumePtr> VTRLVolumeManager::volumes() const
{
    std::lock_guard lock(m_lock);
    // Returns a copy of the list, so callers can walk it without the lock, but the volumes in it
    // are the shared objects themselves.
    return m_volumes;
}

QList<VTRLDevicePtr> VTRLVolumeManager::devices() const
{
    std::lock_guard lock(m_lock);
    return m_devices;
}

QStringList VTRLVolumeManager::pendingVolumes() const
{
    std::lock_guard lock(m_lock);
    return m_pendingVolumes;
}

VTRLVolumePtr VTRLVolumeManager::activeSystemVolume() const
{
    std::lock_guard lock(m_lock);
    // A volume whose flag has not been set yet counts as not active.
    for (const VTRLVolumePtr& volume : m_volumes)
        if (volume->activeSystemVolume().value_or(false))
            return volume;
    return nullptr;
}

VTRLVolumePtr VTRLVolumeManager::volumeWithBSDName(const QString& name) const
{
    std::lock_guard lock(m_lock);
    for (const VTRLVolumePtr& volume : m_volumes)
        if (volume->identifier() == name)
            return volume;
    return nullptr;
}

bool VTRLVolumeManager::qualifies(const std::optional<platform::DiskDescription>& disk) const
{
    // One of the two uuids is enough, because updateVolume() falls back from the media's to the
    // volume's.
    return disk && !disk->mediaBSDName.isEmpty() &&
           (!disk->mediaUUID.isEmpty() || !disk->volumeUUID.isEmpty());
}

QUrl VTRLVolumeManager::urlForVolume(const platform::DiskDescription& disk) const
{
    if (disk.mediaBSDName.isEmpty() || disk.volumePath.isEmpty())
        return {};
    // A mount whose folder cannot be read, or that holds no blocks, is no volume.
    if (!hasBlocks(disk.volumePath))
        return {};
    // Both the mount point and the disk name must match, so another disk reporting the same mount
    // point is not taken for the startup volume. The result is then the system root, which
    // updateVolume() compares against to recognise it.
    const platform::MountEntry* rootMount = m_session->systemRootMount();
    if (rootMount && rootMount->mountPoint == disk.volumePath &&
        m_session->diskNameForMount(*rootMount) == disk.mediaBSDName)
        return systemRootURL();
    if (platform::MountTable::isInVolumeFolder(disk.volumePath))
        return QUrl::fromLocalFile(disk.volumePath);
    return {};
}

bool VTRLVolumeManager::isDisk(const platform::DiskDescription& disk, bool* vantrelVolume) const
{
    const QUrl url = urlForVolume(disk);
    if (url.isEmpty())
        return false;
    // Written only when the disk has a volume, so callers set their flag to false beforehand.
    if (vantrelVolume)
        *vantrelVolume = isUpdateImage(url.toLocalFile());
    return true;
}

void VTRLVolumeManager::insertVolume(const VTRLVolumePtr& volume)
{
    {
        std::lock_guard lock(m_lock);
        // upper_bound puts a volume after those with an equal path and keeps the list sorted
        // without a full sort.
        m_volumes.insert(std::upper_bound(m_volumes.begin(), m_volumes.end(), volume, urlLess), volume);
    }
    emit volumesChanged();
}

// Does not look for a volume already listed for the disk, so the caller has to: update() checks
// volumeWithBSDName() first, and searchVolumes() takes each disk name once.
bool VTRLVolumeManager::addVolume(const platform::DiskDescription& disk)
{
    const QUrl url = urlForVolume(disk);
    if (url.isEmpty())
        return false;
    auto volume = std::make_shared<VTRLVolume>();
    volume->setURL(url);
    // The URL must be set before this call, since updateVolume() reads the folder from it. A
    // refused volume has not been attached to a device and is simply dropped.
    if (!updateVolume(volume, disk))
        return false;
    insertVolume(volume);
    return true;
}

void VTRLVolumeManager::removeVolume(const VTRLVolumePtr& volume)
{
    if (!volume)
        return;
    {
        std::lock_guard lock(m_lock);
        // The device is detached first and dropped with its last volume, which keeps devices() to
        // those that still have one.
        if (const VTRLDevicePtr device = volume->device()) {
            QList<VTRLVolumePtr> rest = device->volumes();
            rest.removeIf([&](const VTRLVolumePtr& v) { return v == volume; });
            device->setVolumes(rest);
            if (rest.isEmpty())
                m_devices.removeAll(device);
        }
        // Nothing removed means the volume was not listed, so removing it a second time sends no
        // signal.
        if (!m_volumes.removeAll(volume))
            return;
    }
    emit volumesChanged();
}

bool VTRLVolumeManager::updateVolume(const VTRLVolumePtr& volume, const platform::DiskDescription& disk)
{
    if (!volume || !qualifies(disk))
        return false;
    const QUrl url = volume->url();
    const QString path = url.toLocalFile();
    if (!url.isLocalFile() || !QFileInfo::exists(path))
        return false;
    // Archive images are never listed, and so never belong to a device either.
    const QUrl image = disk.diskImagePath.isEmpty() ? QUrl() : QUrl::fromLocalFile(disk.diskImagePath);
    // Tested before the first setter, so a refused volume keeps its old fields. An image "old.VXA"
    // has the suffix "VXA" and matches "vxa"; without an image the suffix is empty and the volume
    // passes.
    if (QFileInfo(disk.diskImagePath).suffix().compare(kArchiveExtension, Qt::CaseInsensitive) == 0)
        return false;

    volume->setBlessed(QFileInfo(path + u'/' + kSystemMarker).isFile());
    // When the space cannot be read, the sizes from the previous update remain.
    if (const auto space = platform::MountTable::space(path)) {
        volume->setTotalBytes(space->totalBytes);
        volume->setFreeBytes(space->availableBytes);
    }
    volume->setNetworkVolume(disk.networkVolume);
    const bool startup = url == systemRootURL();
    volume->setActiveSystemVolume(startup);
    volume->setIdentifier(disk.mediaBSDName);
    volume->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(QUrl()));
    if (const std::shared_ptr<VTRLIconCache> cache = iconCache())
        volume->setIcon(cache->iconForFileAtURL(url));
    // The startup volume is listed at the system root, so its source is the link to it in the
    // Volumes folder, if there is one. Other volumes, or a root without such a link, use their own
    // URL.
    QUrl source = startup ? linkInVolumesFolderTo(path) : QUrl();
    volume->setSourceURL(source.isEmpty() ? url : source);
    volume->setUuid(disk.mediaUUID.isEmpty() ? disk.volumeUUID : disk.mediaUUID);
    volume->setDiskImageURL(image);
    const VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
    volume->setTimeMachineVolume(fileManager &&
                                 fileManager->isDirectoryAtURL(volume->timeMachineBackupDirectoryURL()));

    // Locked only from here, where the shared device list is touched; the file system queries
    // above do not need it.
    std::lock_guard lock(m_lock);
    // Partitions of one disk share a device: "sda1" and "sda2" with the whole disk "sda" both join
    // device "sda". A disk that names no whole disk is its own device.
    const QString whole = disk.wholeDiskName.isEmpty() ? disk.mediaBSDName : disk.wholeDiskName;
    VTRLDevicePtr device;
    for (const VTRLDevicePtr& d : std::as_const(m_devices))
        if (d->identifier() == whole)
            device = d;
    if (!device) {
        device = std::make_shared<VTRLDevice>();
        device->setIdentifier(whole);
        const auto at = std::upper_bound(
            m_devices.begin(), m_devices.end(), device,
            [](const VTRLDevicePtr& a, const VTRLDevicePtr& b) { return a->identifier() < b->identifier(); });
        m_devices.insert(at, device);
    }
    QList<VTRLVolumePtr> members = device->volumes();
    // The volume is taken out before it is appended, so repeated updates do not list it twice, and
    // an equal older object gives way to the new one.
    members.removeIf([&](const VTRLVolumePtr& v) { return v == volume || v->isEqual(volume); });
    members.append(volume);
    device->setVolumes(members);
    return true;
}

void VTRLVolumeManager::searchVolumes()
{
    QStringList seen;
    for (const platform::MountEntry& mount : m_session->mountedFileSystems()) {
        const QString name = m_session->diskNameForMount(mount);
        if (name.isEmpty() || seen.contains(name))
            continue;
        const std::optional<platform::DiskDescription> disk = m_session->copyDescription(name);
        // A disk mounted several times is listed at its one volume path.
        if (!disk || disk->volumePath != mount.mountPoint)
            continue;
        // Noted only once the mount matches the volume path. For a disk mounted at /mnt/a and
        // /media/b with the volume path /media/b, the first mount is skipped without blocking the
        // second.
        seen << name;
        bool update = false;
        if (qualifies(disk) && isDisk(*disk, &update) && !update)
            addVolume(*disk);
    }
}

void VTRLVolumeManager::update()
{
    // Works on a copy, because addVolume() emits volumesChanged and the disk queries may take
    // time; the lock is not held across either.
    const QStringList names = pendingVolumes();
    QStringList done;
    for (const QString& name : names) {
        // A disk that went away, or whose volume is already listed, waits no longer.
        if (!m_session->diskExists(name) || volumeWithBSDName(name)) {
            done << name;
            continue;
        }
        const std::optional<platform::DiskDescription> disk = m_session->copyDescription(name);
        bool update = false;
        // A disk mounted outside the volumes folders also ends here, so its name keeps waiting
        // until it is unmounted, moved or gone.
        if (!disk || !isDisk(*disk, &update))
            continue; // not mounted yet
        // Mounted: listed now, or never while this mount lasts (an update image, an
        // archive image). A later mount of the disk brings it back.
        if (!update)
            addVolume(*disk);
        done << name;
    }
    if (done.isEmpty())
        return;
    // Only the finished names are removed, so a name added since the copy was made is kept for the
    // next tick.
    std::lock_guard lock(m_lock);
    for (const QString& name : std::as_const(done))
        m_pendingVolumes.removeAll(name);
}

void VTRLVolumeManager::diskAppearedOrMounted(const QString& name)
{
    const std::optional<platform::DiskDescription> disk = m_session->copyDescription(name);
    if (!qualifies(disk))
        return;
    // A listed volume is refreshed in place and does not join the pending names, so no
    // volumesChanged follows.
    if (const VTRLVolumePtr volume = volumeWithBSDName(name)) {
        updateVolume(volume, *disk);
        return;
    }
    std::lock_guard lock(m_lock);
    if (!m_pendingVolumes.contains(name)) {
        m_pendingVolumes.append(name);
        std::sort(m_pendingVolumes.begin(), m_pendingVolumes.end());
    }
}

void VTRLVolumeManager::diskUnmounted(const QString& name)
{
    // Runs before the lock is taken, as removeVolume() locks for itself and its signal is to go
    // out with the lock free.
    if (const VTRLVolumePtr volume = volumeWithBSDName(name))
        removeVolume(volume);
    std::lock_guard lock(m_lock);
    m_pendingVolumes.removeAll(name);
}

void VTRLVolumeManager::diskMountPathChanged(const QString& name, const QString& path)
{
    Q_UNUSED(path);
    const VTRLVolumePtr volume = volumeWithBSDName(name);
    // A disk that is not listed may have moved into a volumes folder, so it is treated like a new
    // mount and waits for the next tick.
    if (!volume) {
        diskAppearedOrMounted(name);
        return;
    }
    const std::optional<platform::DiskDescription> disk = m_session->copyDescription(name);
    const QUrl url = disk ? urlForVolume(*disk) : QUrl();
    // Moved out of the places where volumes live: no longer a volume.
    if (url.isEmpty()) {
        removeVolume(volume);
        return;
    }
    {
        // The new URL, the refreshed fields and the sort form one step for readers of the list,
        // who would otherwise find it out of order. updateVolume() and iconCache() lock again
        // inside, which is why the mutex has to be recursive.
        std::lock_guard lock(m_lock);
        volume->setURL(url);
        updateVolume(volume, *disk);
        std::sort(m_volumes.begin(), m_volumes.end(), urlLess);
    }
    emit volumesChanged();
}

void VTRLVolumeManager::diskDisappeared(const QString& name)
{
    std::lock_guard lock(m_lock);
    m_pendingVolumes.removeAll(name);
}

VTRLVolumePtr VTRLVolumeManager::volumeForURLIn(const QUrl& url) const
{
    VTRLVolumePtr best;
    VTRLVolumePtr startup;
    for (const VTRLVolumePtr& volume : volumes()) {
        // The startup volume is set aside because the system root is a parent of nearly every
        // path; it answers only when no other volume fits.
        if (volume->activeSystemVolume().value_or(false)) {
            startup = volume;
            continue;
        }
        const QUrl volumeURL = volume->url();
        // The deepest mount wins: for /media/a/b/c.txt with volumes at /media/a and /media/a/b,
        // the path lengths are 8 and 10, so the second is chosen.
        if (volumeURL == url || URLAdditions::isParentDirectoryOfURL(volumeURL, url))
            if (!best || volumeURL.path().size() > best->url().path().size())
                best = volume;
    }
    return best ? best : startup;
}

VTRLVolumePtr VTRLVolumeManager::volumeForURL(const QUrl& url)
{
    // May create the shared manager, and from another thread the first call then waits for the
    // main thread to do so.
    return volumeManager()->volumeForURLIn(url);
}

QMap<QString, QList<QUrl>> VTRLVolumeManager::balanceURLs(const QList<QUrl>& urls)
{
    QMap<QString, QList<QUrl>> groups;
    for (const QUrl& url : urls) {
        const VTRLVolumePtr volume = volumeForURL(url);
        const VTRLDevicePtr device = volume ? volume->device() : nullptr;
        if (!device || device->identifier().isEmpty())
            continue;
        QList<QUrl>& group = groups[device->identifier()];
        if (!group.contains(url))
            group.append(url);
    }
    // Sorted by path within each group; the groups themselves come in order of device identifier,
    // as the map keeps its keys sorted.
    for (QList<QUrl>& group : groups)
        std::sort(group.begin(), group.end(),
                  [](const QUrl& a, const QUrl& b) { return a.path() < b.path(); });
    return groups;
}

void VTRLVolumeManager::setIconCache(std::shared_ptr<VTRLIconCache> cache)
{
    std::lock_guard lock(m_lock);
    // Icons already given to volumes stay until their next update. Setting null brings back a
    // cache of the manager's own at the next iconCache().
    m_iconCache = std::move(cache);
}

std::shared_ptr<VTRLIconCache> VTRLVolumeManager::iconCache() const
{
    std::lock_guard lock(m_lock);
    if (!m_iconCache) {
        m_iconCache = std::make_shared<VTRLIconCache>();
        m_iconCache->setLazyLoading(true);
    }
    return m_iconCache;
}
