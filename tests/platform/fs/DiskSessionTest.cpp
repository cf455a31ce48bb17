/*
 * Runs DiskSession against a made-up mount table and block devices, and checks what it announces
 * and how it describes disks. A test builds a FixtureTree, a MountFixture on it and then the
 * session. Where announcements matter, a Recorder turns the signals into text lines; the test
 * changes the mounts, calls refresh() and compares what take() returns. One test leaves refresh()
 * out and waits for the session to notice, and another asks for descriptions without scheduling at
 * all.
 */
#include "platform/fs/DiskSession.h"
#include "platform/fs/PseudoFileSystems.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

using platform::DiskSession;

namespace {

// Every announcement of a session, as "kind name [path]" lines.
class Recorder
{
public:
    // The lambdas capture this and are connected without a context object, so the recorder has to
    // stay at the same address for as long as the session can emit.
    explicit Recorder(DiskSession& session)
    {
        QObject::connect(&session, &DiskSession::diskAppeared,
                         [this](const QString& n) { add("appeared " + n); });
        QObject::connect(&session, &DiskSession::diskMounted,
                         [this](const QString& n) { add("mounted " + n); });
        QObject::connect(&session, &DiskSession::diskUnmounted,
                         [this](const QString& n) { add("unmounted " + n); });
        QObject::connect(&session, &DiskSession::diskDisappeared,
                         [this](const QString& n) { add("disappeared " + n); });
        QObject::connect(&session, &DiskSession::diskMountPathChanged,
                         [this](const QString& n, const QString& p) { add("moved " + n + ' ' + p); });
    }
    // Hands over the lines in order of arrival and empties the list, so an expectation covers just
    // what happened since the previous take(). A forgotten take() would carry old lines into the
    // next comparison.
    QStringList take()
    {
        QStringList all = events;
        events.clear();
        return all;
    }
    QStringList events;

private:
    void add(const QString& e) { events << e; }
};

} // namespace

TEST(DiskSession, AnnouncesDisksAndMounts)
{
    FixtureTree tree;
    MountFixture mounts(tree);
    // The numbers are major and minor, and the last argument names the parent disk: sdb1 is 8:17
    // on sdb. The mounts below refer to a device by the same pair.
    mounts.addBlockDevice(QStringLiteral("sdb"), 8, 16);
    mounts.addBlockDevice(QStringLiteral("sdb1"), 8, 17, QStringLiteral("sdb"));
    mounts.addBlockDevice(QStringLiteral("sdb2"), 8, 18, QStringLiteral("sdb"));
    mounts.setVolumeUUID(QStringLiteral("sdb1"), QStringLiteral("11111111-2222-4333-8444-555555555555"));
    mounts.setVolumeUUID(QStringLiteral("vda"), QStringLiteral("99999999-2222-4333-8444-555555555555"));

    DiskSession session;
    Recorder recorder(session);
    // schedule() announces the disks already present, so the recorder has to be connected first.
    session.schedule();
    // Devices carrying a uuid are announced; the bare disk and an unformatted one are not.
    EXPECT_EQ(recorder.take(),
              QStringList({QStringLiteral("appeared sdb1"), QStringLiteral("appeared vda")}));

    const QString stick = tree.path("/Volumes/Stick");
    const int id = mounts.mount(8, 17, stick, QStringLiteral("ext2"), QStringLiteral("/dev/sdb1"));
    session.refresh();
    EXPECT_EQ(recorder.take(), QStringList({QStringLiteral("mounted sdb1")}));

    // A second mount of the same file system (a bind mount elsewhere) is not a new disk.
    const int bind = mounts.mount(8, 17, tree.base() + QStringLiteral("/elsewhere"), QStringLiteral("ext2"),
                                  QStringLiteral("/dev/sdb1"));
    session.refresh();
    EXPECT_TRUE(recorder.take().isEmpty());
    // The first mount of 8:17 is still there, so sdb1 counts as mounted and nothing is announced.
    mounts.unmount(bind);
    session.refresh();
    EXPECT_TRUE(recorder.take().isEmpty());

    const QString renamed = tree.path("/Volumes/Renamed");
    // The entry keeps its id while its path changes, and the session reports one change of path
    // rather than an unmount followed by a mount.
    mounts.move(id, renamed);
    session.refresh();
    EXPECT_EQ(recorder.take(), QStringList({QStringLiteral("moved sdb1 ") + renamed}));

    // Both the mount and the device go before a single refresh(), which must announce the unmount
    // ahead of the disappearance.
    mounts.unmount(id);
    mounts.removeBlockDevice(QStringLiteral("sdb1"));
    session.refresh();
    EXPECT_EQ(recorder.take(),
              QStringList({QStringLiteral("unmounted sdb1"), QStringLiteral("disappeared sdb1")}));
    EXPECT_FALSE(session.diskExists(QStringLiteral("sdb1")));
    // sdb2 was not announced, for want of a uuid, but it exists for the session all the same.
    EXPECT_TRUE(session.diskExists(QStringLiteral("sdb2")));

    // A file system without a block device is known by its device number while mounted.
    const int tmp =
        mounts.mount(0, 77, tree.path("/Volumes/Scratch"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"));
    session.refresh();
    // Major 0 and minor 77 give the name 0:77. Such a disk gets no appeared line before its mount
    // and no disappeared line after its unmount.
    EXPECT_EQ(recorder.take(), QStringList({QStringLiteral("mounted 0:77")}));
    EXPECT_TRUE(session.diskExists(QStringLiteral("0:77")));
    mounts.unmount(tmp);
    session.refresh();
    EXPECT_EQ(recorder.take(), QStringList({QStringLiteral("unmounted 0:77")}));
    EXPECT_FALSE(session.diskExists(QStringLiteral("0:77")));

    // From here on even an explicit refresh() must stay silent, although sdb2 gains a mount.
    session.unschedule();
    mounts.mount(8, 18, tree.path("/Volumes/Two"), QStringLiteral("ext4"), QStringLiteral("/dev/sdb2"));
    session.refresh();
    EXPECT_TRUE(recorder.take().isEmpty());
}

TEST(DiskSession, FollowsAStandInTableByItself)
{
    FixtureTree tree;
    MountFixture mounts(tree);
    DiskSession session;
    Recorder recorder(session);
    session.schedule();
    // Drops the announcements made by schedule(), which would otherwise satisfy the wait below at
    // once.
    recorder.take();
    mounts.mount(0, 80, tree.path("/Volumes/Scratch"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"));
    // The condition looks at events without emptying it, so take() still finds the line that ended
    // the wait.
    EXPECT_TRUE(waitUntil([&] { return !recorder.events.isEmpty(); }, 10000));
    EXPECT_EQ(recorder.take(), QStringList({QStringLiteral("mounted 0:80")}));
}

TEST(DiskSession, Descriptions)
{
    FixtureTree tree;
    MountFixture mounts(tree);
    mounts.addBlockDevice(QStringLiteral("sdb"), 8, 16);
    mounts.addBlockDevice(QStringLiteral("sdb1"), 8, 17, QStringLiteral("sdb"));
    mounts.addBlockDevice(QStringLiteral("loop3"), 7, 3);
    mounts.setLoopBackingFile(QStringLiteral("loop3"), QStringLiteral("/home/u/Archive.vxa"));
    const QString uuid = QStringLiteral("11111111-2222-4333-8444-555555555555");
    mounts.setVolumeUUID(QStringLiteral("sdb1"), uuid);
    const QString stick = tree.path("/Volumes/Stick");
    mounts.mount(8, 17, stick, QStringLiteral("ext2"), QStringLiteral("/dev/sdb1"));
    mounts.mount(7, 3, tree.path("/Volumes/Archive"), QStringLiteral("hfsplus"),
                 QStringLiteral("/dev/loop3"));
    mounts.mount(0, 90, QStringLiteral("/mnt/share"), QStringLiteral("nfs4"),
                 QStringLiteral("server:/export"));

    DiskSession session;
    auto sdb1 = session.copyDescription(QStringLiteral("sdb1"));
    ASSERT_TRUE(sdb1);
    // A partition names its parent as the whole disk; loop3 and 0:90 below have no parent and name
    // themselves.
    EXPECT_EQ(sdb1->wholeDiskName, QStringLiteral("sdb"));
    EXPECT_EQ(sdb1->volumeUUID, uuid);
    EXPECT_EQ(sdb1->volumePath, stick);
    EXPECT_FALSE(sdb1->networkVolume);
    EXPECT_TRUE(sdb1->diskImagePath.isEmpty());

    auto loop = session.copyDescription(QStringLiteral("loop3"));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->diskImagePath, QStringLiteral("/home/u/Archive.vxa"));
    EXPECT_EQ(loop->wholeDiskName, QStringLiteral("loop3"));
    // No readable contents: the uuid comes from the device number.
    EXPECT_EQ(loop->volumeUUID, platform::BlockDevices::syntheticUUID(7, 3));

    auto share = session.copyDescription(QStringLiteral("0:90"));
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->networkVolume);
    EXPECT_EQ(share->wholeDiskName, QStringLiteral("0:90"));
    EXPECT_EQ(share->volumePath, QStringLiteral("/mnt/share"));

    // An unmounted device has a description without a path; nothing has none.
    auto whole = session.copyDescription(QStringLiteral("sdb"));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->volumePath.isEmpty());
    // sdb is neither mounted nor given a uuid, and its uuid stays empty, where the mounted loop3
    // got one made from its number.
    EXPECT_TRUE(whole->volumeUUID.isEmpty());
    EXPECT_FALSE(session.copyDescription(QStringLiteral("sdz")));
    // A disk without a block device is known just through its mount: 0:90 is mounted, 0:91 is not.
    EXPECT_FALSE(session.copyDescription(QStringLiteral("0:91")));

    // The kernel's own file systems are never among the mounted file systems.
    for (const platform::MountEntry& e : session.mountedFileSystems())
        EXPECT_FALSE(platform::isPseudoFileSystemType(e.fsType)) << e.mountPoint.toStdString();
    ASSERT_NE(session.systemRootMount(), nullptr);
    EXPECT_EQ(session.systemRootMount()->mountPoint, QStringLiteral("/"));
}
