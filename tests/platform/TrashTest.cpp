/*
 * Moves real files with moveToTrash and checks the error number it returns, with 0 for success,
 * the path it reports and what is then on disk. The destination depends on the item's volume:
 * items on the home's volume go to .Trash in the home named by the TrashOwner, others to
 * .Trashes/<uid> at the root of their own volume. Owners are mostly built by hand so that the home
 * lies inside the fixture tree. Tests that need root or a mounted volume skip themselves without
 * it.
 */
#include "platform/Trash.h"

#include "FileSystemFixtures.h"
#include "FixtureTree.h"
#include "QtPrinters.h"
#include "ScopedEnvironment.h"
#include "ScratchVolume.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Turns a path into the bytes that moveToTrash and the system calls take, in the encoding Qt uses
// for file names.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The ids and the home are set independently, so a test can name a user other than the one running
// it.
TrashOwner owner(uid_t uid, gid_t gid, const QString& home)
{
    TrashOwner result;
    result.uid = uid;
    result.gid = gid;
    result.home = native(home);
    return result;
}

// The test framework builds a new fixture object for each test, so no test sees a Trash left by
// another.
class TrashTest : public ::testing::Test
{
protected:
    FixtureTree tree;
};

} // namespace

TEST(TrashNames, FreeNameKeepsTheExtension)
{
    struct Case
    {
        const char* name;
        int n;
        const char* expected;
    };
    // The number goes before the last dot: "a.tar.gz" with 2 becomes "a.tar 2.gz". A dot at the
    // start or the end of a name begins no extension, so the number is then added at the end.
    const Case cases[] = {
        {"report.txt", 2, "report 2.txt"}, {"Folder.app", 3, "Folder 3.app"}, {"README", 2, "README 2"},
        {".profile", 2, ".profile 2"},     {"a.tar.gz", 2, "a.tar 2.gz"},     {"trailing.", 2, "trailing. 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trashCollisionName(c.name, c.n), QByteArray(c.expected));
}

TEST_F(TrashTest, HomeVolumeItemsGoToTheHomeTrashUnderFreeNames)
{
    const TrashOwner me = owner(getuid(), getgid(), tree.home());
    const QString first = tree.writeFile(tree.path("/Shared/a/report.txt"), "first");
    const QString second = tree.writeFile(tree.path("/Shared/b/report.txt"), "second");
    const QString third = tree.writeFile(tree.homePath("report.txt"), "third");

    QByteArray trashed;
    ASSERT_EQ(moveToTrash(native(first), me, &trashed), 0);
    EXPECT_EQ(trashed, native(tree.homePath(".Trash/report.txt")));
    // The name report.txt is taken by now, and numbering starts at 2, so this item becomes "report
    // 2.txt"; the next finds both taken and gets 3.
    ASSERT_EQ(moveToTrash(native(second), me, &trashed), 0);
    EXPECT_EQ(trashed, native(tree.homePath(".Trash/report 2.txt")));
    ASSERT_EQ(moveToTrash(native(third), me, &trashed), 0);
    EXPECT_EQ(trashed, native(tree.homePath(".Trash/report 3.txt")));

    EXPECT_EQ(folderEntries(tree.homePath(".Trash")),
              (QStringList{"report 2.txt", "report 3.txt", "report.txt"}));
    EXPECT_FALSE(QFile::exists(first));
    // The first move had to make this folder; its mode keeps other users out.
    EXPECT_EQ(modeOf(tree.homePath(".Trash")), 0700u);
}

TEST_F(TrashTest, ALinkIsTrashedAsALink)
{
    const TrashOwner me = owner(getuid(), getgid(), tree.home());
    const QString target = tree.writeFile(tree.path("/Shared/target.txt"), "target");
    ASSERT_TRUE(makeSymlink(target, tree.path("/Shared/link")));
    // The dangling link's target does not exist, so a check for the item that followed links would
    // wrongly report it as missing.
    ASSERT_TRUE(makeSymlink(tree.path("/nowhere"), tree.path("/Shared/dangling")));

    EXPECT_EQ(moveToTrash(native(tree.path("/Shared/link")), me), 0);
    EXPECT_EQ(moveToTrash(native(tree.path("/Shared/dangling")), me), 0);
    EXPECT_TRUE(QFileInfo(tree.homePath(".Trash/link")).isSymLink());
    EXPECT_TRUE(QFileInfo(tree.homePath(".Trash/dangling")).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
    // The link itself was moved away by the first call, so the same path now names nothing, even
    // though the target is still there.
    EXPECT_EQ(moveToTrash(native(tree.path("/Shared/link")), me), ENOENT);
}

TEST_F(TrashTest, ALinkedHomeTrashIsRefused)
{
    const TrashOwner me = owner(getuid(), getgid(), tree.home());
    const QString elsewhere = tree.mkdir(tree.path("/elsewhere"));
    ASSERT_TRUE(makeSymlink(elsewhere, tree.homePath(".Trash")));
    const QString item = tree.writeFile(tree.path("/Shared/item"), "x");

    // The link leads to a real folder, and the answer is ENOTDIR all the same: the Trash must be a
    // folder itself. The item stays in place and nothing arrives behind the link.
    EXPECT_EQ(moveToTrash(native(item), me), ENOTDIR);
    EXPECT_TRUE(QFile::exists(item));
    EXPECT_TRUE(folderEntries(elsewhere).isEmpty());
}

TEST_F(TrashTest, RootTrashesIntoAnotherUsersHomeAsThatUser)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root";
    ASSERT_EQ(::chown(native(tree.home()).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    const TrashOwner user = owner(kUnprivilegedUid, kUnprivilegedGid, tree.home());
    // A root-only item: only root may move it, the user's Trash receives it.
    const QString item = tree.writeFile(tree.path("/Library/Private/item"), "x");
    // With this mode the user cannot even reach the item, so a move carried out wholly with the
    // user's rights would fail.
    setMode(tree.path("/Library/Private"), 0700);

    ASSERT_EQ(moveToTrash(native(item), user), 0);
    const struct stat trash = statusOf(tree.homePath(".Trash"));
    EXPECT_EQ(trash.st_uid, kUnprivilegedUid);
    EXPECT_EQ(trash.st_gid, kUnprivilegedGid);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray one of
    // these would fail the check.
    EXPECT_EQ(trash.st_mode & 07777, 0700u);
    EXPECT_TRUE(QFile::exists(tree.homePath(".Trash/item")));
}

TEST_F(TrashTest, OtherVolumesUseTheirOwnTrashPerUser)
{
    ScratchVolume volume;
    if (!volume.isMounted())
        GTEST_SKIP() << "needs a volume of its own: " << volume.skipReason().toStdString();
    const TrashOwner me = owner(getuid(), getgid(), tree.home());
    const QString first = tree.writeFile(volume.root() + QStringLiteral("/docs/a.txt"), "1");
    const QString second = tree.writeFile(volume.root() + QStringLiteral("/a.txt"), "2");

    QByteArray trashed;
    ASSERT_EQ(moveToTrash(native(first), me, &trashed), 0);
    // For user id 1000 this gives /.Trashes/1000 below the volume's root.
    const QString userTrash = volume.root() + QStringLiteral("/.Trashes/") + QString::number(getuid());
    EXPECT_EQ(trashed, native(userTrash + QStringLiteral("/a.txt")));
    ASSERT_EQ(moveToTrash(native(second), me, &trashed), 0);
    EXPECT_EQ(trashed, native(userTrash + QStringLiteral("/a 2.txt")));

    EXPECT_EQ(modeOf(userTrash), 0700u);
    // Write and search permission without read lets users reach a folder whose name they know but
    // not list the others; the sticky bit keeps them from removing or renaming what belongs to
    // someone else.
    EXPECT_EQ(modeOf(volume.root() + QStringLiteral("/.Trashes")), 01333u);
    EXPECT_TRUE(folderEntries(tree.home()).isEmpty()); // nothing went to the home's Trash
}

TEST_F(TrashTest, RootHandsAVolumeTrashToItsUserAndRefusesAForeignOne)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root";
    ScratchVolume volume;
    if (!volume.isMounted())
        GTEST_SKIP() << "needs a volume of its own: " << volume.skipReason().toStdString();
    const TrashOwner user = owner(kUnprivilegedUid, kUnprivilegedGid, tree.home());
    const QString item = tree.writeFile(volume.root() + QStringLiteral("/item"), "x");
    // Besides moving the item, this call creates .Trashes, where the second half of the test puts
    // its planted folder.
    ASSERT_EQ(moveToTrash(native(item), user), 0);
    const QString userTrash =
        volume.root() + QStringLiteral("/.Trashes/") + QString::number(kUnprivilegedUid);
    EXPECT_EQ(statusOf(userTrash).st_uid, kUnprivilegedUid);
    EXPECT_EQ(statusOf(userTrash).st_gid, kUnprivilegedGid);
    EXPECT_EQ(modeOf(userTrash), 0700u);
    EXPECT_TRUE(QFile::exists(userTrash + QStringLiteral("/item")));

    // A folder under another user's number, made by someone else, is not used.
    const QString planted = tree.mkdir(volume.root() + QStringLiteral("/.Trashes/4321"));
    ASSERT_EQ(::chown(native(planted).constData(), 1234, 1234), 0);
    const QString other = tree.writeFile(volume.root() + QStringLiteral("/other"), "y");
    // The folder is named 4321 but belongs to 1234. The move is refused with EACCES rather than
    // handing the item to that owner, and the item stays where it was.
    EXPECT_EQ(moveToTrash(native(other), owner(4321, 4321, tree.home())), EACCES);
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(folderEntries(planted).isEmpty());
}

TEST_F(TrashTest, AnOrdinaryUserCannotMakeAVolumeTrash)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    ScratchVolume volume;
    if (!volume.isMounted())
        GTEST_SKIP() << "needs a volume of its own: " << volume.skipReason().toStdString();
    // The volume's root belongs to root; the user may write only in its own folder.
    const QString folder = tree.mkdir(volume.root() + QStringLiteral("/mine"));
    // Taking an item out of a folder needs write permission on that folder. The user gets it here,
    // so what is left to fail is making the Trash at the volume's root.
    ASSERT_EQ(::chown(native(folder).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    const QString item = tree.writeFile(folder + QStringLiteral("/item"), "x");
    ASSERT_EQ(::chown(native(item).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);

    // currentUser() is called inside the lambda so that it describes the unprivileged user; called
    // outside, it would describe root.
    const int result = runUnprivileged([&] { return moveToTrash(native(item), TrashOwner::currentUser()); });
    EXPECT_EQ(result, EACCES);
    EXPECT_TRUE(QFile::exists(item));
}

TEST(TrashOwners, InvokingUserComesFromPkexec)
{
    // Declared outside the block so that both can be checked after the changed environment has
    // gone out of scope.
    TrashOwner invoking;
    TrashOwner garbage;
    {
        ScopedEnvironment pkexec("PKEXEC_UID", QByteArray::number(kUnprivilegedUid));
        invoking = TrashOwner::invokingUser();
        pkexec.set("PKEXEC_UID", "not a number");
        garbage = TrashOwner::invokingUser();
    }

    // If the tests already run as this user, the invoking and the current user are the same and
    // the comparison would prove nothing.
    if (getuid() != kUnprivilegedUid) {
        EXPECT_EQ(invoking.uid, kUnprivilegedUid);
    }
    // A value that is not a number falls back to the current user, for the home as well as for the
    // id.
    EXPECT_EQ(garbage.uid, getuid());
    EXPECT_EQ(garbage.home, TrashOwner::currentUser().home);
}
