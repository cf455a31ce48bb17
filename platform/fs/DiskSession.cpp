/*
 * Keeps a snapshot of the mounts and block devices and turns the differences between two snapshots
 * into signals about disks. The constructor takes the first one; schedule() opens the watchers,
 * whose events lead to refresh(), which reads anew, compares, stores the result and then emits.
 * While the session is not scheduled, refresh() updates the snapshot silently. Mounts and devices
 * are joined by a disk name: the block device's name or, for a mount without one, its device
 * number. Descriptions are put together on request from the snapshot and cached probe results.
 */
#include "platform/fs/DiskSession.h"

#include "platform/fs/PseudoFileSystems.h"
#include "platform/system/DomainFolders.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// One kernel device event is a few hundred bytes; larger messages are cut and ignored.
constexpr size_t kUeventBufferBytes = 8192;

// Wants at least one character on each side of the first colon: "0:45" passes (1 > 0 and 1 < 3),
// while "0:" and ":5" do not. Digits are not checked.
bool isDeviceNumberName(const QString& name)
{
    const qsizetype colon = name.indexOf(u':');
    return colon > 0 && colon < name.size() - 1;
}

} // namespace

DiskSession::DiskSession(QObject* parent) : QObject(parent)
{
    // Read here so that queries have data before schedule(); nothing is watched or emitted yet.
    readTables(m_table, m_names);
    const QStringList names = BlockDevices::names();
    m_blockDevices = QSet<QString>(names.cbegin(), names.cend());
}

DiskSession::~DiskSession()
{
    closeWatchers();
}

void DiskSession::readTables(QList<MountEntry>& table, QHash<int, QString>& names) const
{
    table = MountTable::read();
    names.clear();
    // Mounts of pseudo file systems get no name. Looking one up by mount id gives an empty string,
    // which refresh() discards.
    for (const MountEntry& e : table)
        if (!isPseudoFileSystemType(e.fsType))
            names.insert(e.mountId, diskNameForMount(e));
}

QString DiskSession::diskNameForMount(const MountEntry& mount) const
{
    const QString block = BlockDevices::nameForMount(mount);
    return block.isEmpty() ? mount.deviceNumber() : block;
}

const MountEntry* DiskSession::systemRootMount() const
{
    // The pointer leads into m_table, so it must not be kept across a refresh(), which replaces
    // the table.
    return MountTable::mountContaining(m_table, systemRoot());
}

QList<MountEntry> DiskSession::mountedFileSystems() const
{
    QList<MountEntry> mounts;
    for (const MountEntry& e : m_table)
        if (!isPseudoFileSystemType(e.fsType))
            mounts << e;
    return mounts;
}

// The mount that stands for a disk: the first of its mounts at a place where volumes
// live (the system root's mount, the volume folders), else its first mount. A device
// mounted twice (bind mounts) is one disk with one path.
const MountEntry* DiskSession::primaryMount(const QList<MountEntry>& table, const QHash<int, QString>& names,
                                            const QString& disk) const
{
    // Looked up in the table that was passed in, because the loop compares addresses. It also lets
    // refresh() ask the same question of the old table and the new one.
    const MountEntry* rootMount = MountTable::mountContaining(table, systemRoot());
    const MountEntry* first = nullptr;
    for (const MountEntry& e : table) {
        if (isPseudoFileSystemType(e.fsType) || names.value(e.mountId) != disk)
            continue;
        if (&e == rootMount || MountTable::isInVolumeFolder(e.mountPoint))
            return &e;
        if (!first)
            first = &e;
    }
    return first;
}

QString DiskSession::primaryMountPoint(const QList<MountEntry>& table, const QHash<int, QString>& names,
                                       const QString& disk) const
{
    const MountEntry* mount = primaryMount(table, names, disk);
    // An empty string means the disk has no mount; refresh() tells mounting and unmounting apart
    // by it.
    return mount ? mount->mountPoint : QString();
}

BlockDevices::Identifiers DiskSession::identifiers(const QString& name)
{
    // Whatever the probe answered is kept, an empty answer included, until refresh() drops the
    // name.
    auto it = m_probed.find(name);
    if (it == m_probed.end())
        it = m_probed.insert(name, BlockDevices::probe(name));
    return *it;
}

bool DiskSession::qualifies(const QString& name)
{
    const std::optional<DiskDescription> d = copyDescription(name);
    return d && (!d->mediaUUID.isEmpty() || !d->volumeUUID.isEmpty());
}

std::optional<DiskDescription> DiskSession::copyDescription(const QString& name)
{
    // The device must be in the last snapshot and still exist now. A name that fails this can
    // still be described through its mount.
    const bool block = m_blockDevices.contains(name) && BlockDevices::exists(name);
    const MountEntry* mount = primaryMount(m_table, m_names, name);
    if (!block && !mount)
        return std::nullopt;
    DiskDescription d;
    d.mediaBSDName = name;
    if (block) {
        const BlockDevices::Identifiers ids = identifiers(name);
        d.mediaUUID = ids.mediaUUID;
        d.volumeUUID = ids.volumeUUID;
        d.fsType = ids.fsType;
        d.wholeDiskName = BlockDevices::wholeDisk(name);
        d.diskImagePath = BlockDevices::loopBackingFile(name);
    }
    // A disk known only by its mount, or one for which no whole disk was found, stands as its own
    // whole disk.
    if (d.wholeDiskName.isEmpty())
        d.wholeDiskName = name;
    // The mount's file system type replaces the probed one, while a probed volume uuid is kept and
    // only an empty one is filled in.
    if (mount) {
        d.volumePath = mount->mountPoint;
        d.fsType = mount->fsType;
        d.major = mount->major;
        d.minor = mount->minor;
        // A volume always has a uuid; file systems that carry none get one from their
        // device number.
        if (d.volumeUUID.isEmpty())
            d.volumeUUID = BlockDevices::syntheticUUID(mount->major, mount->minor);
    }
    // Has to follow both blocks above, since either may set the type.
    d.networkVolume = MountTable::isNetworkFileSystem(d.fsType);
    return d;
}

bool DiskSession::diskExists(const QString& name) const
{
    // Block devices are looked up live, whereas device number names are matched against the last
    // snapshot. Any other name that is no block device is refused without a search.
    if (BlockDevices::exists(name))
        return true;
    if (!isDeviceNumberName(name))
        return false;
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it)
        if (it.value() == name)
            return true;
    return false;
}

void DiskSession::schedule()
{
    if (m_scheduled)
        return;
    // Set before refresh(), which emits nothing while this is false.
    m_scheduled = true;
    // Opened before the reading below, so that a change falling between the two still raises an
    // event.
    openWatchers();
    // Catch what changed since the session was made, then tell of every disk present.
    refresh();
    QStringList present(m_blockDevices.cbegin(), m_blockDevices.cend());
    std::sort(present.begin(), present.end());
    // A slot may call unschedule(), so the flag is tested again for each disk. The loop runs over
    // a copy, which a refresh() from a slot cannot disturb.
    for (const QString& name : present)
        if (m_scheduled && qualifies(name))
            emit diskAppeared(name);
}

void DiskSession::unschedule()
{
    m_scheduled = false;
    closeWatchers();
}

void DiskSession::refresh()
{
    QList<MountEntry> table;
    QHash<int, QString> names;
    readTables(table, names);
    // A real mount table is never empty: an empty reading is a table being rewritten.
    if (table.isEmpty())
        return;
    const MountChanges changes = MountTable::diff(m_table, table);
    QSet<QString> affected;
    for (const MountEntry& e : changes.added)
        affected.insert(names.value(e.mountId));
    // The new map no longer knows a removed mount's id, so its disk name comes from the old one.
    for (const MountEntry& e : changes.removed)
        affected.insert(m_names.value(e.mountId));
    for (const auto& [before, after] : changes.moved)
        affected.insert(names.value(after.mountId));
    // Stems from pseudo file systems, which have no name.
    affected.remove(QString());

    struct Change
    {
        QString disk;
        QString before;
        QString after;
    };
    QList<Change> mountChanges;
    // Each disk is reduced to its main mount point before and after. If a disk at "/media/a" gains
    // a second mount that does not become the main one, both strings are equal and nothing is
    // emitted.
    for (const QString& disk : affected)
        mountChanges.append(
            {disk, primaryMountPoint(m_table, m_names, disk), primaryMountPoint(table, names, disk)});
    std::sort(mountChanges.begin(), mountChanges.end(),
              [](const Change& a, const Change& b) { return a.disk < b.disk; });

    const QStringList blockNames = BlockDevices::names();
    const QSet<QString> blockDevices(blockNames.cbegin(), blockNames.cend());
    QStringList appeared;
    QStringList disappeared;
    for (const QString& name : blockNames)
        if (!m_blockDevices.contains(name))
            appeared << name;
    for (const QString& name : std::as_const(m_blockDevices))
        if (!blockDevices.contains(name))
            disappeared << name;
    // A QSet has no fixed order; sorting makes the order of the signals repeatable.
    std::sort(disappeared.begin(), disappeared.end());

    // Stored before anything is emitted, so a slot that calls copyDescription() sees the new
    // state.
    m_table = table;
    m_names = names;
    m_blockDevices = blockDevices;
    // A name may later be given to another device, so its old identifiers must not survive.
    for (const QString& name : disappeared)
        m_probed.remove(name);
    for (const Change& c : std::as_const(mountChanges))
        if (c.before.isEmpty()) // a new file system may sit where an old one was
            m_probed.remove(c.disk);

    // The snapshot and the cache are up to date by now; only the signals depend on being
    // scheduled. They are driven by local lists, so a slot that causes another refresh() does not
    // alter these loops.
    if (!m_scheduled)
        return;
    // Removals first, so a disk that went and came back is seen in that order.
    for (const Change& c : std::as_const(mountChanges))
        if (!c.before.isEmpty() && c.after.isEmpty())
            emit diskUnmounted(c.disk);
    for (const QString& name : std::as_const(disappeared))
        emit diskDisappeared(name);
    // qualifies() probes the device if need be and holds back one that has neither a media nor a
    // volume uuid.
    for (const QString& name : std::as_const(appeared))
        if (qualifies(name))
            emit diskAppeared(name);
    // Going from "" to "/media/a" is a mount, and from "/media/a" to "/media/b" a changed path.
    // Mounts come after the appearances, so a new disk is announced before its mount.
    for (const Change& c : std::as_const(mountChanges)) {
        if (c.before.isEmpty() && !c.after.isEmpty())
            emit diskMounted(c.disk);
        else if (!c.before.isEmpty() && !c.after.isEmpty() && c.before != c.after)
            emit diskMountPathChanged(c.disk, c.after);
    }
}

void DiskSession::openWatchers()
{
    const QString mountInfo = MountTable::mountInfoPath();
    const bool kernelTables =
        mountInfo.startsWith(QLatin1String("/proc/")) && BlockDevices::sysfsRoot() == QLatin1String("/sys");
    // Change events exist only for the kernel's own tables. If either the mount table or the sysfs
    // root lies elsewhere, a timer calls refresh() instead and no descriptor is opened.
    if (!kernelTables) {
        m_pollTimer = std::make_unique<QTimer>();
        m_pollTimer->setInterval(kFixturePollMs);
        connect(m_pollTimer.get(), &QTimer::timeout, this, &DiskSession::refresh);
        m_pollTimer->start();
        return;
    }
    // The kernel flags the mount table with an exceptional condition when it changes.
    m_mountInfoFd.reset(::open(QFile::encodeName(mountInfo).constData(), O_RDONLY | O_CLOEXEC));
    if (m_mountInfoFd) {
        m_mountNotifier = std::make_unique<QSocketNotifier>(m_mountInfoFd.get(), QSocketNotifier::Exception);
        connect(m_mountNotifier.get(), &QSocketNotifier::activated, this, &DiskSession::refresh);
    }
    // Block devices coming and going: the kernel's device events.
    m_ueventFd.reset(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT));
    if (m_ueventFd) {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = 1; // the kernel's own events
        if (::bind(m_ueventFd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            // Without this socket mount changes still arrive, and the refresh() they cause
            // compares the block devices as well.
            m_ueventFd.reset();
        } else {
            m_ueventNotifier = std::make_unique<QSocketNotifier>(m_ueventFd.get(), QSocketNotifier::Read);
            connect(m_ueventNotifier.get(), &QSocketNotifier::activated, this,
                    &DiskSession::readKernelEvents);
        }
    }
}

void DiskSession::closeWatchers()
{
    // The notifiers go before the descriptors they watch, as a QSocketNotifier must not outlive
    // its open descriptor. Resetting what is already empty does nothing, so this may run twice, as
    // it does when unschedule() is followed by the destructor.
    m_pollTimer.reset();
    m_mountNotifier.reset();
    m_ueventNotifier.reset();
    m_mountInfoFd.reset();
    m_ueventFd.reset();
}

void DiskSession::readKernelEvents()
{
    bool blockEvent = false;
    char buffer[kUeventBufferBytes];
    // The socket does not block, so the loop takes all waiting messages and ends when recvmsg has
    // no more. A burst of events thus costs a single refresh().
    for (;;) {
        sockaddr_nl sender{};
        iovec iov{buffer, sizeof buffer};
        // Built anew for each message because recvmsg writes the address length and the flags back
        // into it.
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(m_ueventFd.get(), &message, 0);
        if (n <= 0)
            break;
        // Only the kernel (port 0) speaks for devices; a truncated message is ignored.
        if (sender.nl_pid != 0 || (message.msg_flags & MSG_TRUNC))
            continue;
        // The fields of an event are separated by NULs. Giving the length keeps the bytes behind
        // the first NUL, so contains() searches the whole message.
        const QByteArray event(buffer, n);
        if (event.contains(QByteArrayLiteral("SUBSYSTEM=block")))
            blockEvent = true;
    }
    // The event only triggers a full comparison; which device it concerned is not read from it.
    if (blockEvent)
        refresh();
}

} // namespace platform
