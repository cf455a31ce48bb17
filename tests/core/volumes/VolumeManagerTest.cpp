/*
 * Drives the volume manager through simulated mounts, moves and unplugged disks, then checks which
 * volumes, devices and notices come out. A test edits the fixture's mount table and sysfs; nothing
 * is really mounted, and a volume's contents are plain files in the fixture tree. The session
 * reads the tables on refresh() or by its own poll, a new disk waits in pendingVolumes(), and
 * update(), by hand or by the timer, decides whether to list it. The fixture is set up before the
 * manager, so that the manager reads its tables. The last test mounts a tmpfs in the kernel's own
 * tables instead.
 */
#include "core/volumes/VTRLVolumeManager.h"

#include "platform/fs/BlockDevices.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// contents.
QStringList urlsOf(const QList<VTRLVolumePtr>& volumes)
{
    QStringList paths;
    for (const VTRLVolumePtr& v : volumes)
        paths << v->url().toLocalFile();
    return paths;
}

QStringList identifiersOf(const QList<VTRLDevicePtr>& devices)
{
    QStringList names;
    for (const VTRLDevicePtr& d : devices)
        names << d->identifier();
    return names;
}

// Compares the whole local path, so a volume mounted above or below the path does not match. Null
// means not listed, which the tests use to check that a volume has gone.
VTRLVolumePtr volumeAt(const VTRLVolumeManager& manager, const QString& path)
{
    for (const VTRLVolumePtr& v : manager.volumes())
        if (v->url().toLocalFile() == path)
            return v;
    return nullptr;
}

// Counts the change notices of a manager.
struct ChangeCounter
{
    // The lambda keeps a pointer to this counter, so the counter has to stay alive and at its
    // address while the manager can still emit.
    explicit ChangeCounter(VTRLVolumeManager* manager)
    {
        QObject::connect(manager, &VTRLVolumeManager::volumesChanged, [this] { ++n; });
    }
    int count() const { return n; }
    void clear() { n = 0; }
    int n = 0;
};

// A fixture root with a mount table and sysfs of its own; the root's file system is
// "vda" (254:0) mounted at "/".
class VolumeFixture
{
public:
    VolumeFixture() : mounts(tree) {}
    // The name may hold a slash: "One/Inner" gives a mount point inside the volume "One".
    QString volume(const QString& name) const { return tree.path("/Volumes/" + name); }

    // Declared before mounts because members are built in declaration order and mounts takes the
    // tree in its constructor.
    FixtureTree tree;
    MountFixture mounts;
};

// Serves events until the manager ran `ticks` more ticks of its timer.
bool waitForTicks(const VTRLVolumeManager& manager, int ticks)
{
    // The target is relative to the ticks already done: at count 5 with 2 asked for, it waits for
    // 7. The test is >= because more than one tick may run between two looks at the count.
    const int until = manager.tickCount() + ticks;
    return waitUntil([&] { return manager.tickCount() >= until; });
}

// A manager that follows the fixture's tables (it does once its first tick ran).
std::unique_ptr<VTRLVolumeManager> startedManager()
{
    auto manager = std::make_unique<VTRLVolumeManager>();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function has to return the manager.
    EXPECT_TRUE(waitForTicks(*manager, 1));
    return manager;
}

} // namespace

// Each case gets a fixture and a manager of its own, and no tick is waited for: the constructor
// alone has to list the startup volume. What varies is sourceURL, which follows a link in /Volumes
// that leads to the root.
TEST(VolumeManager, StartupVolumeIsAlwaysListed)
{
    struct Case
    {
        const char* what;
        QList<std::pair<QString, QString>> links; // name in /Volumes -> target below the root ("" = root)
        QString source;                           // expected, below the root ("" = the root itself)
    };
    // In the third case .Hidden also leads to the root, so passing it over depends on its name,
    // while Apps is passed over for its target. Zed is what remains.
    const Case cases[] = {
        {"no link: its own URL", {}, ""},
        {"a link to the root", {{"System", ""}}, "/Volumes/System"},
        {"hidden links and links elsewhere are passed over",
         {{".Hidden", ""}, {"Apps", "/Applications"}, {"Zed", ""}},
         "/Volumes/Zed"},
    };
    for (const Case& c : cases) {
        VolumeFixture f;
        // Made first so that the Apps link has a real folder to lead to and is passed over for
        // where it leads, not for being broken.
        f.tree.mkdir(f.tree.path("/Applications"));
        f.tree.mkdir(f.tree.path("/Volumes"));
        for (const auto& [name, target] : c.links)
            QFile::link(f.tree.path(target.isEmpty() ? "/" : target), f.tree.path("/Volumes/" + name));
        VTRLVolumeManager manager;
        // Fatal, because first() on an empty list is not allowed.
        ASSERT_EQ(manager.volumes().size(), 1) << c.what;
        const VTRLVolumePtr startup = manager.volumes().first();
        EXPECT_EQ(startup->url(), QUrl::fromLocalFile(f.tree.root())) << c.what;
        EXPECT_EQ(startup->activeSystemVolume(), true) << c.what;
        EXPECT_EQ(manager.activeSystemVolume(), startup) << c.what;
        EXPECT_EQ(startup->sourceURL(), QUrl::fromLocalFile(f.tree.path(c.source.isEmpty() ? "/" : c.source)))
            << c.what;
        // Nothing readable on the device: the uuid is made from its device number.
        EXPECT_EQ(startup->uuid(), platform::BlockDevices::syntheticUUID(254, 0)) << c.what;
        EXPECT_EQ(startup->identifier(), "vda") << c.what;
        ASSERT_TRUE(startup->device()) << c.what;
        EXPECT_EQ(startup->device()->identifier(), "vda") << c.what;
        // The value is optional, so an unset one would fail here too: unknown is not the same as
        // false.
        EXPECT_EQ(startup->blessed(), false) << c.what;
        EXPECT_EQ(startup->networkVolume(), false) << c.what;
        EXPECT_TRUE(startup->diskImageURL().isEmpty()) << c.what;
        EXPECT_TRUE(startup->icon()) << c.what;
    }
}

TEST(VolumeManager, StartupVolumeWithoutBlockDeviceOrUuid)
{
    // A container's root: an overlay with no device behind it.
    FixtureTree tree;
    MountFixture mounts(tree);
    // The fixture's own root mount leaves the table first, so that the overlay takes its place at
    // "/".
    mounts.unmount(1);
    mounts.mount(0, 30, QStringLiteral("/"), QStringLiteral("overlay"), QStringLiteral("overlay"));
    // With this file written blessed is expected to be true; the startup test above writes none
    // and expects false.
    tree.writeFile(tree.path("/etc/os-release"), "ID=debian\n");
    VTRLVolumeManager manager;
    const VTRLVolumePtr startup = manager.activeSystemVolume();
    ASSERT_TRUE(startup);
    // With no block device to name it, the volume goes by its device number as major:minor, here 0
    // and 30. Its device takes the same name.
    EXPECT_EQ(startup->identifier(), "0:30");
    EXPECT_EQ(startup->uuid(), platform::BlockDevices::syntheticUUID(0, 30));
    EXPECT_EQ(startup->blessed(), true);
    EXPECT_EQ(identifiersOf(manager.devices()), QStringList{"0:30"});
}

// Eight mounts go into the table and four are listed beside the root: Stick, Disk Image, Other and
// Share. Removed, Update, the folder under /srv and Kernel each fail for a different reason.
TEST(VolumeManager, WhatIsListedAmongMounts)
{
    VolumeFixture f;
    auto& m = f.mounts;
    m.addBlockDevice("sdb", 8, 16);
    m.addBlockDevice("sdb1", 8, 17, "sdb");
    m.addBlockDevice("loop0", 7, 0);
    m.addBlockDevice("loop1", 7, 1);
    m.addBlockDevice("loop2", 7, 2);
    m.addBlockDevice("loop3", 7, 3);
    const QString image = f.tree.base() + "/Downloads/Disk Image.img";
    m.setLoopBackingFile("loop0", image);
    // The extension is in capitals here and in small letters in the later image test, so it has to
    // be recognised in either case.
    m.setLoopBackingFile("loop1", f.tree.base() + "/Archives/Removed.VXA");
    m.setLoopBackingFile("loop2", f.tree.base() + "/Downloads/Update.img");
    m.setLoopBackingFile("loop3", f.tree.base() + "/Downloads/Other.img");
    const QString uuid = "11111111-2222-4333-8444-555555555555";
    m.setVolumeUUID("sdb1", uuid);
    m.mount(8, 17, f.volume("Stick"), "ext2", "/dev/sdb1");
    m.mount(7, 0, f.volume("Disk Image"), "iso9660", "/dev/loop0");
    m.mount(7, 1, f.volume("Removed"), "hfsplus", "/dev/loop1");
    m.mount(7, 2, f.volume("Update"), "hfsplus", "/dev/loop2");
    m.mount(7, 3, f.volume("Other"), "hfsplus", "/dev/loop3");
    m.mount(0, 50, f.volume("Share"), "nfs4", "server:/export");
    m.mount(0, 51, f.tree.base() + "/srv/data", "ext4", "/dev/sdz"); // outside every volumes folder
    // Lies in the volumes folder like the others, so its place cannot be what keeps it out; its
    // file system type is.
    m.mount(0, 52, f.volume("Kernel"), "proc", "proc");
    // The product's update image: its marker folder, naming the application.
    f.tree.writeFile(f.volume("Update") + "/.update/OrbeckUpdateInstaller", "#!/bin/sh\n");
    // Ends with a newline here and without one in the later image test; the name has to match both
    // ways.
    f.tree.writeFile(f.volume("Update") + "/.update/appnamefile", "Vantrel.app\n");
    // Another application's update folder is an ordinary volume.
    f.tree.writeFile(f.volume("Other") + "/.update/OrbeckUpdateInstaller", "#!/bin/sh\n");
    f.tree.writeFile(f.volume("Other") + "/.update/appnamefile", "Else.app\n");
    f.tree.mkdir(f.volume("Stick") + "/Backups.backupdb");
    // Has the backup folder's name but is a file, so the name alone must not make Share a Time
    // Machine volume.
    f.tree.writeFile(f.volume("Share") + "/Backups.backupdb", "a file, not the folder");

    VTRLVolumeManager manager;
    // The order counts too: the root comes first and the others follow by path, although Stick was
    // mounted before Disk Image.
    EXPECT_EQ(urlsOf(manager.volumes()),
              QStringList({f.tree.root(), f.volume("Disk Image"), f.volume("Other"), f.volume("Share"),
                           f.volume("Stick")}));
    // Stick is on sdb1 but its device is the whole disk, sdb. The network share has no block
    // device and appears as 0:50. The images left out, loop1 and loop2, must not leave a device
    // here.
    EXPECT_EQ(identifiersOf(manager.devices()), QStringList({"0:50", "loop0", "loop3", "sdb", "vda"}));

    const VTRLVolumePtr disk = volumeAt(manager, f.volume("Disk Image"));
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->diskImageURL(), QUrl::fromLocalFile(image));
    EXPECT_EQ(disk->activeSystemVolume(), false);
    EXPECT_EQ(disk->sourceURL(), disk->url());

    const VTRLVolumePtr stick = volumeAt(manager, f.volume("Stick"));
    ASSERT_TRUE(stick);
    EXPECT_EQ(stick->uuid(), uuid);
    EXPECT_EQ(stick->identifier(), "sdb1");
    EXPECT_EQ(stick->device()->identifier(), "sdb");
    EXPECT_EQ(stick->timeMachineVolume(), true);
    EXPECT_EQ(stick->localizedURL(), stick->url()); // plain folders show their own names
    EXPECT_TRUE(stick->diskImageURL().isEmpty());

    const VTRLVolumePtr share = volumeAt(manager, f.volume("Share"));
    ASSERT_TRUE(share);
    EXPECT_EQ(share->networkVolume(), true);
    EXPECT_EQ(share->timeMachineVolume(), false);

    // Sizes are the file system's.
    struct statvfs fs
    {};
    ASSERT_EQ(::statvfs(QFile::encodeName(f.volume("Stick")).constData(), &fs), 0);
    // statvfs counts blocks in units of f_frsize, so 262144 blocks of 4096 bytes are 1 GiB. The
    // cast comes before the multiplication so that the product is worked out in 64 bits.
    EXPECT_EQ(stick->totalBytes(), quint64(fs.f_blocks) * fs.f_frsize);
    // The amount is not compared with fs, because free space can change between the manager's
    // reading and this one.
    EXPECT_TRUE(stick->freeBytes().has_value());
    EXPECT_EQ(stick->usedBytes(), *stick->totalBytes() - *stick->freeBytes());
}

// Goes through the same life of a mount twice: first by calling refresh() and update() directly,
// which shows each stage, then with the session's poll and the manager's timer doing the work.
TEST(VolumeManager, MountsComeAndGoWithinTwoTicksWithOneNotice)
{
    VolumeFixture f;
    auto manager = startedManager();
    ChangeCounter changes(manager.get());

    // Step by step: the session notices the mount, the disk waits, the next tick lists it.
    const int id = f.mounts.mount(0, 77, f.volume("Scratch"), "tmpfs", "tmpfs");
    // No events are served between the steps of this part, so the timer cannot tick in between and
    // list the disk early.
    manager->session()->refresh();
    EXPECT_EQ(manager->pendingVolumes(), QStringList{"0:77"});
    EXPECT_EQ(manager->volumes().size(), 1);
    manager->update();
    EXPECT_TRUE(manager->pendingVolumes().isEmpty());
    ASSERT_TRUE(volumeAt(*manager, f.volume("Scratch")));
    EXPECT_EQ(changes.count(), 1);
    f.mounts.unmount(id);
    // Leaving takes no tick: the refresh alone removes the volume, sends the second notice and
    // drops the device that held nothing else.
    manager->session()->refresh();
    EXPECT_FALSE(volumeAt(*manager, f.volume("Scratch")));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(identifiersOf(manager->devices()), QStringList{"vda"});

    // On their own: the table is noticed by the session's poll, listed at the next tick.
    // Counted in the manager's ticks (done before the event), so a slow machine changes
    // nothing.
    changes.clear();
    // -1 means not seen yet. The lambdas below write a value just once, so later signals do not
    // move the first sighting.
    int noticedAt = -1;
    int listedAt = -1;
    const auto noticed = [&] {
        if (noticedAt < 0)
            noticedAt = manager->tickCount();
    };
    // Either signal may be the first to tell of the disk, so both lead to the same lambda.
    QObject::connect(manager->session(), &platform::DiskSession::diskAppeared, manager.get(), noticed);
    QObject::connect(manager->session(), &platform::DiskSession::diskMounted, manager.get(), noticed);
    QObject::connect(manager.get(), &VTRLVolumeManager::volumesChanged, manager.get(), [&] {
        if (listedAt < 0)
            listedAt = manager->tickCount();
    });
    const int again = f.mounts.mount(0, 78, f.volume("Again"), "tmpfs", "tmpfs");
    EXPECT_TRUE(waitUntil([&] { return volumeAt(*manager, f.volume("Again")) != nullptr; }));
    ASSERT_GE(noticedAt, 0);
    // Equal counts mean one tick apart. If 5 ticks were done when the disk was noticed, the sixth
    // lists it and sends the notice before it counts itself, so both read 5.
    EXPECT_EQ(listedAt, noticedAt) << "listed by the tick after the one it was noticed in";
    // Gives a surplus notice two more ticks to turn up before the count is checked.
    ASSERT_TRUE(waitForTicks(*manager, 2));
    EXPECT_EQ(changes.count(), 1);
    f.mounts.unmount(again);
    EXPECT_TRUE(waitUntil([&] { return volumeAt(*manager, f.volume("Again")) == nullptr; }));
    ASSERT_TRUE(waitForTicks(*manager, 2));
    EXPECT_EQ(changes.count(), 2);
}

TEST(VolumeManager, ImagesThatAreNeverListedLeaveNothingBehind)
{
    VolumeFixture f;
    f.mounts.addBlockDevice("loop1", 7, 1);
    f.mounts.addBlockDevice("loop2", 7, 2);
    f.mounts.setLoopBackingFile("loop1", f.tree.base() + "/x.vxa");
    f.mounts.setLoopBackingFile("loop2", f.tree.base() + "/update.img");
    f.tree.writeFile(f.volume("Update") + "/.update/OrbeckUpdateInstaller");
    f.tree.writeFile(f.volume("Update") + "/.update/appnamefile", "Vantrel.app");
    auto manager = startedManager();
    ChangeCounter changes(manager.get());
    f.mounts.mount(7, 1, f.volume("Archive"), "hfsplus", "/dev/loop1");
    f.mounts.mount(7, 2, f.volume("Update"), "hfsplus", "/dev/loop2");
    manager->session()->refresh();
    // Both images wait like any other disk: noticing a mount does not judge it, update() does.
    EXPECT_EQ(manager->pendingVolumes(), QStringList({"loop1", "loop2"}));
    manager->update();
    // Neither listed, no device made for them, and no endless retry.
    EXPECT_EQ(manager->volumes().size(), 1);
    EXPECT_EQ(identifiersOf(manager->devices()), QStringList{"vda"});
    EXPECT_TRUE(manager->pendingVolumes().isEmpty());
    EXPECT_EQ(changes.count(), 0);
}

// A device lives as long as one of its volumes is mounted. Both partitions name sdb as their
// parent, so they have to end up on one device object.
TEST(VolumeManager, PartitionsShareTheirDisk)
{
    VolumeFixture f;
    auto& m = f.mounts;
    m.addBlockDevice("sdb", 8, 16);
    m.addBlockDevice("sdb1", 8, 17, "sdb");
    m.addBlockDevice("sdb2", 8, 18, "sdb");
    const int one = m.mount(8, 17, f.volume("One"), "ext4", "/dev/sdb1");
    const int two = m.mount(8, 18, f.volume("Two"), "ext4", "/dev/sdb2");
    auto manager = startedManager();
    EXPECT_EQ(identifiersOf(manager->devices()), QStringList({"sdb", "vda"}));
    // "sdb" sorts before "vda", so the first device is the shared disk. The pointer is kept to
    // show below that the same object loses its volumes one by one.
    const VTRLDevicePtr sdb = manager->devices().first();
    EXPECT_EQ(urlsOf(sdb->volumes()), QStringList({f.volume("One"), f.volume("Two")}));
    EXPECT_EQ(volumeAt(*manager, f.volume("One"))->device(), sdb);

    m.unmount(one);
    manager->session()->refresh();
    EXPECT_EQ(identifiersOf(manager->devices()), QStringList({"sdb", "vda"}));
    EXPECT_EQ(urlsOf(sdb->volumes()), QStringList({f.volume("Two")}));
    m.unmount(two);
    manager->session()->refresh();
    EXPECT_EQ(identifiersOf(manager->devices()), QStringList({"vda"}));
}

TEST(VolumeManager, AMovedMountMovesItsVolume)
{
    VolumeFixture f;
    f.mounts.addBlockDevice("sdb1", 8, 17);
    const int id = f.mounts.mount(8, 17, f.volume("Old"), "ext4", "/dev/sdb1");
    auto manager = startedManager();
    ChangeCounter changes(manager.get());
    // Held across the move: the checks below read the new path from this same object, so a volume
    // removed and made anew would fail them.
    const VTRLVolumePtr volume = volumeAt(*manager, f.volume("Old"));
    ASSERT_TRUE(volume);

    f.mounts.move(id, f.volume("New"));
    manager->session()->refresh();
    EXPECT_EQ(volume->url(), QUrl::fromLocalFile(f.volume("New")));
    EXPECT_EQ(volume->sourceURL(), volume->url());
    // The startup volume and the moved one. A third would mean that the old path had stayed
    // listed.
    EXPECT_EQ(manager->volumes().size(), 2);
    EXPECT_EQ(changes.count(), 1);

    // Moved out of the volumes folders: no longer a volume.
    f.mounts.move(id, f.tree.base() + "/srv/data");
    manager->session()->refresh();
    EXPECT_FALSE(manager->volumeWithBSDName("sdb1"));
    EXPECT_EQ(changes.count(), 2);
}

// Waiting is tied to the disk and not to a mount: the disk waits while it is present, is formatted
// and has no mount in a volumes folder.
TEST(VolumeManager, APendingDiskThatLeavesIsDropped)
{
    VolumeFixture f;
    auto manager = startedManager();
    // A formatted disk is plugged in but not mounted: it waits.
    f.mounts.addBlockDevice("sdc1", 8, 33);
    // The UUID is what makes the disk count as formatted; sdd1 below gets none and never waits.
    f.mounts.setVolumeUUID("sdc1", "22222222-2222-4333-8444-555555555555");
    manager->session()->refresh();
    EXPECT_EQ(manager->pendingVolumes(), QStringList{"sdc1"});
    manager->update();
    EXPECT_EQ(manager->pendingVolumes(), QStringList{"sdc1"});
    // Mounted outside the volumes folders it still waits; unplugged it is forgotten.
    f.mounts.mount(8, 33, f.tree.base() + "/elsewhere", "ext2", "/dev/sdc1");
    manager->session()->refresh();
    manager->update();
    EXPECT_EQ(manager->pendingVolumes(), QStringList{"sdc1"});
    f.mounts.removeBlockDevice("sdc1");
    // No refresh comes before this, so update() itself has to find that the waiting disk is gone,
    // even though its mount is still in the table.
    manager->update();
    EXPECT_TRUE(manager->pendingVolumes().isEmpty());
    // An unformatted disk never waits.
    f.mounts.addBlockDevice("sdd1", 8, 49);
    manager->session()->refresh();
    EXPECT_TRUE(manager->pendingVolumes().isEmpty());
}

TEST(VolumeManager, VolumeOfAURLAndURLsByDevice)
{
    VolumeFixture f;
    auto& m = f.mounts;
    m.addBlockDevice("sdb", 8, 16);
    m.addBlockDevice("sdb1", 8, 17, "sdb");
    m.addBlockDevice("sdb2", 8, 18, "sdb");
    m.mount(8, 17, f.volume("One"), "ext4", "/dev/sdb1");
    m.mount(8, 18, f.volume("One/Inner"), "ext4", "/dev/sdb2");
    m.mount(0, 60, f.volume("Scratch"), "tmpfs", "tmpfs");
    // A shared manager left by an earlier test would still hold that test's volumes; dropping it
    // makes the next call build one from this fixture.
    VTRLVolumeManager::destroyVolumeManager();
    VTRLVolumeManager* shared = VTRLVolumeManager::volumeManager();
    ASSERT_TRUE(shared);
    EXPECT_EQ(VTRLVolumeManager::volumeManager(), shared);

    struct Case
    {
        QString path;
        QString volume;
    };
    // The last path lies under no volume of the fixture and still gets the startup volume, so the
    // lookup has an answer for unknown places as well.
    const Case cases[] = {
        {f.volume("One") + "/docs/a.txt", f.volume("One")},
        {f.volume("One"), f.volume("One")},
        {f.volume("One/Inner") + "/b.txt", f.volume("One/Inner")}, // the innermost volume
        {f.volume("OneMore") + "/c.txt", f.tree.root()},           // only a name that begins alike
        {f.tree.home() + "/x", f.tree.root()},
        {"/elsewhere/entirely", f.tree.root()},
    };
    for (const Case& c : cases) {
        const VTRLVolumePtr volume = VTRLVolumeManager::volumeForURL(QUrl::fromLocalFile(c.path));
        ASSERT_TRUE(volume) << c.path.toStdString();
        EXPECT_EQ(volume->url().toLocalFile(), c.volume) << c.path.toStdString();
    }

    const QUrl a = QUrl::fromLocalFile(f.volume("One") + "/a");
    const QUrl b = QUrl::fromLocalFile(f.volume("One/Inner") + "/b");
    const QUrl home = QUrl::fromLocalFile(f.tree.home() + "/h");
    const QUrl scratch = QUrl::fromLocalFile(f.volume("Scratch") + "/s");
    // Five URLs go in and four come out, because the second a is dropped. One and One/Inner are on
    // different partitions but share the group sdb, since the key is the device and not the
    // volume.
    const QMap<QString, QList<QUrl>> groups = VTRLVolumeManager::balanceURLs({b, home, a, scratch, a});
    EXPECT_EQ(groups.keys(), QStringList({"0:60", "sdb", "vda"}));
    EXPECT_EQ(groups.value("sdb"), QList<QUrl>({b, a})); // by path text: "Inner" before "a"
    EXPECT_EQ(groups.value("vda"), QList<QUrl>({home}));
    EXPECT_EQ(groups.value("0:60"), QList<QUrl>({scratch}));
    // Leaves no shared manager behind that was built on this fixture, which ends with the test.
    VTRLVolumeManager::destroyVolumeManager();
}

TEST(VolumeManager, CleanStopsFollowingAndKeepsTheSharedManager)
{
    VolumeFixture f;
    auto manager = startedManager();
    manager->clean();
    f.mounts.mount(0, 90, f.volume("Late"), "tmpfs", "tmpfs");
    // The session sees the mount; the manager hears nothing of it.
    manager->session()->refresh();
    // A notice may be queued rather than delivered at once, so the queue is emptied before the
    // volume's absence is taken as proof.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_FALSE(volumeAt(*manager, f.volume("Late")));
    EXPECT_TRUE(manager->pendingVolumes().isEmpty());

    // The shared manager stays when it stops following (other threads may hold it).
    VTRLVolumeManager::destroyVolumeManager();
    VTRLVolumeManager* shared = VTRLVolumeManager::volumeManager();
    // The queue is served before and after clean(), so work posted by the start or by the stop has
    // run when the pointers are compared.
    ASSERT_TRUE(serveWhatIsQueued());
    shared->clean();
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(VTRLVolumeManager::volumeManager(), shared);
    EXPECT_TRUE(volumeAt(*shared, f.tree.root()));
    VTRLVolumeManager::destroyVolumeManager();
}

// The kernel's own tables: a tmpfs really mounted under the fixture's Volumes folder.
TEST(VolumeManager, RealMountComesAndGoes)
{
    // Even root may be refused, for example in a container, so a failed mount further down skips
    // the test as well.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    FixtureTree tree;
    const QString point = tree.mkdir(tree.path("/Volumes/RealScratch"));
    // No MountFixture is made here, so the manager follows the real tables. It has to be running
    // before the mount for the change to count as a notice.
    VTRLVolumeManager manager;
    ASSERT_TRUE(waitForTicks(manager, 1));
    ASSERT_TRUE(manager.activeSystemVolume());
    ChangeCounter changes(&manager);
    if (::mount("vantrel-test", QFile::encodeName(point).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Undoes the mount on each way out, including a failed ASSERT. Declared last, it is destroyed
    // first, so the tmpfs is gone before the tree is. MNT_DETACH works on a busy mount too; after
    // the unmount below the call merely fails, and its result is ignored.
    struct Unmount
    {
        QString point;
        ~Unmount() { ::umount2(QFile::encodeName(point).constData(), MNT_DETACH); }
    } unmountLater{point};
    EXPECT_TRUE(waitUntil([&] { return volumeAt(manager, point) != nullptr; }, 10000));
    const VTRLVolumePtr volume = volumeAt(manager, point);
    ASSERT_TRUE(volume);
    // Follows from the mount option size=1m.
    EXPECT_EQ(volume->totalBytes(), 1024u * 1024u);
    EXPECT_FALSE(volume->uuid().isEmpty());
    EXPECT_EQ(volume->activeSystemVolume(), false);
    ASSERT_TRUE(waitForTicks(manager, 2));
    EXPECT_EQ(changes.count(), 1);

    // Without MNT_DETACH a busy mount makes this fail, so it also shows that nothing still holds
    // the volume open.
    ASSERT_EQ(::umount2(QFile::encodeName(point).constData(), 0), 0) << std::strerror(errno);
    EXPECT_TRUE(waitUntil([&] { return volumeAt(manager, point) == nullptr; }, 10000));
    ASSERT_TRUE(waitForTicks(manager, 2));
    EXPECT_EQ(changes.count(), 2);
}
