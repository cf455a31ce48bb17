/*
 * Runs DirectoryWalker::walk over small trees built on disk and checks the visiting order, the
 * effect of the options and the WalkResult that comes back. walkPaths does the walk for tests that
 * only need names, collecting relative paths in the order the visitor saw them; tests that need
 * more of an entry, or an answer other than Continue, pass their own visitor. makeTree supplies
 * the tree several tests share, so a change to its contents can break the expected lists of more
 * than one test.
 */
#include "platform/DirectoryWalker.h"

#include "FileSystemFixtures.h"
#include "FixtureTree.h"
#include "QtPrinters.h"
#include "Unprivileged.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace platform;

namespace {

// The relative paths a walk visits, in order; a trailing "/" marks folders.
QStringList walkPaths(const QString& start, const DirectoryWalker::Options& options = {},
                      WalkResult* result = nullptr)
{
    QStringList seen;
    const WalkResult r = DirectoryWalker::walk(start, options, [&](const WalkEntry& e) {
        // Cuts off the start folder and one separator, so start must come without a trailing
        // slash: with start "/t", the path "/t/a/x" becomes "a/x".
        QString relative = e.path().mid(start.size() + 1);
        if (e.isDirectory())
            relative += u'/';
        seen << relative;
        return WalkAction::Continue;
    });
    // The pointer stays null for callers that look only at the paths.
    if (result)
        *result = r;
    return seen;
}

// A small tree: mixed-case names, a hidden file and folder, a package, nested folders.
QString makeTree(const FixtureTree& fx)
{
    const QString t = fx.mkdir(fx.base() + "/tree");
    fx.writeFile(t + "/b.txt", "bb");
    fx.writeFile(t + "/a/x", "x");
    fx.writeFile(t + "/a/.h", "");
    fx.writeFile(t + "/Capital", "");
    fx.writeFile(t + "/.hidden/inside", "");
    // Adds the folder Tool.app, whose Contents holds Info.plist, MacOS/Tool and an empty
    // Resources, as the expected lists below spell out.
    fx.makeApplication(t, "Tool", "org.example.tool");
    return t;
}

} // namespace

TEST(DirectoryWalker, VisitsEverythingInByteOrderDepthFirst)
{
    FixtureTree fx;
    const QString t = makeTree(fx);
    WalkResult result{};
    // Byte order puts "." (0x2e) before "C" (0x43), "T" (0x54) and "a" (0x61), so Capital and
    // Tool.app precede a; an order that ignores case would put a first. Each folder is followed at
    // once by its contents.
    EXPECT_EQ(walkPaths(t, {}, &result),
              (QStringList{".hidden/", ".hidden/inside", "Capital", "Tool.app/", "Tool.app/Contents/",
                           "Tool.app/Contents/Info.plist", "Tool.app/Contents/MacOS/", "Tool.app/Contents/MacOS/Tool",
                           "Tool.app/Contents/Resources/", "a/", "a/.h", "a/x", "b.txt"}));
    EXPECT_EQ(result, WalkResult::Finished);
    QString first;
    // Stopping at the first entry is enough to see how the walker joins the start folder and a
    // name when the start ends in several separators.
    DirectoryWalker::walk(t + "///", {}, [&](const WalkEntry& e) {
        first = e.path();
        return WalkAction::Stop;
    });
    EXPECT_EQ(first, t + "/.hidden") << "trailing separators do not change the paths";
}

TEST(DirectoryWalker, OptionsForHiddenItemsPackagesAndDepth)
{
    FixtureTree fx;
    const QString t = makeTree(fx);

    DirectoryWalker::Options noHidden;
    noHidden.includeHidden = false;
    // Leaving out hidden items works at each depth: .hidden goes together with the file inside it,
    // and a/.h is missing although a is walked.
    EXPECT_EQ(walkPaths(t, noHidden),
              (QStringList{"Capital", "Tool.app/", "Tool.app/Contents/", "Tool.app/Contents/Info.plist",
                           "Tool.app/Contents/MacOS/", "Tool.app/Contents/MacOS/Tool", "Tool.app/Contents/Resources/",
                           "a/", "a/x", "b.txt"}));

    DirectoryWalker::Options noPackages;
    noPackages.descendIntoPackages = false;
    QStringList packages;
    DirectoryWalker::walk(t, noPackages, [&](const WalkEntry& e) {
        if (e.isPackage())
            packages << e.name();
        // The package's own path ends in "Tool.app" with no slash, so this matches only items
        // beneath it.
        EXPECT_FALSE(e.path().contains("Tool.app/")) << qPrintable(e.path());
        return WalkAction::Continue;
    });
    EXPECT_EQ(packages, QStringList{"Tool.app"}) << "a package is visited, not entered";

    DirectoryWalker::Options shallow;
    // Depth 1 means the direct children of the start folder: .hidden and Tool.app are listed but
    // not entered. Depth 0 leaves nothing to visit.
    shallow.maxDepth = 1;
    EXPECT_EQ(walkPaths(t, shallow), (QStringList{".hidden/", "Capital", "Tool.app/", "a/", "b.txt"}));
    shallow.maxDepth = 0;
    EXPECT_EQ(walkPaths(t, shallow), QStringList{});
}

TEST(DirectoryWalker, VisitorSkipsAndStops)
{
    FixtureTree fx;
    const QString t = makeTree(fx);
    QStringList seen;
    // SkipChildren affects only the entry it is returned for: nothing from Tool.app appears, yet
    // the walk goes on with its sibling a.
    auto result = DirectoryWalker::walk(t, {}, [&](const WalkEntry& e) {
        seen << e.name();
        return e.name() == "Tool.app" ? WalkAction::SkipChildren : WalkAction::Continue;
    });
    EXPECT_EQ(result, WalkResult::Finished);
    EXPECT_EQ(seen, (QStringList{".hidden", "inside", "Capital", "Tool.app", "a", ".h", "x", "b.txt"}));

    seen.clear();
    // The stop comes one level down, inside a, and has to end the outer folder's walk as well;
    // otherwise b.txt would still follow.
    result = DirectoryWalker::walk(t, {}, [&](const WalkEntry& e) {
        seen << e.name();
        return e.name() == ".h" ? WalkAction::Stop : WalkAction::Continue;
    });
    EXPECT_EQ(result, WalkResult::Stopped);
    EXPECT_EQ(seen.last(), ".h");
    EXPECT_FALSE(seen.contains("b.txt"));
}

TEST(DirectoryWalker, LeaveComesAfterAFoldersChildren)
{
    FixtureTree fx;
    const QString t = makeTree(fx);
    QStringList events;
    DirectoryWalker::Options options;
    options.includeHidden = false;
    options.descendIntoPackages = false;
    // The second callback runs when a folder's children are done. It records the relative path
    // while the visitor records the bare name; both look the same here because the only folder
    // entered lies directly under the start.
    DirectoryWalker::walk(
        t, options,
        [&](const WalkEntry& e) {
            events << "visit " + e.name();
            return WalkAction::Continue;
        },
        [&](const WalkEntry& e) { events << "leave " + e.path().mid(t.size() + 1); });
    EXPECT_EQ(events, (QStringList{"visit Capital", "visit Tool.app", "visit a", "visit x", "leave a", "visit b.txt"}))
        << "a package not entered is not left";
}

TEST(DirectoryWalker, CancelIsPolledBeforeEachEntry)
{
    FixtureTree fx;
    const QString t = makeTree(fx);
    std::atomic<bool> cancel{false};
    DirectoryWalker::Options options;
    // The options hold a pointer to the flag, so the flag must outlive the walk.
    options.cancel = &cancel;
    int visited = 0;
    const auto result = DirectoryWalker::walk(t, options, [&](const WalkEntry&) {
        // The flag is raised during the third visit, and the visitor still answers Continue, so
        // only the walker's own check can end the walk. Of the tree's 13 entries a fourth must not
        // be seen.
        if (++visited == 3)
            cancel = true;
        return WalkAction::Continue;
    });
    EXPECT_EQ(result, WalkResult::Cancelled);
    EXPECT_EQ(visited, 3);
}

TEST(DirectoryWalker, LinksAreVisitedNotEnteredUnlessFollowed)
{
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/links");
    const QString big = fx.mkdir(fx.base() + "/elsewhere");
    fx.writeFile(big + "/content", "0123456789");
    fx.mkdir(t + "/sub");
    ASSERT_TRUE(makeSymlink(big, t + "/toElsewhere"));
    // The link's text is resolved from the folder that holds it, so ".." in sub leads to the start
    // folder itself.
    ASSERT_TRUE(makeSymlink("..", t + "/sub/up")); // a loop back to the start

    QStringList links;
    EXPECT_EQ(walkPaths(t), (QStringList{"sub/", "sub/up", "toElsewhere"}));
    DirectoryWalker::walk(t, {}, [&](const WalkEntry& e) {
        // A link to a folder reports isLinkToDirectory but not isDirectory, which is why walkPaths
        // lists it without a trailing "/".
        if (e.isSymlink() && e.isLinkToDirectory() && !e.isDirectory())
            links << e.name();
        return WalkAction::Continue;
    });
    EXPECT_EQ(links, (QStringList{"up", "toElsewhere"}));

    DirectoryWalker::Options follow;
    follow.followLinks = true;
    WalkResult result{};
    // The followed folder's content is reported under the link's path, not under elsewhere.
    // Entering sub/up as well would lead round through sub again and again.
    EXPECT_EQ(walkPaths(t, follow, &result), (QStringList{"sub/", "sub/up", "toElsewhere", "toElsewhere/content"}))
        << "the link back to an ancestor is not entered";
    EXPECT_EQ(result, WalkResult::Finished);
}

TEST(DirectoryWalker, DeviceAndInodeIdentifyHardLinks)
{
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/hard");
    fx.writeFile(t + "/one", "same");
    fx.writeFile(t + "/other", "same");
    // Gives the file one a second name, two. The file other has equal content and size but an
    // inode of its own, so only the identity can tell it apart.
    ASSERT_EQ(::link(QFile::encodeName(t + "/one").constData(), QFile::encodeName(t + "/two").constData()), 0);
    QMap<QString, std::pair<dev_t, ino_t>> ids;
    DirectoryWalker::walk(t, {}, [&](const WalkEntry& e) {
        EXPECT_TRUE(e.hasStatus());
        EXPECT_EQ(e.status().st_size, 4);
        // Inode numbers are unique only within one file system, so the device belongs to the
        // identity.
        ids[e.name()] = {e.device(), e.inode()};
        return WalkAction::Continue;
    });
    EXPECT_EQ(ids["one"], ids["two"]);
    EXPECT_NE(ids["one"], ids["other"]);
}

TEST(DirectoryWalker, NamesThatAreNotUtf8AreSkippedWithTheirContents)
{
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/names");
    // A valid name beyond ASCII shows that it is broken encoding that gets skipped, not non-ASCII
    // names as such.
    fx.writeFile(t + QString::fromUtf8("/caf\u00e9"), "");
    // The byte 0xff never occurs in UTF-8. The names are passed to the system calls as raw bytes,
    // since a QString could not carry them unchanged.
    const QByteArray badFolder = nativeChild(t, "bad\xff");
    ASSERT_EQ(::mkdir(badFolder.constData(), 0755), 0);
    // A file with a good name inside the bad folder would show up if the walker left out the
    // folder but still went into it.
    const int fd = ::open((badFolder + "/inner").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The bytes c0 af are an overlong form of "/", which UTF-8 forbids; a lenient decoder would
    // turn this one name into a path of two parts.
    const int fd2 = ::open(nativeChild(t, "over\xc0\xaflong").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd2, 0);
    ::close(fd2);
    EXPECT_EQ(walkPaths(t), QStringList{QString::fromUtf8("caf\u00e9")});
}

TEST(DirectoryWalker, NeverEntersPseudoFileSystems)
{
    struct statfs fs;
    if (::statfs("/proc", &fs) != 0 || fs.f_type != 0x9fa0)
        GTEST_SKIP() << "no proc file system mounted at /proc";
    WalkResult result{};
    // Starting on such a file system counts as a finished walk without entries, not as an
    // unreadable start.
    EXPECT_EQ(walkPaths("/proc", {}, &result), QStringList{});
    EXPECT_EQ(result, WalkResult::Finished);
    EXPECT_EQ(walkPaths("/sys"), QStringList{});

    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/pseudo");
    ASSERT_TRUE(makeSymlink("/proc", t + "/proc"));
    DirectoryWalker::Options follow;
    follow.followLinks = true;
    EXPECT_EQ(walkPaths(t, follow), QStringList{"proc"}) << "the link is visited, the proc tree is not entered";

    // /dev/pts is devpts on every Linux system; /dev itself is devtmpfs or (in
    // containers) a tmpfs, which is walked.
    DirectoryWalker::Options oneLevel;
    // Two levels are enough to reach the entries of /dev/pts. As walkPaths writes a visited folder
    // as "pts/", the check below rejects that folder as well as anything in it.
    oneLevel.maxDepth = 2;
    for (const QString& p : walkPaths("/dev", oneLevel))
        EXPECT_FALSE(p.startsWith("pts/")) << qPrintable(p);
}

TEST(DirectoryWalker, UnreadableFoldersArePassedOver)
{
    // Root may read a folder whatever its mode says, so the closed folder only has an effect for
    // an ordinary user.
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to drop to an unprivileged user";
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/closed");
    fx.writeFile(t + "/locked/secret", "");
    fx.writeFile(t + "/open/file", "");
    fx.makeWorldWritable();
    ASSERT_TRUE(setMode(t + "/locked", 0));
    const int status = runUnprivileged([&] {
        WalkResult result{};
        const QStringList seen = walkPaths(t, {}, &result);
        // The verdict travels back as a number: 0 only if the closed folder was listed without its
        // content, the walk went on to open, and the result was Finished.
        return seen == QStringList{"locked/", "open/", "open/file"} && result == WalkResult::Finished ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    setMode(t + "/locked", 0755);
}

TEST(DirectoryWalker, AStartThatCannotBeOpenedIsReported)
{
    FixtureTree fx;
    const QString file = fx.writeFile(fx.base() + "/file", "");
    // Three kinds of bad start: a path that does not exist, a regular file and a null string. None
    // may reach the visitor.
    for (const QString& start : {fx.base() + "/missing", file, QString()}) {
        bool called = false;
        EXPECT_EQ(DirectoryWalker::walk(start, {},
                                        [&](const WalkEntry&) {
                                            called = true;
                                            return WalkAction::Continue;
                                        }),
                  WalkResult::Unreadable)
            << qPrintable(start);
        EXPECT_FALSE(called);
    }
}
