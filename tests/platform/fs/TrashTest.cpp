/*
 * Moves items to the Trash inside a throwaway directory tree and checks return codes, resulting
 * paths, ownership, modes and .trashinfo records. In the typical case a file is written through
 * the tree, moveToTrash gets its encoded path and an owner, and the test then looks into files/
 * and info/ of the Trash it expects. TrashTest supplies an owner whose home lies in the tree;
 * TrashVolumeTest adds a mount table in which one folder counts as another volume. Batch tests
 * pass one TrashBatch through a series of moves whose order matters. Parts that need root or a
 * real second volume are skipped without them.
 */
#include "platform/fs/Trash.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchVolume.h"
#include "tests/support/TrashInfo.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Expected paths go through the same conversion as the inputs, so comparing them byte for byte
// with what moveToTrash reports also works for names outside ASCII.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Leaves dataHome at its default, unlike TrashOwner::currentUser(), which takes XDG_DATA_HOME into
// account. Owners built here therefore find their Trash below the given home.
TrashOwner owner(uid_t uid, gid_t gid, const QString& home)
{
    TrashOwner result;
    result.uid = uid;
    result.gid = gid;
    result.home = native(home);
    return result;
}

// GoogleTest constructs this class anew for each test, so a Trash filled by one test does not
// change the names another test gets.
class TrashTest : public ::testing::Test
{
protected:
    // The real ids of the test process joined with the tree's home: the files are created with
    // permissions that fit, while the Trash stays out of the real home directory.
    TrashOwner me() const { return owner(getuid(), getgid(), tree.home()); }
    // An empty relative path gives the Trash folder itself without a trailing slash, which exact
    // comparisons need. homeTrash("files/link") gives "<home>/.local/share/Trash/files/link".
    QString homeTrash(const QString& relative = {}) const
    {
        return tree.homePath(QStringLiteral(".local/share/Trash")) +
               (relative.isEmpty() ? QString() : u'/' + relative);
    }

    // Lives in the base class so that it is built before, and destroyed after, the MountFixture
    // that TrashVolumeTest constructs from it.
    FixtureTree tree;
};

// A volume of the fixture's mount table: a folder the system takes for another volume's
// top (it lies on the fixture's own file system, so items can be moved into it).
class TrashVolumeTest : public TrashTest
{
protected:
    TrashVolumeTest() : mounts(tree)
    {
        top = tree.path(QStringLiteral("/Volumes/Disk"));
        mounts.mount(8, 1, top, QStringLiteral("ext4"), QStringLiteral("/dev/sdb1"));
    }
    // The uid is a parameter because tests also name the folders of other users: ownTrash(4321)
    // gives "<top>/.Trash-4321". As with homeTrash, an empty relative path adds no slash.
    QString ownTrash(uid_t uid, const QString& relative = {}) const
    {
        return top + QStringLiteral("/.Trash-") + QString::number(uid) +
               (relative.isEmpty() ? QString() : u'/' + relative);
    }

    MountFixture mounts;
    // Filled in the constructor body and without a trailing slash, so callers append "/..." to it.
    QString top;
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
    // The number goes before the last dot, so "a.tar.gz" becomes "a.tar 2.gz". A dot that begins
    // or ends the name starts no extension: ".profile" and "trailing." get the number at their
    // end.
    const Case cases[] = {
        {"report.txt", 2, "report 2.txt"}, {"Folder.app", 3, "Folder 3.app"}, {"README", 2, "README 2"},
        {".profile", 2, ".profile 2"},     {"a.tar.gz", 2, "a.tar 2.gz"},     {"trailing.", 2, "trailing. 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trashCollisionName(c.name, c.n), QByteArray(c.expected));
}

// Files and folders of the home's volume, under their own names and free ones, with a
// record a desktop's reader accepts.
TEST_F(TrashTest, HomeVolumeItemsGoToTheHomeTrashWithTheirRecords)
{
    // Two files of one name from different folders. They are trashed in this order, so the first
    // keeps "report.txt" and the second has to move aside.
    const QString first = tree.writeFile(tree.path("/Shared/a/report.txt"), "first");
    const QString second = tree.writeFile(tree.path("/Shared/b/report.txt"), "second");
    // This is the path of the file inside. The table below cuts off its last part with
    // section(u'/', 0, -2), so that the folder itself is moved along with its content.
    const QString folder = tree.writeFile(tree.homePath("My Folder/inside"), "inside");
    // A non-ASCII letter, a space, '#' and '%' in one name: the record has to escape them so that
    // a reader gets exactly this path back.
    const QString spaced = tree.writeFile(tree.homePath(QString::fromUtf8("caf\u00e9 #1%.txt")), "odd");
    struct Case
    {
        QString item;
        const char* trashedAs;
    };
    const QList<Case> cases = {
        {first, "report.txt"},
        {second, "report 2.txt"}, // the name is taken: a free one, with a matching record
        {folder.section(u'/', 0, -2), "My Folder"},
        {spaced, "caf\u00e9 #1%.txt"},
    };
    for (const Case& c : cases) {
        // The record's date has whole seconds, so the lower bound needs a second of slack. A move
        // at 10:00:05.7 is recorded as 10:00:05, which would lie before an unadjusted start of
        // 10:00:05.6.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QByteArray trashed;
        ASSERT_EQ(moveToTrash(native(c.item), me(), &trashed), 0) << qPrintable(c.item);
        const QString name = QString::fromUtf8(c.trashedAs);
        // The item and its record must share one name: "files/report 2.txt" belongs to
        // "info/report 2.txt.trashinfo", and a mismatch would leave a reader unable to restore the
        // item.
        EXPECT_EQ(trashed, native(homeTrash("files/" + name)));
        EXPECT_FALSE(pathExists(c.item));
        const TrashInfo info = readTrashInfo(homeTrash("info/" + name + ".trashinfo"));
        EXPECT_TRUE(info.valid) << info.error.toStdString();
        EXPECT_EQ(info.path, c.item) << "absolute in the home Trash";
        EXPECT_GE(info.deletionDate, before);
        EXPECT_LE(info.deletionDate, QDateTime::currentDateTime().addSecs(1));
    }
    // The content shows that the later report went to the numbered name and did not change places
    // with the earlier one.
    EXPECT_EQ(fileContents(homeTrash("files/report 2.txt")), "second");
    EXPECT_EQ(fileContents(homeTrash("files/My Folder/inside")), "inside");
    // The empty entry stands for the Trash folder itself. Mode 0700 keeps other users from listing
    // or reading what was deleted.
    for (const char* folder : {"", "files", "info"})
        EXPECT_EQ(modeOf(homeTrash(QString::fromLatin1(folder))), 0700u) << folder;
    EXPECT_FALSE(pathExists(tree.homePath(".Trash"))) << "no Trash of earlier versions is made";
}

// The variable has to be set before currentUser() is called, because that is how the data home
// gets into the owner; me() would leave it out. homeTrashFolder must then name the same place that
// the move used.
TEST_F(TrashTest, TheDataHomeOfTheEnvironmentHoldsTheHomeTrash)
{
    const QString data = tree.mkdir(tree.homePath("elsewhere/data"));
    const ScopedEnvironment dataHome("XDG_DATA_HOME", native(data));
    const QString item = tree.writeFile(tree.homePath("item"), "x");
    QByteArray trashed;
    ASSERT_EQ(moveToTrash(native(item), TrashOwner::currentUser(), &trashed), 0);
    EXPECT_EQ(trashed, native(data + "/Trash/files/item"));
    EXPECT_EQ(homeTrashFolder(TrashOwner::currentUser()), native(data + "/Trash"));
}

TEST_F(TrashTest, ALinkIsTrashedAsALink)
{
    const QString target = tree.writeFile(tree.path("/Shared/target.txt"), "target");
    ASSERT_TRUE(makeSymlink(target, tree.path("/Shared/link")));
    // A link whose target does not exist is still an item. Testing for existence by following it
    // would wrongly report ENOENT.
    ASSERT_TRUE(makeSymlink(tree.path("/nowhere"), tree.path("/Shared/dangling")));

    EXPECT_EQ(moveToTrash(native(tree.path("/Shared/link")), me()), 0);
    EXPECT_EQ(moveToTrash(native(tree.path("/Shared/dangling")), me()), 0);
    EXPECT_TRUE(QFileInfo(homeTrash("files/link")).isSymLink());
    EXPECT_TRUE(QFileInfo(homeTrash("files/dangling")).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
    // The link has left its place, so a second move finds nothing. The exact list of records below
    // also shows that this failed attempt left none.
    EXPECT_EQ(moveToTrash(native(tree.path("/Shared/link")), me()), ENOENT);
    EXPECT_EQ(folderEntries(homeTrash("info")), (QStringList{"dangling.trashinfo", "link.trashinfo"}));
}

// Following a link in the Trash's place would put deleted items wherever it points. The move fails
// with ENOTDIR, and the link's target stays empty, without even a files or info folder.
TEST_F(TrashTest, ALinkedHomeTrashIsRefused)
{
    const QString elsewhere = tree.mkdir(tree.path("/elsewhere"));
    // The parent folders must exist before the link can be made in them.
    tree.mkdir(tree.homePath(".local/share"));
    ASSERT_TRUE(makeSymlink(elsewhere, homeTrash()));
    const QString item = tree.writeFile(tree.path("/Shared/item"), "x");

    EXPECT_EQ(moveToTrash(native(item), me()), ENOTDIR);
    EXPECT_TRUE(QFile::exists(item));
    EXPECT_TRUE(folderEntries(elsewhere).isEmpty());
}

// Root acting for a user: what is made in that user's home, and the record, are the
// user's; the item keeps its owner.
TEST_F(TrashTest, RootTrashesIntoAnotherUsersHomeAsThatUser)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root";
    // The user must own the home, while .local and what lies below it do not exist yet. The move
    // then has to create the whole chain, whose ownership is checked below.
    ASSERT_EQ(::chown(native(tree.home()).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    const TrashOwner user = owner(kUnprivilegedUid, kUnprivilegedGid, tree.home());
    // A root-only item: only root may move it, the user's Trash receives it.
    const QString item = tree.writeFile(tree.path("/Library/Private/item"), "x");
    setMode(tree.path("/Library/Private"), 0700);

    ASSERT_EQ(moveToTrash(native(item), user), 0);
    // Lists each level from .local down to the record. A single folder left to root on the way,
    // such as .local/share, would keep the user from creating anything in it later.
    for (const char* made : {".local", ".local/share", ".local/share/Trash", ".local/share/Trash/files",
                             ".local/share/Trash/info", ".local/share/Trash/info/item.trashinfo"}) {
        const struct stat st = statusOf(tree.homePath(QString::fromLatin1(made)));
        EXPECT_EQ(st.st_uid, kUnprivilegedUid) << made;
        EXPECT_EQ(st.st_gid, kUnprivilegedGid) << made;
    }
    // A rename does not change the owner of a file, so the item written by root still has uid 0,
    // in contrast to the record beside it.
    EXPECT_EQ(statusOf(homeTrash("files/item")).st_uid, 0u) << "the item keeps its owner";
    EXPECT_TRUE(readTrashInfo(homeTrash("info/item.trashinfo")).valid);
}

// Items of another volume go to its own Trash: "<top>/.Trash/<uid>" when the top holds a
// sticky ".Trash" that is no link, else "<top>/.Trash-<uid>"; Path= is relative to the top.
TEST_F(TrashVolumeTest, OtherVolumesUseTheirTopsTrash)
{
    // Lies outside the volume and is made just for the link case. It is expected to list as empty
    // in every round: either it does not exist yet or the link to it was not followed.
    const QString sticky = tree.path("/sticky-elsewhere");
    struct Case
    {
        const char* what;
        std::function<void()> prepare; // what the top holds besides
        QString trash;
    };
    const QString uid = QString::number(getuid());
    const QList<Case> cases = {
        {"no .Trash", [] {}, ownTrash(getuid())},
        {"a sticky .Trash",
         [&] {
             tree.mkdir(top + "/.Trash");
             setMode(top + "/.Trash", 01777);
         },
         top + "/.Trash/" + uid},
        {".Trash not sticky",
         [&] {
             // In a world-writable folder without the sticky bit, any user could rename or remove
             // the Trash folders of others, so the choice falls on ".Trash-<uid>".
             tree.mkdir(top + "/.Trash");
             setMode(top + "/.Trash", 0777);
         },
         ownTrash(getuid())},
        {".Trash a link to a sticky folder",
         [&] {
             // The target meets the sticky condition, so a mode check that follows links would
             // accept it. The link itself has to be recognised for ".Trash-<uid>" to be chosen.
             tree.mkdir(sticky);
             setMode(sticky, 01777);
             makeSymlink(sticky, top + "/.Trash");
         },
         ownTrash(getuid())},
    };
    for (const Case& c : cases) {
        // Brings the top back to having neither Trash, whatever the round before left. remove()
        // deals with a file or link and removeRecursively() with a folder; the call that does not
        // apply has no effect, and its result is ignored.
        for (const QString& old : {top + "/.Trash", ownTrash(getuid())}) {
            QFile::remove(old);
            QDir(old).removeRecursively();
        }
        c.prepare();
        // The previous round moved this file away, so it is written again. Its content is the
        // case's own label, which tells this round's item from an earlier one.
        const QString item = tree.writeFile(top + "/docs/a b.txt", c.what);
        QByteArray trashed;
        ASSERT_EQ(moveToTrash(native(item), me(), &trashed), 0) << c.what;
        EXPECT_EQ(trashed, native(c.trash + "/files/a b.txt")) << c.what;
        EXPECT_EQ(fileContents(c.trash + "/files/a b.txt"), c.what);
        const TrashInfo info = readTrashInfo(c.trash + "/info/a b.txt.trashinfo");
        EXPECT_TRUE(info.valid) << c.what << ": " << info.error.toStdString();
        // "<top>/docs/a b.txt" is recorded as "docs/a b.txt", so the record still holds when the
        // volume is mounted at another place.
        EXPECT_EQ(info.path, QStringLiteral("docs/a b.txt")) << c.what << ": relative to the top";
        EXPECT_EQ(modeOf(c.trash), 0700u) << c.what;
        // The home Trash must not even be created, as it would be if it were tried before the
        // volume's.
        EXPECT_FALSE(pathExists(homeTrash())) << c.what;
        EXPECT_TRUE(folderEntries(sticky).isEmpty()) << c.what;
    }
}

// The folder has just the name the move would choose for user 4321, but it belongs to 1234.
// Putting the item there would hand it to that other user, so the move fails with EACCES and
// leaves both the item and the folder as they were.
TEST_F(TrashVolumeTest, AForeignFolderUnderTheOwnersNumberIsNotUsed)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to hand a folder to someone else";
    const QString planted = tree.mkdir(ownTrash(4321));
    ASSERT_EQ(::chown(native(planted).constData(), 1234, 1234), 0);
    const QString item = tree.writeFile(top + "/item", "y");
    EXPECT_EQ(moveToTrash(native(item), owner(4321, 4321, tree.home())), EACCES);
    EXPECT_TRUE(QFile::exists(item));
    EXPECT_TRUE(folderEntries(planted).isEmpty());
}

TEST_F(TrashVolumeTest, RootHandsAVolumeTrashToItsUser)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root";
    const TrashOwner user = owner(kUnprivilegedUid, kUnprivilegedGid, tree.home());
    const QString item = tree.writeFile(top + "/item", "x");
    ASSERT_EQ(moveToTrash(native(item), user), 0);
    // The folder is named after the user the move is made for, not after the uid 0 of the process
    // making it.
    const QString trash = ownTrash(kUnprivilegedUid);
    for (const QString& made : {trash, trash + "/files", trash + "/info", trash + "/info/item.trashinfo"}) {
        EXPECT_EQ(statusOf(made).st_uid, kUnprivilegedUid) << qPrintable(made);
        EXPECT_EQ(statusOf(made).st_gid, kUnprivilegedGid) << qPrintable(made);
    }
    EXPECT_EQ(modeOf(trash), 0700u);
    EXPECT_EQ(statusOf(trash + "/files/item").st_uid, 0u) << "the item keeps its owner";
}

// Neither Trash can be made: the item stays where it was.
TEST_F(TrashVolumeTest, AnOrdinaryUserWithoutATrashOnTheVolumeKeepsTheItem)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    // The top belongs to root; the user may write only in its own folder.
    const QString folder = tree.mkdir(top + "/mine");
    const QString item = tree.writeFile(folder + "/item", "x");
    // The order counts: the whole tree is opened first and the top is closed again afterwards. The
    // other way round, the user could create ".Trash-<uid>" in the top and the move would succeed.
    tree.makeWorldWritable();
    setMode(top, 0755);
    // The user owns both the folder and the item, so moving the item out would be allowed. What is
    // left to fail is making a Trash in the top.
    ASSERT_EQ(::chown(native(folder).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    ASSERT_EQ(::chown(native(item).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);

    // currentUser() is called inside the function so that it picks up the lowered uid rather than
    // root's.
    const int result = runUnprivileged([&] { return moveToTrash(native(item), TrashOwner::currentUser()); });
    EXPECT_EQ(result, EACCES);
    EXPECT_EQ(fileContents(item), "x");
    // Nothing half-made may remain in the top, and the item was not sent to the home Trash on the
    // other volume as a substitute.
    EXPECT_EQ(folderEntries(top), QStringList{"mine"});
}

// A claimed name whose item could not follow leaves no record behind.
TEST_F(TrashTest, AFailedMoveLeavesNoRecord)
{
    // The item cannot leave its folder (the user may not write there).
    if (canDropPrivileges()) {
        // The tree is opened and then this one folder closed again with 0755. The user can
        // therefore create the home Trash and claim a name in it, but may not take the item out of
        // its folder. Without root this half is left out and the rest of the test still runs.
        const QString item = tree.writeFile(tree.path("/Library/Locked/item"), "x");
        tree.makeWorldWritable();
        setMode(tree.path("/Library/Locked"), 0755);
        const int result =
            runUnprivileged([&] { return moveToTrash(native(item), TrashOwner::currentUser()); });
        EXPECT_EQ(result, EACCES);
        EXPECT_EQ(fileContents(item), "x");
        // An existing info folder shows that the move got as far as the Trash. The empty listing
        // that follows then means that a record was taken back, not that the move gave up early.
        EXPECT_TRUE(QFileInfo(homeTrash("info")).isDir()) << "the name was claimed";
        EXPECT_EQ(folderEntries(homeTrash("info")), QStringList());
    }
    // The mount table takes another file system for the home's: the rename cannot cross.
    ScratchVolume volume;
    if (!volume.isValid())
        GTEST_SKIP() << volume.skipReason().toStdString();
    // Must stay in scope during the move. No mount is added to it, so the scratch volume is
    // missing from the table and its items count as lying on the home's volume.
    const MountFixture onlyTheRoot(tree);
    const QString item = tree.writeFile(volume.root() + "/item", "x");
    // The home Trash is chosen, and rename() then fails between the two file systems. EXDEV is
    // handed to the caller, and the item is not copied instead.
    EXPECT_EQ(moveToTrash(native(item), me()), EXDEV);
    EXPECT_EQ(fileContents(item), "x");
    EXPECT_TRUE(QFileInfo(homeTrash("info")).isDir()) << "the name was claimed";
    EXPECT_EQ(folderEntries(homeTrash("info")), QStringList());
    EXPECT_EQ(folderEntries(homeTrash("files")), QStringList());
}

// With the machine's own mount table, a real second volume gets its own Trash.
TEST_F(TrashTest, ARealSecondVolumeGetsItsOwnTrash)
{
    ScratchVolume volume;
    if (!volume.isMounted())
        GTEST_SKIP() << "needs a volume of its own: " << volume.skipReason().toStdString();
    const QString item = tree.writeFile(volume.root() + "/docs/a.txt", "1");
    QByteArray trashed;
    ASSERT_EQ(moveToTrash(native(item), me(), &trashed), 0);
    // Nothing here creates a ".Trash" in the volume's top, so the folder with the uid in its name
    // is the one expected.
    const QString trash = volume.root() + "/.Trash-" + QString::number(getuid());
    EXPECT_EQ(trashed, native(trash + "/files/a.txt"));
    EXPECT_EQ(readTrashInfo(trash + "/info/a.txt.trashinfo").path, QStringLiteral("docs/a.txt"));
    // Other tests' volumes may be mounted meanwhile: only this one's trash folders count.
    QList<QByteArray> onThisVolume;
    // The slash at the end of the prefix matters: without it, a volume at "/tmp/v1" would also
    // match the folders of one at "/tmp/v10".
    for (const QByteArray& folder : trashFolders(me()))
        if (folder.startsWith(native(volume.root() + "/")))
            onThisVolume << folder;
    EXPECT_EQ(onThisVolume, QList<QByteArray>{native(trash)});
}

// One batch goes through all steps, so the readings are a running total: 1 while the table stays
// the same, 2 after the mount, 3 after the unmount and still 3 for the last move. The steps depend
// on each other and cannot be reordered.
TEST_F(TrashVolumeTest, ABatchReadsTheMountTableOnceAndAgainWhenItChanged)
{
    TrashBatch batch;
    const QString second = tree.path(QStringLiteral("/Volumes/Second"));
    // The mount step fills this in and the unmount step uses it. Both capture it by reference,
    // because it is still 0 while the list of steps is built.
    int secondId = 0;
    struct Step
    {
        const char* what;
        std::function<void()> change; // done to the mount table before the move
        QString item;
        QString trashedAs;
        int readings; // by the batch, after the move
    };
    const QString uid = QString::number(getuid());
    // The first four steps switch between the home and the volume and back, so a batch that
    // remembered just the latest volume and read again at each switch would give a higher count.
    const QList<Step> steps = {
        {"home item", [] {}, tree.homePath("a.txt"), homeTrash("files/a.txt"), 1},
        {"volume item", [] {}, top + "/b.txt", ownTrash(getuid(), "files/b.txt"), 1},
        {"home again", [] {}, tree.homePath("c.txt"), homeTrash("files/c.txt"), 1},
        {"volume again", [] {}, top + "/d.txt", ownTrash(getuid(), "files/d.txt"), 1},
        {"a volume mounted meanwhile",
         [&] { secondId = mounts.mount(8, 2, second, QStringLiteral("ext4"), QStringLiteral("/dev/sdc1")); },
         second + "/e.txt", second + "/.Trash-" + uid + "/files/e.txt", 2},
        // Unmounted, its folder lies on the home's volume again: the table read before
        // would send the item to a Trash of a volume that is gone.
        {"that volume unmounted", [&] { mounts.unmount(secondId); }, second + "/f.txt",
         homeTrash("files/f.txt"), 3},
        {"the first volume still known", [] {}, top + "/g.txt", ownTrash(getuid(), "files/g.txt"), 3},
    };
    for (const Step& step : steps) {
        step.change();
        tree.writeFile(step.item, step.what);
        QByteArray trashed;
        ASSERT_EQ(moveToTrash(native(step.item), me(), &trashed, &batch), 0) << step.what;
        EXPECT_EQ(trashed, native(step.trashedAs)) << step.what;
        EXPECT_EQ(fileContents(step.trashedAs), step.what);
        EXPECT_FALSE(pathExists(step.item)) << step.what;
        // Derives the record from the item's place: for "<trash>/files/a.txt", dropping the last
        // two parts leaves "<trash>", and the last part is "a.txt", which gives
        // "<trash>/info/a.txt.trashinfo".
        const QString info =
            step.trashedAs.section(u'/', 0, -3) + "/info/" + step.trashedAs.section(u'/', -1) + ".trashinfo";
        EXPECT_TRUE(readTrashInfo(info).valid) << step.what;
        EXPECT_EQ(batch.mountTableReadings(), step.readings) << step.what;
    }
}

TEST_F(TrashTest, ABatchFindsATrashRemovedMeanwhile)
{
    TrashBatch batch;
    const QString first = tree.writeFile(tree.homePath("first.txt"), "1");
    ASSERT_EQ(moveToTrash(native(first), me(), nullptr, &batch), 0);
    // Takes away the folders the batch has just used, so what it remembers no longer matches the
    // disk. The next move is expected to make them again, not to fail.
    ASSERT_TRUE(QDir(homeTrash()).removeRecursively());
    const QString second = tree.writeFile(tree.homePath("second.txt"), "2");
    QByteArray trashed;
    ASSERT_EQ(moveToTrash(native(second), me(), &trashed, &batch), 0);
    EXPECT_EQ(trashed, native(homeTrash("files/second.txt")));
    EXPECT_EQ(fileContents(homeTrash("files/second.txt")), "2");
    EXPECT_EQ(readTrashInfo(homeTrash("info/second.txt.trashinfo")).path, second);
    EXPECT_FALSE(pathExists(second));
    // An item that is gone still fails as it would without a batch.
    EXPECT_EQ(moveToTrash(native(second), me(), nullptr, &batch), ENOENT);
    // ENOENT can come from a missing Trash as well as from a missing item, so making the Trash
    // again must not hide the second case or leave a record for it. The record of first.txt went
    // with the removed Trash.
    EXPECT_EQ(folderEntries(homeTrash("info")), QStringList{QStringLiteral("second.txt.trashinfo")});
}

// The planted "same 5.txt" is a record without a file in files/, which is enough to take the name.
TEST_F(TrashTest, ABatchGivesItemsOfOneNameTheNextFreeNames)
{
    // A name someone else claimed meanwhile stays theirs.
    tree.writeFile(homeTrash("info/same 5.txt.trashinfo"), "[Trash Info]\n");
    TrashBatch batch;
    for (int i = 1; i <= 12; ++i) {
        // Separate source folders allow twelve items of one name, and the number written into each
        // shows later which item got which name.
        const QString item =
            tree.writeFile(tree.homePath(QStringLiteral("folder%1/same.txt").arg(i)), QByteArray::number(i));
        // Skips the planted 5: items 1 to 4 get the numbers 1 to 4, item 5 gets 6 and item 12 gets
        // 13. Number 1 stands for the plain "same.txt".
        const int number = i < 5 ? i : i + 1;
        const QString name =
            number == 1 ? QStringLiteral("same.txt") : QStringLiteral("same %1.txt").arg(number);
        QByteArray trashed;
        ASSERT_EQ(moveToTrash(native(item), me(), &trashed, &batch), 0) << i;
        EXPECT_EQ(trashed, native(homeTrash("files/" + name))) << i;
        EXPECT_EQ(fileContents(homeTrash("files/" + name)), QByteArray::number(i));
        EXPECT_EQ(readTrashInfo(homeTrash("info/" + name + ".trashinfo")).path, item) << i;
    }
}

// With the machine's own mount table, a batch reads it again once a volume is mounted.
TEST_F(TrashTest, ABatchSeesAVolumeMountedMeanwhile)
{
    TrashBatch batch;
    constexpr int kMoves = 10;
    for (int i = 0; i < kMoves; ++i) {
        const QString item = tree.writeFile(tree.homePath(QStringLiteral("item%1").arg(i)), "x");
        ASSERT_EQ(moveToTrash(native(item), me(), nullptr, &batch), 0) << i;
    }
    // Other tests may mount volumes meanwhile, but not one per move.
    const int readings = batch.mountTableReadings();
    EXPECT_LT(readings, kMoves);
    ScratchVolume volume;
    // A skip here gives up just the second half; the bound on readings has been checked by now.
    if (!volume.isMounted())
        GTEST_SKIP() << "needs a volume of its own: " << volume.skipReason().toStdString();
    const QString item = tree.writeFile(volume.root() + "/docs/a.txt", "1");
    QByteArray trashed;
    ASSERT_EQ(moveToTrash(native(item), me(), &trashed, &batch), 0);
    EXPECT_EQ(trashed, native(volume.root() + "/.Trash-" + QString::number(getuid()) + "/files/a.txt"));
    // Asks for more readings, not for exactly one more, because mounts made by other tests can add
    // to the count.
    EXPECT_GT(batch.mountTableReadings(), readings);
}

TEST_F(TrashVolumeTest, QueriesTellTheTrashFoldersAndWhoseTrashAPathLiesIn)
{
    const QString uid = QString::number(getuid());
    tree.mkdir(homeTrash("files/Old.app/Contents"));
    tree.mkdir(ownTrash(getuid(), "files/x"));
    tree.mkdir(top + "/.Trash/" + uid + "/files");
    setMode(top + "/.Trash", 01777);
    // The Trash of another uid: it must be missing from trashFolders(me()), yet trashContaining
    // must recognise it.
    tree.mkdir(top + "/.Trash-77/files");

    // The order is part of the expectation: the home Trash first, then the volume's
    // "/.Trash/<uid>" and its "/.Trash-<uid>", both of which are listed when both exist.
    EXPECT_EQ(trashFolders(me()), (QList<QByteArray>{native(homeTrash()), native(top + "/.Trash/" + uid),
                                                     native(ownTrash(getuid()))}));

    struct Case
    {
        QString path;
        bool inTrash;
        // Has no meaning when inTrash is false, like the two fields after it; the loop goes on to
        // the next case before comparing them.
        uid_t owner;
        QString trash;
        // The entry directly below files/ that holds the path, however deep the path goes. Empty
        // for the Trash folder itself and for paths in info/.
        QString item;
    };
    // The owner comes from the folder's name: ".Trash-77" gives 77 although the test process made
    // the folder. Paths are resolved as text, without need of the disk: "files/x/y/../z" becomes
    // "files/x/z" and so belongs to the entry "files/x", though no "y" exists.
    const QList<Case> cases = {
        {homeTrash("files/Old.app/Contents"), true, getuid(), homeTrash(), homeTrash("files/Old.app")},
        {homeTrash("info/Old.app.trashinfo"), true, getuid(), homeTrash(), {}},
        {homeTrash(), true, getuid(), homeTrash(), {}},
        {ownTrash(getuid(), "files/x/y/../z"), true, getuid(), ownTrash(getuid()),
         ownTrash(getuid(), "files/x")},
        {top + "/.Trash/" + uid + "/files/a", true, getuid(), top + "/.Trash/" + uid,
         top + "/.Trash/" + uid + "/files/a"},
        {top + "/.Trash-77/files/b", true, 77, top + "/.Trash-77", top + "/.Trash-77/files/b"},
        // Look-alikes: a folder named Trash elsewhere, the old layouts, a name that only
        // starts like one.
        {tree.mkdir(tree.homePath("Documents/Trash/files")) + "/c", false, 0, {}, {}},
        {tree.homePath(".Trash/d"), false, 0, {}, {}},
        {top + "/.Trashes/501/e", false, 0, {}, {}},
        {top + "/.Trash-x/files/f", false, 0, {}, {}},
        {QStringLiteral("relative/.Trash-1/files/g"), false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        const std::optional<TrashPlace> place = trashContaining(native(c.path));
        // Stops the test on a mismatch, so beyond this point an empty result is one the case
        // expected.
        ASSERT_EQ(place.has_value(), c.inTrash) << qPrintable(c.path);
        if (!place)
            continue;
        EXPECT_EQ(place->owner, c.owner) << qPrintable(c.path);
        EXPECT_EQ(place->trash, native(c.trash)) << qPrintable(c.path);
        EXPECT_EQ(place->item, native(c.item)) << qPrintable(c.path);
    }
}

TEST(TrashOwners, InvokingUserComesFromPkexec)
{
    TrashOwner invoking;
    TrashOwner garbage;
    {
        // The changed environment is limited to this block, and the results are kept in variables
        // outside it to be compared afterwards.
        ScopedEnvironment pkexec("PKEXEC_UID", QByteArray::number(kUnprivilegedUid));
        pkexec.set("XDG_DATA_HOME", "/somewhere/else");
        invoking = TrashOwner::invokingUser();
        pkexec.set("PKEXEC_UID", "not a number");
        garbage = TrashOwner::invokingUser();
    }

    // If the tests run under this very uid, caller and invoking user are the same person, and
    // there is no reason to expect the data home to be dropped.
    if (getuid() != kUnprivilegedUid) {
        EXPECT_EQ(invoking.uid, kUnprivilegedUid);
        EXPECT_TRUE(invoking.dataHome.isEmpty()) << "the caller's data home is not the user's";
    }
    // A PKEXEC_UID that cannot be parsed counts as absent: the result is the user of the process,
    // together with that user's XDG_DATA_HOME.
    EXPECT_EQ(garbage.uid, getuid());
    EXPECT_EQ(garbage.dataHome, "/somewhere/else");
}
