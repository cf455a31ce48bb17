/*
 * Runs the file operations on real files and checks both the returned errno value and what is left
 * on disk, so a right code with a wrong effect still fails. A fixture test builds its items in its
 * own FixtureTree, hands their paths over as encoded bytes and then reads the tree back. Tests
 * that need a mount, a small volume or extended attributes skip where these can't be had. The
 * listing fault of DirectoryWalker is not part of the fixture, so the test that sets it must also
 * clear it.
 */
#include "platform/fs/FileOperations.h"
#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/ExtendedAttributes.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScratchVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
namespace Ops = platform::FileOperations;

namespace {

// The result is a temporary: a constData() taken from it is valid only to the end of the full
// expression, which is why callers pass it straight into the system call.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Asks about the link itself, so it also holds for a link whose target is missing.
bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

class FileOperationsTest : public ::testing::Test
{
protected:
    // Plain joining with no clean-up: at("") is the base with a slash at its end, and a trailing
    // slash in the argument reaches the operation under test.
    QString at(const QString& relative) const { return tree.base() + u'/' + relative; }

    // GoogleTest builds a new fixture object for each test, so tests can reuse names such as
    // "a.txt" without meeting each other's files.
    FixtureTree tree;
};

} // namespace

TEST(FileOperationsPaths, SplitsIntoParentAndName)
{
    struct Case
    {
        const char* path;
        const char* parent;
        const char* name;
    };
    // Slashes at the end are dropped and a run of them counts as one. A bare name gets "." as its
    // parent, the root is its own parent with an empty name, and an empty path stays empty in both
    // parts.
    const Case cases[] = {
        {"/a/b/c", "/a/b", "c"}, {"/a/b/c/", "/a/b", "c"}, {"/a//b", "/a", "b"}, {"/c", "/", "c"},
        {"c", ".", "c"},         {"/", "/", ""},           {"", "", ""},         {"x/y", "x", "y"},
    };
    for (const Case& c : cases) {
        const Ops::PathParts parts = Ops::splitPath(c.path);
        EXPECT_EQ(parts.parent, QByteArray(c.parent)) << c.path;
        EXPECT_EQ(parts.name, QByteArray(c.name)) << c.path;
    }
}

TEST_F(FileOperationsTest, RemovingNeverFollowsLinks)
{
    const QString outside = tree.writeFile(at("outside/keep.txt"), "keep");
    tree.writeFile(at("target.txt"), "target");

    // A folder holding a link to a folder outside it, and links at the top.
    tree.writeFile(at("tree/a/file.txt"), "x");
    // A removal that went through this link would delete outside/keep.txt, which is read again
    // after the loop.
    ASSERT_TRUE(makeSymlink(at("outside"), at("tree/a/toOutside")));
    ASSERT_TRUE(makeSymlink(at("outside"), at("folderLink")));
    ASSERT_TRUE(makeSymlink(at("target.txt"), at("fileLink")));
    // Nothing creates "nowhere". A removal that looked at the target instead of the link would
    // report ENOENT here.
    ASSERT_TRUE(makeSymlink(at("nowhere"), at("dangling")));

    struct Case
    {
        const char* item;
        int result;
    };
    const Case cases[] = {
        {"tree", 0},         // the tree goes, the folder its link points to stays
        {"folderLink", 0},   // a link to a folder goes as a link
        {"fileLink", 0},     // a link to a file goes as a link
        {"dangling", 0},     // a dangling link can be removed
        {"missing", ENOENT}, // nothing there
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ops::removeItem(native(at(c.item))), c.result) << c.item;
        EXPECT_FALSE(Ops::itemExists(native(at(c.item)))) << c.item;
    }
    EXPECT_EQ(fileContents(outside), "keep");
    EXPECT_EQ(fileContents(at("target.txt")), "target");
}

TEST_F(FileOperationsTest, RemovingRefusesDotNamesAndTheRoot)
{
    // None of these ends in a name that could be removed from a parent folder. They lie outside
    // the fixture ("." is the working directory of the test process), so the refusal has to come
    // before anything is deleted.
    for (const char* path : {"/", "", "/tmp/..", "."})
        EXPECT_EQ(Ops::removeItem(path), EINVAL) << path;
}

TEST_F(FileOperationsTest, RemovingStopsAtAMountedVolume)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    tree.writeFile(at("holder/before.txt"), "x");
    const QString mountPoint = tree.mkdir(at("holder/volume"));
    // An ASSERT, because without the mount the folder would be an ordinary one and the EBUSY
    // checks would mean nothing.
    ASSERT_EQ(::mount("tmpfs", native(mountPoint).constData(), "tmpfs", 0, "size=1m"), 0);
    // Written after the mount, so the file lands on the tmpfs and not in the folder beneath it.
    tree.writeFile(mountPoint + QStringLiteral("/data.txt"), "on the volume");

    // The item is a volume: nothing on it is touched.
    EXPECT_EQ(Ops::removeItem(native(mountPoint)), EBUSY);
    EXPECT_EQ(fileContents(mountPoint + QStringLiteral("/data.txt")), "on the volume");
    // A folder holding one: the rest goes, the volume and its contents stay.
    EXPECT_EQ(Ops::removeItem(native(at("holder"))), EBUSY);
    // EBUSY does not mean that nothing changed: the removal has deleted what it could before
    // reporting the volume.
    EXPECT_FALSE(QFile::exists(at("holder/before.txt")));
    // Has to be read before the volume is detached, since the path then leads to the empty folder
    // beneath the mount.
    EXPECT_EQ(fileContents(mountPoint + QStringLiteral("/data.txt")), "on the volume");

    ::umount2(native(mountPoint).constData(), MNT_DETACH);
}

TEST_F(FileOperationsTest, CopyingStaysOnItsFileSystem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    tree.writeFile(at("holder/before.txt"), "x");
    const QString mountPoint = tree.mkdir(at("holder/volume"));
    // The mode belongs to the root of the tmpfs. It differs from the 0755 a new folder gets under
    // the usual umask, so the check of the copy's mode can tell where the mode came from.
    ASSERT_EQ(::mount("tmpfs", native(mountPoint).constData(), "tmpfs", 0, "size=1m,mode=0750"), 0);
    tree.writeFile(mountPoint + QStringLiteral("/data.txt"), "on the volume");

    // Unlike a removal, which answers EBUSY, a copy that leaves out another volume's contents
    // still succeeds.
    EXPECT_EQ(Ops::copyItem(native(at("holder")), native(at("copy"))), 0);
    EXPECT_EQ(folderEntries(at("copy")), (QStringList{"before.txt", "volume"}));
    EXPECT_TRUE(QFileInfo(at("copy/volume")).isDir());
    EXPECT_EQ(folderEntries(at("copy/volume")), QStringList()) << "the mount point is copied empty";
    EXPECT_EQ(modeOf(at("copy/volume")), 0750u);
    // Only the one byte of before.txt counts; with the 13 bytes of data.txt the size would be 14.
    EXPECT_EQ(Ops::itemSize(native(at("holder"))), 1u) << "nor is the other volume counted";

    ::umount2(native(mountPoint).constData(), MNT_DETACH);
}

TEST_F(FileOperationsTest, AFolderThatCannotBeReadFailsTheCopyAndTheRemoval)
{
    tree.writeFile(at("src/a/one"), "1");
    tree.writeFile(at("src/a/two"), "2");
    tree.writeFile(at("dst/keep"), "old");
    // The walk of the copy and of the removal starts at a descriptor: the paths it sees
    // are relative, ending in "a".
    DirectoryWalker::setListingFaultForTesting(
        [](std::string_view path) { return path == "a" || path.ends_with("/a") ? EIO : 0; });

    // Only the listing of "a" fails, while "src" itself can be listed, so the error arises inside
    // the walk and has to travel up to the caller unchanged.
    EXPECT_EQ(Ops::copyItem(native(at("src")), native(at("dst"))), EIO);
    EXPECT_EQ(folderEntries(at("dst")), QStringList{"keep"})
        << "the old item stays, nothing temporary is left";
    // The folder around the destination is checked as well, so a leftover beside "dst" would show.
    // The "root" entry belongs to the fixture tree.
    EXPECT_EQ(folderEntries(at("")), (QStringList{"dst", "root", "src"}));
    EXPECT_EQ(Ops::removeItem(native(at("src"))), EIO);
    EXPECT_TRUE(pathExists(at("src/a"))) << "a folder not read to its end is not taken for empty";

    // An empty function ends the fault, which would otherwise reach later tests in this process.
    // The checks above are EXPECTs, so a failure there does not skip this line.
    DirectoryWalker::setListingFaultForTesting({});
    // The same folder now goes, which shows that the earlier EIO came from the fault alone.
    EXPECT_EQ(Ops::removeItem(native(at("src"))), 0);
    EXPECT_FALSE(pathExists(at("src")));
}

TEST_F(FileOperationsTest, CopyingReplacesOnlyWhenComplete)
{
    tree.writeFile(at("src/file.txt"), "new contents");
    setMode(at("src/file.txt"), 0640);
    tree.writeFile(at("src/folder/inner.txt"), "inner");
    // The target is relative, so a link copied word for word leads to the inner.txt beside the
    // copy.
    ASSERT_TRUE(makeSymlink(QStringLiteral("inner.txt"), at("src/folder/link")));
    tree.writeFile(at("dst/file.txt"), "old contents");
    // Present only in the old folder: it would survive if the copy merged the folders instead of
    // replacing one with the other.
    tree.writeFile(at("dst/folder/stale.txt"), "stale");
    tree.writeFile(at("dst/fileToFolder"), "a file");
    // The child makes this folder non-empty. rename(2) does not put a file over a folder, so the
    // replacement takes more than one plain rename.
    tree.mkdir(at("dst/folderToFile/child"));

    struct Case
    {
        const char* source;
        const char* destination;
    };
    const Case cases[] = {
        {"src/file.txt", "dst/new.txt"},      // a new file
        {"src/file.txt", "dst/file.txt"},     // a file replaces a file
        {"src/folder", "dst/folder"},         // a folder replaces a folder
        {"src/folder", "dst/fileToFolder"},   // a folder replaces a file
        {"src/file.txt", "dst/folderToFile"}, // a file replaces a folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ops::copyItem(native(at(c.source)), native(at(c.destination))), 0) << c.destination;

    EXPECT_EQ(fileContents(at("dst/new.txt")), "new contents");
    EXPECT_EQ(QFileInfo(at("dst/new.txt")).permissions(), QFileInfo(at("src/file.txt")).permissions());
    EXPECT_EQ(fileContents(at("dst/file.txt")), "new contents");
    EXPECT_EQ(folderEntries(at("dst/folder")), (QStringList{"inner.txt", "link"}));
    EXPECT_TRUE(isLink(at("dst/folder/link")));
    // Qt gives the target as an absolute path worked out from the link's own folder. A link
    // rewritten to point at the source would show src/folder/inner.txt here.
    EXPECT_EQ(QFileInfo(at("dst/folder/link")).symLinkTarget(), at("dst/folder/inner.txt"));
    EXPECT_EQ(fileContents(at("dst/fileToFolder/inner.txt")), "inner");
    EXPECT_EQ(fileContents(at("dst/folderToFile")), "new contents");
    // No temporary item and no replaced item is left behind.
    EXPECT_EQ(folderEntries(at("dst")),
              (QStringList{"file.txt", "fileToFolder", "folder", "folderToFile", "new.txt"}));
    // The source is untouched.
    EXPECT_EQ(folderEntries(at("src/folder")), (QStringList{"inner.txt", "link"}));
}

TEST_F(FileOperationsTest, CopyingALinkCopiesTheLink)
{
    tree.writeFile(at("target.txt"), "target");
    ASSERT_TRUE(makeSymlink(at("target.txt"), at("link")));
    ASSERT_EQ(Ops::copyItem(native(at("link")), native(at("copy"))), 0);
    EXPECT_TRUE(isLink(at("copy")));
    // This target is absolute, so the copy still names the original file.
    EXPECT_EQ(QFileInfo(at("copy")).symLinkTarget(), at("target.txt"));
}

TEST_F(FileOperationsTest, CopyingOntoItselfOrIntoItselfFails)
{
    const QString file = tree.writeFile(at("f.txt"), "precious");
    tree.writeFile(at("dir/inside.txt"), "inside");
    // Both names share one inode, so comparing the path texts would not reveal that source and
    // destination are the same file.
    ASSERT_TRUE(::link(native(file).constData(), native(at("hardlink")).constData()) == 0);

    struct Case
    {
        const char* source;
        const char* destination;
    };
    const Case cases[] = {
        {"f.txt", "f.txt"},        // the same path
        {"f.txt", "hardlink"},     // the same file under another name
        {"dir", "dir/sub"},        // a folder into itself
        {"dir", "dir/deeper/sub"}, // a folder deeper into itself
    };
    // The parent of "dir/deeper/sub" must exist before the loop, or a missing folder could be the
    // reason for the failure instead of the nesting.
    tree.mkdir(at("dir/deeper"));
    for (const Case& c : cases)
        EXPECT_EQ(Ops::copyItem(native(at(c.source)), native(at(c.destination))), EINVAL) << c.destination;
    EXPECT_EQ(fileContents(file), "precious");
    // Neither "sub" nor a temporary item may appear in the source folder.
    EXPECT_EQ(folderEntries(at("dir")), (QStringList{"deeper", "inside.txt"}));
}

TEST_F(FileOperationsTest, FailedCopyKeepsTheOldItemAndLeavesNothing)
{
    tree.writeFile(at("src/file.txt"), "new");
    tree.writeFile(at("dst/file.txt"), "old");
    // Missing source, missing destination folder.
    EXPECT_EQ(Ops::copyItem(native(at("src/none")), native(at("dst/file.txt"))), ENOENT);
    EXPECT_EQ(Ops::copyItem(native(at("src/file.txt")), native(at("nofolder/file.txt"))), ENOENT);
    EXPECT_EQ(fileContents(at("dst/file.txt")), "old");

    // A cancelled copy.
    const std::atomic<bool> cancelled{true};
    // The flag is set before the call, so the copy finds it set at its first look. It is passed by
    // address, which lets a caller set it from another thread while a copy runs.
    EXPECT_EQ(Ops::copyItem(native(at("src/file.txt")), native(at("dst/file.txt")), &cancelled), ECANCELED);
    EXPECT_EQ(fileContents(at("dst/file.txt")), "old");
    EXPECT_EQ(folderEntries(at("dst")), QStringList{"file.txt"});
}

TEST_F(FileOperationsTest, CopyThatDoesNotFitKeepsTheOldFolder)
{
    // The payload of 1,048,576 bytes is four times the 262,144 bytes of the volume, so the copy
    // has to fail part of the way through.
    ScratchVolume volume(256 * 1024);
    if (!volume.isMounted())
        GTEST_SKIP() << "needs a small tmpfs of its own: " << volume.skipReason().toStdString();
    tree.writeFile(at("big/payload"), QByteArray(1024 * 1024, 'x'));
    // The destination already exists as a folder, so the failed copy has something to spare.
    const QString old = tree.writeFile(volume.root() + QStringLiteral("/copy/old.txt"), "old");

    EXPECT_EQ(Ops::copyItem(native(at("big")), native(volume.root() + QStringLiteral("/copy"))), ENOSPC);
    EXPECT_EQ(fileContents(old), "old");
    EXPECT_EQ(folderEntries(volume.root()), QStringList{"copy"});
}

TEST_F(FileOperationsTest, CopyKeepsExtendedAttributes)
{
    const QString source = tree.writeFile(at("alias"), "");
    if (!ExtendedAttributes::supported(source))
        GTEST_SKIP() << "the fixture's file system has no user attributes";
    ASSERT_TRUE(ExtendedAttributes::set(source, QStringLiteral("vantrel.aliasTarget"), "/some/target"));
    ASSERT_EQ(Ops::copyItem(native(source), native(at("copy"))), 0);
    // Comparing with an optional tells a missing attribute from one with an empty value.
    EXPECT_EQ(ExtendedAttributes::get(at("copy"), QStringLiteral("vantrel.aliasTarget")),
              std::optional<QByteArray>("/some/target"));
}

TEST_F(FileOperationsTest, MovingReplacesAndRefusesItself)
{
    tree.writeFile(at("a.txt"), "a");
    tree.writeFile(at("b.txt"), "b");
    tree.writeFile(at("folder/new.txt"), "new");
    tree.writeFile(at("target/old.txt"), "old");
    tree.writeFile(at("empty"), "");

    EXPECT_EQ(Ops::moveItem(native(at("a.txt")), native(at("b.txt"))), 0);
    EXPECT_EQ(fileContents(at("b.txt")), "a");
    EXPECT_FALSE(QFile::exists(at("a.txt")));
    // The target is not empty, a case in which rename(2) alone fails with ENOTEMPTY. The old
    // contents must be gone afterwards, not mixed with the new.
    EXPECT_EQ(Ops::moveItem(native(at("folder")), native(at("target"))), 0);
    EXPECT_EQ(folderEntries(at("target")), QStringList{"new.txt"});
    EXPECT_FALSE(QFile::exists(at("folder")));
    // An empty file moves like any other.
    EXPECT_EQ(Ops::moveItem(native(at("empty")), native(at("moved"))), 0);
    EXPECT_FALSE(QFile::exists(at("empty")));
    EXPECT_TRUE(QFile::exists(at("moved")));

    // rename(2) reports success when both paths are the same; moveItem answers EINVAL instead.
    EXPECT_EQ(Ops::moveItem(native(at("b.txt")), native(at("b.txt"))), EINVAL);
    EXPECT_EQ(fileContents(at("b.txt")), "a");
    EXPECT_EQ(Ops::moveItem(native(at("missing")), native(at("x"))), ENOENT);
    EXPECT_FALSE(QFile::exists(at("x")));
}

TEST_F(FileOperationsTest, MovingToAnotherVolumeFailsAndKeepsTheSource)
{
    ScratchVolume volume;
    if (!volume.isValid())
        GTEST_SKIP() << volume.skipReason().toStdString();
    tree.writeFile(at("a.txt"), "a");
    // rename(2) can't cross file systems. The move passes EXDEV on and does not fall back to
    // copying, so a caller that wants the item there has to copy and remove it itself.
    EXPECT_EQ(Ops::moveItem(native(at("a.txt")), native(volume.root() + QStringLiteral("/a.txt"))), EXDEV);
    EXPECT_EQ(fileContents(at("a.txt")), "a");
}

TEST_F(FileOperationsTest, TouchingNeverFollowsLinks)
{
    tree.writeFile(at("full.txt"), "content");
    tree.writeFile(at("target.txt"), "target");
    ASSERT_TRUE(makeSymlink(at("target.txt"), at("link")));
    ASSERT_TRUE(makeFifo(at("fifo")));

    struct Case
    {
        const char* path;
        Ops::Touch mode;
        int result;
        const char* contentsAfter; // nullptr: nothing there afterwards
    };
    // ELOOP is what open(2) gives for a link under O_NOFOLLOW, and ENXIO what it gives for a
    // non-blocking open for writing of a FIFO without a reader. CreateOnly finds the name of the
    // link taken, hence EEXIST.
    const Case cases[] = {
        {"new.txt", Ops::Touch::CreateOrTruncate, 0, ""},
        {"full.txt", Ops::Touch::CreateOrTruncate, 0, ""},
        {"link", Ops::Touch::CreateOrTruncate, ELOOP, nullptr},
        {"fifo", Ops::Touch::CreateOrTruncate, ENXIO, nullptr}, // no reader: fails at once
        {"missing/x", Ops::Touch::CreateOrTruncate, ENOENT, nullptr},
        {"created.txt", Ops::Touch::CreateOnly, 0, ""},
        {"target.txt", Ops::Touch::CreateOnly, EEXIST, "target"},
        {"link", Ops::Touch::CreateOnly, EEXIST, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ops::touchFile(native(at(c.path)), c.mode, 0666), c.result) << c.path;
        // With a null the path is not read at all. Opening the FIFO for reading would block until
        // a writer came, and the link's target is checked after the loop.
        if (c.contentsAfter) {
            EXPECT_EQ(fileContents(at(c.path)), QByteArray(c.contentsAfter)) << c.path;
        }
    }
    EXPECT_EQ(fileContents(at("target.txt")), "target");
}

TEST_F(FileOperationsTest, CreatesOneFolder)
{
    tree.mkdir(at("parent"));
    EXPECT_EQ(Ops::createDirectory(native(at("parent/new"))), 0);
    EXPECT_EQ(Ops::createDirectory(native(at("parent/trailing/"))), 0);
    EXPECT_TRUE(QFileInfo(at("parent/trailing")).isDir());
    // An existing folder is an error, not a quiet success.
    EXPECT_EQ(Ops::createDirectory(native(at("parent/new"))), EEXIST);
    // Parents are not created along the way.
    EXPECT_EQ(Ops::createDirectory(native(at("missing/new"))), ENOENT);
}

TEST_F(FileOperationsTest, SizesCountContentsButNotLinkedFolders)
{
    tree.writeFile(at("f"), "12345");
    tree.writeFile(at("dir/a"), "123");
    tree.writeFile(at("dir/sub/b"), "4567");
    tree.writeFile(at("big/x"), QByteArray(10000, 'x'));
    ASSERT_TRUE(makeSymlink(at("big"), at("dir/link")));
    // Worked out at run time because the link's text holds the base path. With a base of "/tmp/t"
    // the text "/tmp/t/big" has 10 bytes, and "dir" comes to 3 + 4 + 10 = 17, not 10,007.
    const quint64 linkSize = quint64(native(at("big")).size()); // a link counts its own text

    EXPECT_EQ(Ops::itemSize(native(at("f"))), 5u);
    EXPECT_EQ(Ops::itemSize(native(at("dir"))), 3u + 4u + linkSize);
    EXPECT_EQ(Ops::itemSize(native(tree.mkdir(at("empty")))), 0u);
    // A missing item also gives 0, so the size can't tell it from an empty one.
    EXPECT_EQ(Ops::itemSize(native(at("missing"))), 0u);
}
