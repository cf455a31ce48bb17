/*
 * Checks how the kernel's mount list is read, compared and searched, and how a mount is tied to a
 * block device. Three of the tests feed hand-written mount lines through MT::parse, and two of
 * those then use the entries as the table for another look-up, so a parsing error shows up there
 * as well. The device tests first lay out devices through a MountFixture on top of a FixtureTree.
 * That has to happen before the BD calls, which are given no folder to look in and rely on what
 * the fixtures put in place.
 */
#include "platform/fs/MountTable.h"
#include "platform/fs/BlockDevices.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"

#include <gtest/gtest.h>

using platform::MountEntry;
namespace MT = platform::MountTable;
namespace BD = platform::BlockDevices;

TEST(MountTable, ParsesKernelLines)
{
    const QByteArray text =
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
        // no optional fields, escaped blanks in the mount point and source
        "40 27 0:53 / /media/u/My\\040Stick rw - vfat /dev/disk\\040one rw,uid=1000,fmask=0022\n"
        // several optional fields, a bind mount of a sub-folder
        "41 27 8:1 /sub /mnt/bind rw shared:7 master:2 propagate_from:3 - ext4 /dev/sda1 rw\n"
        // broken lines: too few fields, no separator, bad device number, relative mount point
        "42 27 8:2 / /x rw -\n"
        "43 27 8:2 / /x rw ext4 /dev/sda2 rw extra more\n"
        "44 27 8 / /x rw - ext4 /dev/sda2 rw\n"
        "45 27 8:2 / x rw - ext4 /dev/sda2 rw\n"
        "\n";
    const QList<MountEntry> entries = MT::parse(text);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].mountId, 27);
    EXPECT_EQ(entries[0].parentId, 1);
    EXPECT_EQ(entries[0].deviceNumber(), QStringLiteral("254:0"));
    EXPECT_EQ(entries[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(entries[0].fsType, QStringLiteral("ext4"));
    EXPECT_EQ(entries[0].source, QStringLiteral("/dev/vda"));
    EXPECT_EQ(entries[0].mountOptions, QStringList({QStringLiteral("rw"), QStringLiteral("relatime")}));
    EXPECT_EQ(entries[0].superOptions, QStringList({QStringLiteral("rw"), QStringLiteral("discard")}));
    // The C++ text \\040 reaches the parser as \040, the kernel's octal escape for a blank: octal
    // 40 is 32, the code of a space. Fields must be split at blanks first and unescaped
    // afterwards, or this mount point would fall into two fields.
    EXPECT_EQ(entries[1].mountPoint, QStringLiteral("/media/u/My Stick"));
    EXPECT_EQ(entries[1].source, QStringLiteral("/dev/disk one"));
    EXPECT_EQ(entries[1].superOptions,
              QStringList({QStringLiteral("rw"), QStringLiteral("uid=1000"), QStringLiteral("fmask=0022")}));
    // The number of optional fields varies, so the type can't be taken from a fixed position:
    // counted from 0, ext4 is field 8 in the first line, vfat field 7 in the second and ext4 field
    // 10 here. It has to be found from the lone hyphen.
    EXPECT_EQ(entries[2].root, QStringLiteral("/sub"));
    EXPECT_EQ(entries[2].fsType, QStringLiteral("ext4"));
    EXPECT_EQ(entries[2].source, QStringLiteral("/dev/sda1"));
}

TEST(MountTable, DiffsByMountId)
{
    auto entry = [](int id, const char* point, unsigned minor = 1) {
        MountEntry e;
        e.mountId = id;
        e.major = 8;
        e.minor = minor;
        e.mountPoint = QString::fromLatin1(point);
        e.fsType = QStringLiteral("ext4");
        e.source = QStringLiteral("/dev/sda%1").arg(minor);
        return e;
    };
    const QList<MountEntry> before = {entry(1, "/"), entry(2, "/mnt/a", 2), entry(3, "/mnt/b", 3),
                                      entry(4, "/mnt/c", 4)};
    const QList<MountEntry> after = {entry(1, "/"), entry(3, "/mnt/moved", 3), entry(4, "/mnt/c", 9),
                                     entry(5, "/mnt/new", 5)};
    const platform::MountChanges changes = MT::diff(before, after);
    // 2 went away; 4's id now names another file system: gone and new; 5 is new; 3 moved.
    ASSERT_EQ(changes.removed.size(), 2);
    // The order is checked too: removed entries are expected in reverse of the before list, 4
    // ahead of 2, and added ones in the order of the after list, 4 ahead of 5.
    EXPECT_EQ(changes.removed[0].mountId, 4);
    EXPECT_EQ(changes.removed[0].minor, 4u);
    EXPECT_EQ(changes.removed[1].mountId, 2);
    ASSERT_EQ(changes.added.size(), 2);
    EXPECT_EQ(changes.added[0].minor, 9u);
    EXPECT_EQ(changes.added[1].mountId, 5);
    ASSERT_EQ(changes.moved.size(), 1);
    // A move keeps id and device but changes the mount point; the pair holds the old entry first
    // and the new one second.
    EXPECT_EQ(changes.moved[0].first.mountPoint, QStringLiteral("/mnt/b"));
    EXPECT_EQ(changes.moved[0].second.mountPoint, QStringLiteral("/mnt/moved"));
    EXPECT_TRUE(MT::diff(after, after).isEmpty());
}

TEST(MountTable, MountContainingAPath)
{
    // Entry 3 stands before entry 4, yet /mnt/deep/a/b still belongs to 3: the longest mount point
    // holding the path wins, and table order settles only ties such as 2 and 4, both on /mnt.
    const QList<MountEntry> table = MT::parse("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                              "2 1 8:2 / /mnt rw - ext4 /dev/sda2 rw\n"
                                              "3 1 8:3 / /mnt/deep rw - ext4 /dev/sda3 rw\n"
                                              "4 1 8:4 / /mnt rw - ext4 /dev/sda4 rw\n");
    struct Case
    {
        const char* path;
        int expected;
    };
    const Case cases[] = {
        {"/", 1},
        {"/etc/passwd", 1},
        {"/mnt", 4}, // the later mount hides the earlier one
        {"/mnt/file", 4},
        {"/mntx/file", 1}, // a name that only begins like the mount point
        {"/mnt/deep/a/b", 3},
        {"/mnt/deep/../x", 4}, // cleaned first
    };
    for (const Case& c : cases) {
        const MountEntry* e = MT::mountContaining(table, QString::fromLatin1(c.path));
        ASSERT_NE(e, nullptr) << c.path;
        EXPECT_EQ(e->mountId, c.expected) << c.path;
    }
    EXPECT_EQ(MT::mountContaining({}, QStringLiteral("/")), nullptr);
}

TEST(MountTable, NetworkFileSystemsAndVolumeFolders)
{
    for (const char* t : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "9p"})
        EXPECT_TRUE(MT::isNetworkFileSystem(QString::fromLatin1(t))) << t;
    // Plain fuse tells nothing about what lies behind it; the subtype, as in fuse.sshfs, is what
    // makes it count as a network type.
    for (const char* t : {"ext4", "tmpfs", "fuse", "vfat"})
        EXPECT_FALSE(MT::isNetworkFileSystem(QString::fromLatin1(t))) << t;

    FixtureTree tree;
    struct Case
    {
        QString mountPoint;
        bool volume;
    };
    // /Volumes is looked for beneath the fixture's root, hence tree.path() in the first two cases.
    // Folders under /media, /run/media and /mnt are matched as written.
    const Case cases[] = {
        {tree.path("/Volumes/Stick"), true},
        {tree.path("/Volumes"), false},            // the folder itself is no volume
        {QStringLiteral("/Volumes/Stick"), false}, // the real machine's, not beneath the root
        {QStringLiteral("/media/user/Stick"), true},
        {QStringLiteral("/run/media/user/Stick"), true},
        {QStringLiteral("/mnt/backup"), true},
        {QStringLiteral("/mntx"), false},
        {QStringLiteral("/srv/data"), false},
        {QStringLiteral("/"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MT::isInVolumeFolder(c.mountPoint), c.volume) << c.mountPoint.toStdString();
}

TEST(BlockDevices, SysfsLayout)
{
    FixtureTree tree;
    MountFixture mounts(tree);
    mounts.addBlockDevice(QStringLiteral("sdb"), 8, 16);
    mounts.addBlockDevice(QStringLiteral("sdb1"), 8, 17, QStringLiteral("sdb"));
    mounts.addBlockDevice(QStringLiteral("sdb2"), 8, 18, QStringLiteral("sdb"));
    mounts.addBlockDevice(QStringLiteral("loop0"), 7, 0);
    mounts.addBlockDevice(QStringLiteral("loop1"), 7, 1);
    mounts.setLoopBackingFile(QStringLiteral("loop0"), QStringLiteral("/home/u/disk image.img"));
    mounts.setLoopBackingFile(QStringLiteral("loop1"), QStringLiteral("/home/u/old.img (deleted)"));

    // Names come back sorted, not in the order they were added: the loop devices lead although sdb
    // was added first. vda is expected without being added here, so the fixtures start out with
    // it.
    EXPECT_EQ(BD::names(),
              QStringList({QStringLiteral("loop0"), QStringLiteral("loop1"), QStringLiteral("sdb"),
                           QStringLiteral("sdb1"), QStringLiteral("sdb2"), QStringLiteral("vda")}));
    struct Case
    {
        const char* name;
        const char* whole;
        const char* image;
    };
    const Case cases[] = {
        {"sdb", "sdb", ""},
        {"sdb1", "sdb", ""},
        {"sdb2", "sdb", ""},
        {"loop0", "loop0", "/home/u/disk image.img"},
        {"loop1", "loop1", "/home/u/old.img"},
        {"sdz", "", ""},
        {"../sdb", "", ""},
    };
    // A whole disk answers with its own name, a partition with its parent's. The " (deleted)" mark
    // is cut from loop1's backing file, while the blank inside loop0's file name stays.
    for (const Case& c : cases) {
        EXPECT_EQ(BD::wholeDisk(QString::fromLatin1(c.name)), QString::fromLatin1(c.whole)) << c.name;
        EXPECT_EQ(BD::loopBackingFile(QString::fromLatin1(c.name)), QString::fromUtf8(c.image)) << c.name;
    }

    // Which device a mount reads: its device number first, else the source's name.
    const QList<MountEntry> table = MT::parse("1 0 8:17 / /a rw - ext4 /dev/whatever rw\n"
                                              "2 0 0:40 / /b rw - btrfs /dev/sdb2 rw\n"
                                              "3 0 0:41 / /c rw - tmpfs tmpfs rw\n"
                                              "4 0 0:42 / /d rw - ext4 /dev/../../etc rw\n");
    ASSERT_EQ(table.size(), 4);
    EXPECT_EQ(BD::nameForMount(table[0]), QStringLiteral("sdb1"));
    // 0:40 belongs to no device added above, so the last part of /dev/sdb2 decides.
    EXPECT_EQ(BD::nameForMount(table[1]), QStringLiteral("sdb2"));
    EXPECT_EQ(BD::nameForMount(table[2]), QString());
    // The source starts with /dev/ but climbs out of it, so it must not yield a name such as etc.
    EXPECT_EQ(BD::nameForMount(table[3]), QString());
}

TEST(BlockDevices, IdentifiersFromContentsElseSynthetic)
{
    FixtureTree tree;
    MountFixture mounts(tree);
    mounts.addBlockDevice(QStringLiteral("sdb1"), 8, 17);
    const QString uuid = QStringLiteral("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9");
    mounts.setVolumeUUID(QStringLiteral("sdb1"), uuid);
    const BD::Identifiers ids = BD::probe(QStringLiteral("sdb1"));
    EXPECT_EQ(ids.volumeUUID, uuid);
    EXPECT_EQ(ids.fsType, QStringLiteral("ext2"));
    // No node, an empty node, a name that climbs out of the device folder.
    tree.writeFile(mounts.devfs() + QStringLiteral("/sdb2"));
    for (const char* name : {"sdz9", "sdb2", "../dev/sdb1"})
        EXPECT_TRUE(BD::probe(QString::fromLatin1(name)).volumeUUID.isEmpty()) << name;

    // The same pair of numbers has to give the same identifier each time, and major and minor
    // aren't interchangeable: 254:0 and 0:254 must differ, which a mere sum of the two would get
    // wrong.
    const QString a = BD::syntheticUUID(254, 0);
    EXPECT_EQ(a, BD::syntheticUUID(254, 0));
    EXPECT_NE(a, BD::syntheticUUID(254, 1));
    EXPECT_NE(a, BD::syntheticUUID(0, 254));
    // 32 hexadecimal digits and 4 hyphens make 36 characters.
    EXPECT_EQ(a.size(), 36);
    EXPECT_EQ(a, a.toLower());
}
