/*
 * Runs the duplicates search over small trees built on disk and compares the groups it reports, as
 * sorted paths relative to a base, with the expected ones. The usual path is: write files, call
 * run(), which searches to the end and turns the controller's results into path lists, then
 * inspect the group objects or the delegate's record. Hooks set on the hash generator imitate read
 * errors and digest collisions and reveal which files are read past their first block. Those hooks
 * are static state shared by the tests, so one that sets them also holds a FaultsOff.
 */
#include "core/search/VTRLDuplicateFilesSearchController.h"
#include "core/model/VTRLModelObservation.h"
#include "core/search/engine/VTRLDuplicatesGroup.h"
#include "core/support/VTRLMD5HashGenerator.h"

#include "platform/fs/Alias.h"

#include "tests/core/search/CleanupSearchFixtures.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QHash>
#include <QImage>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

using Groups = QList<QStringList>;

// The tests call this anew for each step, such as running and then reading results, and so rely on
// it giving the same controller every time.
VTRLDuplicateFilesSearchController* duplicatesSearch()
{
    return VTRLPathSearchController::controller<VTRLDuplicateFilesSearchController>();
}

// The results are put in a fixed order first. A result of another type would become a null entry
// through the cast, and groupPaths() dereferences the entries unchecked.
QList<std::shared_ptr<VTRLDuplicatesGroup>> groupsIn(VTRLPathSearchController* controller)
{
    QList<std::shared_ptr<VTRLDuplicatesGroup>> groups;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(controller->results()))
        groups.append(std::dynamic_pointer_cast<VTRLDuplicatesGroup>(result));
    return groups;
}

// Keeps the group's own member order; putting paths in a comparable order is left to the caller.
QList<QUrl> memberURLs(const VTRLDuplicatesGroup& group)
{
    QList<QUrl> urls;
    for (const auto& member : group.duplicates())
        urls.append(member->url());
    return urls;
}

// Each group's members relative to base, sorted; the groups sorted.
Groups groupPaths(VTRLPathSearchController* controller, const QString& base)
{
    Groups groups;
    for (const auto& group : groupsIn(controller))
        groups.append(relativePaths(memberURLs(*group), base));
    // Lists compare by their first path, then the next, so expected values must be written in that
    // order: {"Four.bundle", "Three.bundle"} comes before {"One.bundle", "Two.bundle"}.
    std::sort(groups.begin(), groups.end());
    return groups;
}

// Two calls with the same fill and size give identical contents, which is how the tests make
// copies. Different fills already differ in the first byte.
QByteArray bytesOf(char fill, qsizetype size = 1000)
{
    return QByteArray(size, fill);
}

// Equal in size and in the first 64 bytes, different at the end.
QByteArray lateDifference(char last)
{
    QByteArray bytes = bytesOf('s', 500);
    // Index 499 is the last of the 500 bytes, far beyond the first 64, so a check of size and
    // leading bytes cannot tell '1' from '2'; the whole file has to be read.
    bytes[499] = last;
    return bytes;
}

// The script text is the same at every path, so two such files are true copies by content and
// could only be left out of a group for what they are.
QString makeExecutable(const FixtureTree& fx, const QString& path)
{
    fx.writeFile(path, "#!/bin/sh\nexit 0\n");
    setMode(path, 0755);
    return path;
}

// Clears the hooks when the test's scope ends, even when a failed ASSERT returns early. Without it
// a hook would stay set for later tests and would still refer to locals of the finished one.
struct FaultsOff
{
    ~FaultsOff() { VTRLMD5HashGenerator::setFileFaultsForTesting({}); }
};

class DuplicateFilesSearch : public CleanupSearchTest
{
protected:
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failed run the groups are still returned, so the caller's
    // comparison reports as well.
    Groups run(const QStringList& folders, const QString& base)
    {
        EXPECT_TRUE(runInFolders(duplicatesSearch(), folders, delegate));
        return groupPaths(duplicatesSearch(), base);
    }
};

} // namespace

TEST_F(DuplicateFilesSearch, GroupsExactlyTheItemsWithIdenticalContents)
{
    const QString base = fx.mkdir(fx.base() + "/cases");
    // Each case builds its files under its own root and returns the folders to search; the
    // expected paths are relative to that root. An empty expectation means no group at all, not a
    // group without members.
    const struct
    {
        const char* name;
        std::function<QStringList(const QString& root)> build; // the search folders
        Groups expected;
    } cases[] = {
        {"three identical files",
         [&](const QString& root) {
             // The third copy lies one folder deeper, so the case also covers descent into
             // subfolders and grouping across them.
             for (const char* name : {"a", "b", "sub/c"})
                 fx.writeFile(root + "/" + name, bytesOf('x'));
             return QStringList{root};
         },
         {{"a", "b", "sub/c"}}},
        {"equal sizes and first 64 bytes, different contents",
         [&](const QString& root) {
             fx.writeFile(root + "/a", lateDifference('1'));
             fx.writeFile(root + "/b", lateDifference('2'));
             return QStringList{root};
         },
         {}},
        {"a third file equal to one of them",
         [&](const QString& root) {
             fx.writeFile(root + "/a", lateDifference('1'));
             fx.writeFile(root + "/b", lateDifference('2'));
             // Ends like "a" and unlike "b", so all three pass the check of size and leading
             // bytes, yet only "a" and "c" may be grouped.
             fx.writeFile(root + "/c", lateDifference('1'));
             return QStringList{root};
         },
         {{"a", "c"}}},
        {"overlapping search folders",
         [&](const QString& root) {
             fx.writeFile(root + "/inner/a", bytesOf('o'));
             fx.writeFile(root + "/b", bytesOf('o'));
             fx.writeFile(root + "/inner/lonely", bytesOf('l'));
             // "inner/a" can be reached from both folders. It must count once: the group has two
             // members, and "inner/lonely" must not pair with itself.
             return QStringList{root + "/inner", root};
         },
         {{"b", "inner/a"}}},
        {"a search folder inside the one before it",
         [&](const QString& root) {
             fx.writeFile(root + "/inner/a", bytesOf('o'));
             fx.writeFile(root + "/b", bytesOf('o'));
             fx.writeFile(root + "/inner/deeper/lonely", bytesOf('l'));
             // Three nested folders make "inner/deeper/lonely" reachable three times, and it still
             // has to stay without a group.
             return QStringList{root, root + "/inner", root + "/inner/deeper"};
         },
         {{"b", "inner/a"}}},
        {"a search folder that is a link to another",
         [&](const QString& root) {
             fx.writeFile(root + "/real/a", bytesOf('r'));
             fx.writeFile(root + "/real/b", bytesOf('r'));
             fx.writeFile(root + "/real/lonely", bytesOf('l'));
             makeSymlink(root + "/real", root + "/link");
             // Both folders lead to the same files under different paths. Counting both paths
             // would give groups of four and pair "lonely" with itself; one path for each file is
             // expected.
             return QStringList{root + "/link", root + "/real"};
         },
         {{"link/a", "link/b"}}}, // the first path in walk order wins
        {"hard links are one file",
         [&](const QString& root) {
             fx.writeFile(root + "/a", bytesOf('h'));
             ::link(QFile::encodeName(root + "/a").constData(), QFile::encodeName(root + "/b").constData());
             // Both names lead to the same data on disk, so there is one file and nothing to pair
             // it with.
             return QStringList{root};
         },
         {}},
        {"hard links in two search folders",
         [&](const QString& root) {
             fx.writeFile(root + "/one/a", bytesOf('h'));
             fx.mkdir(root + "/two");
             ::link(QFile::encodeName(root + "/one/a").constData(),
                    QFile::encodeName(root + "/two/b").constData());
             fx.writeFile(root + "/two/c", bytesOf('h'));
             // "two" is listed first, yet the group is expected to hold "one/a" and not "two/b",
             // so the walk order meant here is not the order of this list.
             return QStringList{root + "/two", root + "/one"};
         },
         {{"one/a", "two/c"}}}, // the first path in walk order wins
        {"a hard link and a real copy",
         [&](const QString& root) {
             fx.writeFile(root + "/b", bytesOf('h'));
             ::link(QFile::encodeName(root + "/b").constData(), QFile::encodeName(root + "/c").constData());
             // A separate file with the same bytes. "b" and "c" are one file, so the group has two
             // members, and "b" stands for the pair because it is met before "c".
             fx.writeFile(root + "/a", bytesOf('h'));
             return QStringList{root};
         },
         {{"a", "b"}}},
        {"identical packages",
         [&](const QString& root) {
             // The two packages hold the same two files at the same inner paths. They are expected
             // as one group of packages, with no further group for the files inside them.
             for (const char* name : {"One.bundle", "Two.bundle"}) {
                 fx.writeFile(root + "/" + name + "/Contents/Info.plist", "<plist/>");
                 fx.writeFile(root + "/" + name + "/Contents/Resources/data", bytesOf('p'));
             }
             fx.writeFile(root + "/data", bytesOf('p')); // a file never groups with one inside a package
             return QStringList{root};
         },
         {{"One.bundle", "Two.bundle"}}},
        {"what is never weighed",
         [&](const QString& root) {
             // Every pair made here has matching contents or leads to the same target, so a single
             // kind that slipped through would show up as a group in a result that must be empty.
             fx.writeFile(root + "/empty1", {});
             fx.writeFile(root + "/empty2", {});
             fx.writeFile(root + "/.hidden1", bytesOf('d'));
             fx.writeFile(root + "/.hidden2", bytesOf('d'));
             // The one ordinary file in this case. It has no copy, so it could only be grouped if
             // a link or alias to it were counted as a file.
             fx.writeFile(root + "/target", bytesOf('t'));
             makeSymlink(root + "/target", root + "/link1");
             makeSymlink(root + "/target", root + "/link2");
             platform::Alias::createAlias(root + "/alias1", root + "/target");
             platform::Alias::createAlias(root + "/alias2", root + "/target");
             makeExecutable(fx, root + "/tool1");
             makeExecutable(fx, root + "/tool2");
             // The two applications need separate parent folders because they share a name.
             fx.makeApplication(fx.mkdir(root + "/one"), "Same", "com.example.same");
             fx.makeApplication(fx.mkdir(root + "/two"), "Same", "com.example.same");
             return QStringList{root};
         },
         {}},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A fresh numbered folder for each case, 0, 1, 2 and so on, keeps the files of one case
        // out of the search of the next.
        const QString root = fx.mkdir(base + "/" + QString::number(index++));
        const QStringList folders = c.build(root);
        EXPECT_EQ(run(folders, root), c.expected) << c.name;
    }
}

TEST_F(DuplicateFilesSearch, PackagesGroupOnlyWhenTheirWholeTreesAgree)
{
    const QString base = fx.mkdir(fx.base() + "/packages");
    // What a package holds besides a plain file all packages share.
    struct Tree
    {
        QString link;        // a link "Contents/link" with this text, when not empty
        QString emptyFolder; // an empty folder at this path, when not empty
        bool empty = false;  // nothing at all inside
    };
    // An empty package stops after the folder itself is made, without even a "Contents" folder.
    // The others share the same data file, so only the link or the empty folder can set them
    // apart.
    const auto make = [&](const QString& package, const Tree& tree) {
        fx.mkdir(package);
        if (tree.empty)
            return;
        fx.writeFile(package + "/Contents/Resources/data", bytesOf('p'));
        // The text is written into the link as given and need not lead anywhere: "a" and "b" in
        // the last case name nothing that exists, and still have to separate the packages.
        if (!tree.link.isEmpty())
            makeSymlink(tree.link, package + "/Contents/link");
        if (!tree.emptyFolder.isEmpty())
            fx.mkdir(package + "/" + tree.emptyFolder);
    };
    const struct
    {
        const char* name;
        // The position in the list picks the name, so the third tree becomes Three.bundle. An
        // entry left as {} has just the shared data file.
        QList<Tree> packages; // One.bundle, Two.bundle, ...
        Groups expected;
    } cases[] = {
        {"identical, links and empty folders too",
         {{"../Resources/data", "Contents/Empty"}, {"../Resources/data", "Contents/Empty"}},
         {{"One.bundle", "Two.bundle"}}},
        {"differing by a link's target", {{"../Resources/data", ""}, {"Resources/data", ""}}, {}},
        {"a link in one only", {{"../Resources/data", ""}, {}}, {}},
        {"an empty folder in one only", {{"", "Contents/Empty"}, {}}, {}},
        {"empty folders in different places", {{"", "Contents/Empty"}, {"", "Contents/Resources/Empty"}}, {}},
        {"both empty", {{"", "", true}, {"", "", true}}, {}},
        {"two pairs differing by a link's target",
         {{"a", ""}, {"a", ""}, {"b", ""}, {"b", ""}},
         {{"Four.bundle", "Three.bundle"}, {"One.bundle", "Two.bundle"}}},
    };
    // Holds four names, which limits a case to four packages; a longer list would read past the
    // end of this array.
    const char* names[] = {"One", "Two", "Three", "Four"};
    int index = 0;
    for (const auto& c : cases) {
        // Names the case in failures raised inside run() too, which a message on the comparison
        // below would not reach.
        SCOPED_TRACE(c.name);
        const QString root = fx.mkdir(base + "/" + QString::number(index++));
        for (qsizetype i = 0; i < c.packages.size(); ++i)
            make(root + "/" + names[i] + ".bundle", c.packages[i]);
        EXPECT_EQ(run({root}, root), c.expected);
    }
}

TEST_F(DuplicateFilesSearch, AGroupIsPublishedOnceAndGrowsOnTheMainThread)
{
    const QString root = fx.mkdir(fx.base() + "/three");
    for (const char* name : {"a", "b", "c"})
        fx.writeFile(root + "/" + name, bytesOf('3'));
    // Has the same bytes as the three files but sits inside a package, so it must not become a
    // fourth member.
    fx.writeFile(root + "/package.bundle/Contents/file", bytesOf('3'));
    ASSERT_EQ(run({root}, root), (Groups{{"a", "b", "c"}}));
    ASSERT_EQ(objectsOf(delegate, "add").size(), 1) << "published when the second file was found, once";
    // This is the object announced when it had two members. Finding three in it now shows that the
    // third file joined the same group instead of replacing it with a new one.
    const auto group = std::dynamic_pointer_cast<VTRLDuplicatesGroup>(objectsOf(delegate, "add").first());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->duplicates().size(), 3);
    EXPECT_FALSE(group->package());
    EXPECT_EQ(group->filesize(), 1000u);
    for (const auto& member : group->duplicates()) {
        // The link between group and member has to hold in both directions, for the late third
        // member as well.
        EXPECT_EQ(member->group(), group);
        EXPECT_FALSE(member->selected()) << "the search selects nothing";
        EXPECT_EQ(member->filesize(), 1000u);
    }
}

TEST_F(DuplicateFilesSearch, ARunLetsGoOfWhatItKeptToCompareFiles)
{
    // Files alike in size and first bytes get infos, which point back at what the run keeps;
    // all of it must go when the run ends, or every search of a large folder leaves tens of
    // megabytes behind. What a run keeps holds the controller's icon cache, so the cache's
    // holders count the runs not let go (no group here, so no icon holds it). The first run
    // of a process leaves a holder that is made once; every run after it must leave the
    // count as it found it.
    const QString root = fx.mkdir(fx.base() + "/alike");
    // Three files of 500 bytes that differ only in the last one: alike enough to be kept for
    // comparison, but never grouped, so no group can hold the cache and blur the count.
    fx.writeFile(root + "/a", lateDifference('1'));
    fx.writeFile(root + "/b", lateDifference('2'));
    fx.writeFile(root + "/c", lateDifference('3'));
    fx.writeFile(root + "/alone", bytesOf('z', 10));
    fx.writeFile(root + "/package.bundle/Contents/file", bytesOf('p'));
    ASSERT_EQ(run({root}, root), Groups{});
    // Taken after the first run, so the holder made once is already part of the number.
    const long holders = duplicatesSearch()->iconCache().use_count();
    // Two more runs, because one that failed to let go would raise the count each time and end
    // above the starting number.
    for (int again = 0; again < 2; ++again)
        ASSERT_EQ(run({root}, root), Groups{});
    EXPECT_EQ(duplicatesSearch()->iconCache().use_count(), holders);
}

TEST_F(DuplicateFilesSearch, AnMD5CollisionMakesNoGroup)
{
    FaultsOff restore;
    const QString root = fx.mkdir(fx.base() + "/collision");
    // The sizes are equal on purpose, as files of different size could be told apart without any
    // digest.
    fx.writeFile(root + "/a", bytesOf('a'));
    fx.writeFile(root + "/b", bytesOf('b'));
    for (const char* name : {"A.bundle", "B.bundle"})
        fx.writeFile(root + "/" + name + "/file", bytesOf(name[0]));
    // Every file digests alike: only the comparison of the bytes tells them apart.
    VTRLMD5HashGenerator::setFileFaultsForTesting({}, [](const QByteArray&, const QString&) {
        return QStringLiteral("0123456789abcdef0123456789abcdef");
    });
    EXPECT_EQ(run({root}, root), Groups{});
    // Now three files share size and digest, but only "a" and "c" share their bytes. This shows
    // that a collision does not stop a real copy from being found.
    fx.writeFile(root + "/c", bytesOf('a'));
    EXPECT_EQ(run({root}, root), (Groups{{"a", "c"}}))
        << "a true copy joins the founder; the impostor stays out";
}

TEST_F(DuplicateFilesSearch, OnlyFilesAlikeInTheirFirstBytesAreReadWhole)
{
    FaultsOff restore;
    const QString root = fx.mkdir(fx.base() + "/stages");
    // Larger than one read block: reading one whole asks for bytes past the first block,
    // which the first 64 bytes never do.
    constexpr qsizetype kSize = 3 * VTRLMD5HashGenerator::kReadBufferBytes;
    QByteArray other = bytesOf('u', kSize);
    // One changed byte at the very start: the sizes still match, but the first 64 bytes already
    // differ, so neither "unlike" file should be read further.
    other[0] = 'v';
    fx.writeFile(root + "/unlike1", bytesOf('u', kSize));
    fx.writeFile(root + "/unlike2", other);
    fx.writeFile(root + "/copy1", bytesOf('c', kSize));
    fx.writeFile(root + "/copy2", bytesOf('c', kSize));
    std::mutex lock;
    QSet<QByteArray> readWhole;
    // The hook receives the path and offset of a read and returns an error number, or 0 to let the
    // read go on. Here it only records, and the lock guards the set in case reads come from
    // another thread.
    VTRLMD5HashGenerator::setFileFaultsForTesting([&](const QByteArray& path, qint64 offset) {
        if (offset > 0) {
            const std::lock_guard guard(lock);
            // Keeps just the file name, so the set can be compared without the temporary folder's
            // path.
            readWhole.insert(path.mid(path.lastIndexOf('/') + 1));
        }
        return 0;
    });
    EXPECT_EQ(run({root}, root), (Groups{{"copy1", "copy2"}}));
    const std::lock_guard guard(lock);
    EXPECT_EQ(readWhole, (QSet<QByteArray>{"copy1", "copy2"})) << "equal sizes alone lead to no full read";
}

TEST_F(DuplicateFilesSearch, AReadErrorMidFileKeepsTheFileOutOfEveryGroup)
{
    FaultsOff restore;
    const QString root = fx.mkdir(fx.base() + "/failing");
    fx.writeFile(root + "/a", bytesOf('f', 300000));
    fx.writeFile(root + "/b", bytesOf('f', 300000));
    // Offset 0 is let through, so "b" passes the check of its first bytes and fails only during
    // the full read. The contents are equal, so without the error the two files would form a
    // group.
    VTRLMD5HashGenerator::setFileFaultsForTesting(
        [](const QByteArray& path, qint64 offset) { return path.endsWith("/b") && offset > 0 ? EIO : 0; });
    EXPECT_EQ(run({root}, root), Groups{});
}

TEST_F(DuplicateFilesSearch, AFileThatCannotBeReadToItsEndIsReadOnce)
{
    FaultsOff restore;
    const QString root = fx.mkdir(fx.base() + "/read-once");
    // All of one size and first bytes; the unreadable ones among the copies, wherever the
    // walk meets them.
    const QStringList copies{"c1", "c2", "c3", "c4", "c5", "c6"};
    const QStringList unreadable{"u1", "u2", "u3"};
    // Nine files with identical bytes. Only the hook makes three of them unreadable, so nothing in
    // size or first bytes could exclude those early.
    for (const QString& name : copies + unreadable)
        fx.writeFile(root + "/" + name, bytesOf('r', 300000));
    std::mutex lock;
    QHash<QByteArray, int> wholeReads;
    VTRLMD5HashGenerator::setFileFaultsForTesting([&](const QByteArray& path, qint64 offset) {
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        if (!name.startsWith('u') || offset == 0)
            return 0;
        // Only a whole read goes past the first block; it stops at this error.
        const std::lock_guard guard(lock);
        // The error ends a read at its first offset past 0, so the count is the number of full
        // reads tried. A file tried again for each of several copies would reach 2 or more.
        ++wholeReads[name];
        return EIO;
    });
    EXPECT_EQ(run({root}, root), (Groups{copies}));
    const std::lock_guard guard(lock);
    // Exactly 1 is required: value() gives 0 for a name never counted, so a file that was skipped
    // altogether fails here as well.
    for (const QString& name : unreadable)
        EXPECT_EQ(wholeReads.value(name.toUtf8()), 1) << name.toStdString();
}

TEST_F(DuplicateFilesSearch, DeletedMembersLeaveTheirGroupWhichStays)
{
    const QString root = fx.mkdir(fx.base() + "/deleted");
    fx.writeFile(root + "/a", bytesOf('d'));
    fx.writeFile(root + "/b", bytesOf('d'));
    ASSERT_EQ(run({root}, root), (Groups{{"a", "b"}}));
    const auto group = groupsIn(duplicatesSearch()).first();
    int changes = 0;
    // Counts change notices for this one property; the expected total of 1 also rules out a second
    // notice for the same deletion.
    VTRLModelObservation observation(group, QStringLiteral("duplicatesWereDeleted"),
                                     [&](const QString&) { ++changes; });
    // A new object that carries nothing but the URL, so the member has to be found by its path and
    // not by being the same object.
    auto deleted = std::make_shared<VTRLDuplicate>();
    deleted->setURL(QUrl::fromLocalFile(root + "/a"));
    duplicatesSearch()->notePathsWereDeleted({deleted});
    EXPECT_EQ(relativePaths(memberURLs(*group), root), QStringList{"b"});
    EXPECT_TRUE(group->duplicatesWereDeleted());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(groupsIn(duplicatesSearch()).size(), 1) << "the group stays a result with one member";
}

TEST_F(DuplicateFilesSearch, AWaitedStopLeavesNoResultsAndAClearedFlag)
{
    FaultsOff restore;
    const QString root = fx.mkdir(fx.base() + "/stopped");
    fx.writeFile(root + "/a1", bytesOf('a'));
    fx.writeFile(root + "/a2", bytesOf('a'));
    // The second pair is large enough for reads at offsets past 0, which the hook needs in order
    // to hold the run in the middle of a file.
    fx.writeFile(root + "/b1", bytesOf('b', 300000));
    fx.writeFile(root + "/b2", bytesOf('b', 300000));
    duplicatesSearch()->setSearchDirectories({QUrl::fromLocalFile(root)});
    // The run waits in the middle of a large file until it is told to stop.
    std::atomic<bool> reached{false};
    VTRLDuplicateFilesSearchController* const search = duplicatesSearch();
    VTRLMD5HashGenerator::setFileFaultsForTesting([&](const QByteArray& path, qint64 offset) {
        if (path.endsWith("/b2") && offset > 0) {
            reached = true;
            // Holds the reading thread until the stop request shows in the flag. This ensures that
            // the stop meets a run in progress, not one that has already ended.
            while (!search->cancel())
                std::this_thread::yield();
        }
        return 0;
    });
    duplicatesSearch()->addDelegate(&delegate);
    duplicatesSearch()->startSearch();
    // Stopping before this point could end the run before it got to "b2", and the stop in mid-file
    // would go untested.
    ASSERT_TRUE(waitUntil([&] { return reached.load(); }));
    // With true the call returns only after the run has ended, so the three checks below can
    // follow at once without polling.
    duplicatesSearch()->stopSearch(true);
    EXPECT_TRUE(duplicatesSearch()->results().empty());
    EXPECT_FALSE(duplicatesSearch()->cancel());
    EXPECT_FALSE(duplicatesSearch()->isRunning());

    // Needed before the second run: nobody cancels that one, so the hook would spin forever on
    // "b2".
    VTRLMD5HashGenerator::setFileFaultsForTesting({});
    EXPECT_TRUE(runToEnd(duplicatesSearch(), delegate));
    EXPECT_EQ(groupPaths(duplicatesSearch(), root), (Groups{{"a1", "a2"}, {"b1", "b2"}}))
        << "the next run starts from nothing";
}

TEST_F(DuplicateFilesSearch, PreviewsAndTypesOfAGroup)
{
    const QString images = fx.mkdir(fx.base() + "/images");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(images + "/one.jpg"));
    // Copies the finished file, which guarantees equal bytes without relying on the encoder to
    // give the same output twice.
    ASSERT_TRUE(QFile::copy(images + "/one.jpg", images + "/two.jpg"));
    ASSERT_EQ(run({images}, images), (Groups{{"one.jpg", "two.jpg"}}));
    const auto group = groupsIn(duplicatesSearch()).first();
    EXPECT_TRUE(group->matchesUTIs({QStringLiteral("public.image")}));
    // One matching type is enough: "public.audio" does not fit a picture, but "public.data" does.
    // An empty list matches nothing.
    EXPECT_TRUE(group->matchesUTIs({QStringLiteral("public.audio"), QStringLiteral("public.data")}));
    EXPECT_FALSE(group->matchesUTIs({}));
    EXPECT_FALSE(group->matchesUTI(QStringLiteral("public.audio")));
    EXPECT_TRUE(group->isImageType());

    int calls = 0;
    QImage shown;
    group->createPreviewImage([&](const QImage& image) {
        ++calls;
        shown = image;
    });
    // Adds 100 instead of 1, so if this block or the later one ran, the total would show it: 101
    // or 201 instead of 1.
    group->createPreviewImage([&](const QImage&) { calls += 100; });
    ASSERT_TRUE(waitUntil([&] { return calls > 0 && !group->creatingPreviewImage(); }));
    // Asked again once the preview exists, which is a different state from the call made while it
    // was still being created.
    group->createPreviewImage([&](const QImage&) { calls += 100; });
    // Lets the work already queued run first, so a block called late would be counted before the
    // total is checked.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(calls, 1) << "the block of the first call only";
    EXPECT_EQ(shown.size(), QSize(40, 30));
    EXPECT_EQ(group->previewImage().size(), QSize(40, 30));

    // A separate folder, so the second run sees just the two text files and its single group
    // replaces the one of pictures.
    const QString texts = fx.mkdir(fx.base() + "/texts");
    fx.writeFile(texts + "/a.txt", "same text");
    fx.writeFile(texts + "/b.txt", "same text");
    ASSERT_EQ(run({texts}, texts), (Groups{{"a.txt", "b.txt"}}));
    const auto textGroup = groupsIn(duplicatesSearch()).first();
    EXPECT_FALSE(textGroup->isImageType());
    bool done = false;
    textGroup->createPreviewImage([&](const QImage& image) {
        done = true;
        EXPECT_FALSE(image.isNull()) << "the file's icon stands in";
    });
    // The wait also keeps "done" alive until the block has run, since the block writes to it by
    // reference.
    EXPECT_TRUE(waitUntil([&] { return done; }));
}
