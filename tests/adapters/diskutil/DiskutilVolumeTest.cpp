// vantrel-diskutil's file-system verbs as a program: the command lines it takes, the
// checker it runs for each type, and a repair's unmount, check and mount, on ext4 images
// made at test time and a stand-in mount table.
#include "tests/support/ElevationRoads.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StubTools.h"
#include "tests/support/Unprivileged.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QString kTool = QStringLiteral(VANTREL_CORE_BUNDLE "/vantrel-diskutil");
const QStringList kSystemFolders{"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

// Answers an empty string when none of the folders holds the program; SetUp relies on that to
// notice a missing tool.
QString systemProgram(const QString& name)
{
    return QStandardPaths::findExecutable(name, kSystemFolders);
}

class DiskutilVolume : public testing::Test
{
protected:
    void SetUp() override
    {
        // mke2fs makes the image, debugfs damages it and e2fsck judges it, so all three must be
        // real. FAIL and GTEST_SKIP both return from SetUp, and the test body is then not run with
        // `volume` and `image` unset.
        for (const char* program : {"mke2fs", "debugfs", "e2fsck"}) {
            if (systemProgram(program).isEmpty()) {
                if (rootTestsRequired())
                    FAIL() << program << " is missing (e2fsprogs)";
                GTEST_SKIP() << program << " is missing (e2fsprogs)";
            }
        }
        volume = fx.base() + "/Volumes/Data";
        image = fx.base() + "/data.img";
    }

    // A fresh ext4 file system in an image file, mounted (in the table) at `volume`.
    int mountImage(const QString& fsType = "ext4")
    {
        // The file system is ext4 whatever `fsType` says; that name goes only into the mount
        // table. -F is needed because the target is a plain file and not a block device.
        const ProgramResult made =
            runProgram(systemProgram("mke2fs"), {"-q", "-F", "-t", "ext4", image, "8M"});
        // An ASSERT cannot be used in a function that returns a value, so a failed mke2fs is
        // reported and the mount entry is still made.
        EXPECT_EQ(made.status, 0) << made.output.toStdString();
        // The id returned here is what setSuperOptions and unmount take to find the entry again.
        return mounts.mount(8, 17, volume, fsType, image);
    }
    void damageImage()
    {
        // Inode 2 is the root folder of an ext4 file system. A fresh one has 3 links: its own
        // name, its "." and the ".." of lost+found. Writing 7 gives e2fsck one definite error to
        // report and repair.
        const ProgramResult damaged =
            runProgram(systemProgram("debugfs"), {"-w", "-R", "sif <2> links_count 7", image});
        ASSERT_EQ(damaged.status, 0) << damaged.output.toStdString();
    }
    // -n answers no to each question, so looking changes nothing, and -f checks even a file system
    // marked clean. Status 0 means no errors, 4 means errors left in place.
    int checkImageReadOnly() { return runProgram(systemProgram("e2fsck"), {"-n", "-f", image}).status; }

    ProgramResult diskutil(const QStringList& arguments) { return runProgram(kTool, arguments); }

    // Declaration order matters: `mounts` and `stubs` are built from `fx`, so it must come first,
    // and it is destroyed last.
    FixtureTree fx;
    MountFixture mounts{fx};
    StubTools stubs{fx.base() + "/tools"};
    QString volume;
    QString image;
};

} // namespace

TEST_F(DiskutilVolume, CommandLinesOfAnotherShapeAndPathsThatAreNoMountPointAreRefused)
{
    mountImage();
    stubs.add("e2fsck", 0);
    // Besides wrong counts of arguments, the cases cover a verb in the wrong letter case, the
    // parent of a mount point, a path inside one and a relative path.
    const struct
    {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{}, "usage:"},
        {{"verifyVolume"}, "usage:"},
        {{"fsck", volume}, "usage:"},
        {{"verifyvolume", volume}, "usage:"},
        {{"verifyVolume", volume, "-y"}, "usage:"},
        {{"verifyVolume", fx.base() + "/Volumes"}, "not a volume:"},
        {{"repairVolume", volume + "/inside"}, "not a volume:"},
        {{"verifyPermissions", "Volumes/Data"}, "not a volume:"},
    };
    for (const auto& c : cases) {
        const ProgramResult r = diskutil(c.arguments);
        // Both kinds of refusal end with 64, so only the start of the output tells them apart.
        EXPECT_EQ(r.status, 64) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(r.output.startsWith(c.says)) << r.output.toStdString();
    }
    EXPECT_TRUE(stubs.runs().isEmpty());
}

TEST_F(DiskutilVolume, VerifyRunsTheImagesCheckerReadOnlyAndPassesOnItsReport)
{
    mountImage();
    const ProgramResult clean = diskutil({"verifyVolume", volume});
    EXPECT_EQ(clean.status, 0) << clean.output.toStdString();
    EXPECT_TRUE(clean.output.startsWith("Checking " + QFile::encodeName(image) + " (ext4), mounted at "))
        << clean.output.toStdString();
    EXPECT_TRUE(clean.output.endsWith("\nexit status 0\n")) << clean.output.toStdString();

    damageImage();
    // The trailing slash must not keep the path from matching the mount point in the table.
    const ProgramResult damaged = diskutil({"verifyVolume", volume + "/"});
    // Two statuses are in play: e2fsck's own 4 appears in the last line of the output, while the
    // tool itself ends with 1.
    EXPECT_EQ(damaged.status, 1) << damaged.output.toStdString();
    EXPECT_TRUE(damaged.output.contains("Inode 2 ref count is 7")) << damaged.output.toStdString();
    EXPECT_TRUE(damaged.output.endsWith("\nexit status 4\n")) << damaged.output.toStdString();
    EXPECT_EQ(checkImageReadOnly(), 4) << "a verify changes nothing";
}

TEST_F(DiskutilVolume, EachTypeHasItsOwnCheckerAndNoneFallsBackToTheGenericOne)
{
    // The plain fsck is present as well, so falling back to it for ntfs3 or hfsplus would show up
    // as a recorded run.
    for (const char* program : {"e2fsck", "fsck.fat", "fsck.exfat", "xfs_repair", "btrfs", "fsck"})
        stubs.add(program, 0);
    const struct
    {
        const char* fsType;
        QStringList run; // empty: none
        int status;
    } cases[] = {
        {"ext2", {"e2fsck", "-n", "-f", "/dev/sdb1"}, 0},
        {"ext3", {"e2fsck", "-n", "-f", "/dev/sdb1"}, 0},
        {"vfat", {"fsck.fat", "-n", "/dev/sdb1"}, 0},
        {"msdos", {"fsck.fat", "-n", "/dev/sdb1"}, 0},
        {"exfat", {"fsck.exfat", "-n", "/dev/sdb1"}, 0},
        {"xfs", {"xfs_repair", "-n", "/dev/sdb1"}, 0},
        {"btrfs", {"btrfs", "check", "--readonly", "/dev/sdb1"}, 0},
        {"ntfs3", {}, 1},
        {"hfsplus", {}, 1},
    };
    // Each case gets its own device number, 8:30 up to 8:38, which leaves 8:40 free for the mount
    // after the loop.
    int minor = 30;
    for (const auto& c : cases) {
        const QString point = fx.base() + "/Volumes/" + c.fsType;
        const int id = mounts.mount(8, minor++, point, c.fsType, "/dev/sdb1");
        // The record of runs grows through the whole test, so each case looks only at what was
        // added after this point.
        const qsizetype before = stubs.runs().size();
        const ProgramResult r = diskutil({"verifyVolume", point});
        EXPECT_EQ(r.status, c.status) << c.fsType << ": " << r.output.toStdString();
        const QList<QStringList> runs = stubs.runs().mid(before);
        if (c.run.isEmpty()) {
            EXPECT_TRUE(runs.isEmpty()) << c.fsType;
            EXPECT_EQ(r.output, QByteArray("no checker for ") + c.fsType + '\n');
        } else {
            // Comparing the whole list also catches a second run, not just wrong arguments.
            EXPECT_EQ(runs, QList<QStringList>{c.run}) << c.fsType;
        }
        mounts.unmount(id);
    }

    // A checker that reports damage, or cannot work at all.
    const int id = mounts.mount(8, 40, volume, "ext4", "/dev/sdb1");
    // Pairs of the checker's status and the tool's: damage, 4, becomes 1, and a checker that could
    // not do its work, 8, becomes 2.
    for (const auto& [checkerStatus, status] : {std::pair{4, 1}, std::pair{8, 2}}) {
        stubs.add("e2fsck", checkerStatus);
        EXPECT_EQ(diskutil({"verifyVolume", volume}).status, status) << checkerStatus;
    }
    mounts.unmount(id);
}

TEST_F(DiskutilVolume, RepairIsRefusedForTheSystemsVolumeDiskImagesNetworkVolumesAndBtrfs)
{
    for (const char* program : {"umount", "mount", "e2fsck", "btrfs"})
        stubs.add(program, 0);
    const struct
    {
        QString path;
        const char* says;
    } cases[] = {
        {"/", "the volume holding the system is not repaired\n"},
        {fx.base() + "/Volumes/bound", "the volume holding the system is not repaired\n"},
        {fx.base() + "/Volumes/image", "a disk image's volume is not repaired\n"},
        {fx.base() + "/Volumes/share", "a network volume is not repaired\n"},
        {fx.base() + "/Volumes/pool", "btrfs repair is not offered\n"},
    };
    // The path differs from "/", yet the same message is expected, so comparing paths alone would
    // not be enough to recognise the system's volume.
    mounts.mount(254, 0, fx.base() + "/Volumes/bound", "ext4", "/dev/vda"); // the root, bound elsewhere
    mounts.mount(7, 3, fx.base() + "/Volumes/image", "ext4", "/dev/loop3");
    // Major number 0 is what Linux gives file systems without a block device of their own.
    mounts.mount(0, 60, fx.base() + "/Volumes/share", "nfs4", "server:/export");
    mounts.mount(8, 33, fx.base() + "/Volumes/pool", "btrfs", "/dev/sdc1");
    for (const auto& c : cases) {
        const ProgramResult r = diskutil({"repairVolume", c.path});
        EXPECT_EQ(r.status, 1) << c.path.toStdString();
        EXPECT_EQ(r.output, c.says) << c.path.toStdString();
    }
    EXPECT_TRUE(stubs.runs().isEmpty()) << "nothing is unmounted or checked";
}

TEST_F(DiskutilVolume, RepairUnmountsRepairsAndMountsAgainAsTheTableRecorded)
{
    const int id = mountImage();
    // These options must come back in the later mount command, where rw appears once although it
    // is listed here too.
    mounts.setSuperOptions(id, "rw,errors=remount-ro");
    damageImage();
    stubs.add("umount", 0);
    stubs.add("mount", 0);
    stubs.add("e2fsck", 0, systemProgram("e2fsck"));

    const ProgramResult repaired = diskutil({"repairVolume", volume});
    EXPECT_EQ(repaired.status, 0) << repaired.output.toStdString();
    // The order is the point: e2fsck -y writes to the file system, which must not be mounted
    // meanwhile, and the mount comes last with the recorded type, options, source and folder.
    EXPECT_EQ(stubs.runs(), (QList<QStringList>{
                                {"umount", volume},
                                {"e2fsck", "-y", "-f", image},
                                {"mount", "-t", "ext4", "-o", "rw,relatime,errors=remount-ro", image, volume},
                            }));
    EXPECT_TRUE(repaired.output.contains("Inode 2 ref count is 7, should be 3.  Fix? yes"))
        << repaired.output.toStdString();
    EXPECT_EQ(checkImageReadOnly(), 0) << "the image is clean";

    // A volume that does not come back is a problem left, even with its file system sound.
    stubs.add("mount", 32);
    // umount and e2fsck still succeed here and the image is already repaired, so the status of 1
    // can only come from the failed mount.
    const ProgramResult unmounted = diskutil({"repairVolume", volume});
    EXPECT_EQ(unmounted.status, 1) << unmounted.output.toStdString();
    EXPECT_TRUE(unmounted.output.endsWith("exit status 32\nthe volume could not be mounted again\n"))
        << unmounted.output.toStdString();
}

TEST_F(DiskutilVolume, ABusyVolumeIsNotChecked)
{
    mountImage();
    stubs.add("umount", 32);
    stubs.add("mount", 0);
    stubs.add("e2fsck", 0);
    const ProgramResult r = diskutil({"repairVolume", volume});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.output.endsWith("exit status 32\nthe volume is in use\n")) << r.output.toStdString();
    // With umount failing, neither the check nor a mount may follow, since the volume never left
    // its place.
    EXPECT_EQ(stubs.runs(), (QList<QStringList>{{"umount", volume}}));
}

TEST_F(DiskutilVolume, ARunAUserAskedForTrustsOnlyTheKernelsTableAndTheSystemsPrograms)
{
    if (!canDropPrivileges()) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "starts the adapter as root for another user";
    }
    mountImage();
    stubs.add("e2fsck", 0);
    stubs.add("umount", 0);
    stubs.add("mount", 0);
    // The caller's PATH leads to the stand-ins too.
    QProcessEnvironment callers;
    callers.insert("PATH", stubs.folder() + ":/usr/sbin:/usr/bin:/sbin:/bin");
    for (const ElevationRoad& road : kElevationsForAUser) {
        for (const char* verb : {"verifyVolume", "repairVolume", "verifyPermissions", "repairPermissions"}) {
            const ProgramResult r = runElevated(road, kTool, {verb, volume}, callers);
            EXPECT_EQ(r.status, 64) << road.what << ": " << verb;
            EXPECT_EQ(r.output, "not a volume: " + QFile::encodeName(volume) + '\n')
                << road.what << ": " << verb;
        }
    }
    EXPECT_TRUE(stubs.runs().isEmpty());
}
