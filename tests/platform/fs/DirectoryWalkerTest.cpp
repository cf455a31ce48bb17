/*
 * Checks which entries a directory walk visits, in what order, and how it reports what it could
 * not read. The tests build a small tree and hand walk a visitor, whose answers steer it, and in
 * some cases a leave handler and an error handler, then compare the recorded events and the final
 * WalkResult. Folders come before their children and are left after them. Failures have to show as
 * Incomplete or Unreadable, so that a folder that could not be read is not mistaken for an empty
 * one.
 */
#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileDates.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScratchVolume.h"
#include "tests/support/Unprivileged.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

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
        // Cuts off the start and one separator: "/t/a/x" walked from "/t" becomes "a/x". This
        // needs a start without a trailing slash.
        QString relative = e.path().mid(start.size() + 1);
        if (e.isDirectory())
            relative += u'/';
        seen << relative;
        return WalkAction::Continue;
    });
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
    // Adds six entries: Tool.app, Contents, Info.plist, MacOS, the Tool file in it, and Resources.
    // The tree has thirteen in all, which several tests below rely on.
    fx.makeApplication(t, "Tool", "org.example.tool");
    return t;
}

} // namespace

TEST(DirectoryWalker, VisitsEverythingInByteOrderDepthFirst)
{
    FixtureTree fx;
    const QString t = makeTree(fx);
    WalkResult result{};
    // Names are compared as bytes, so the dot sorts before capitals and capitals before small
    // letters. That puts Capital and Tool.app ahead of a. Each folder is followed by everything in
    // it before its next sibling.
    EXPECT_EQ(walkPaths(t, {}, &result),
              (QStringList{".hidden/", ".hidden/inside", "Capital", "Tool.app/", "Tool.app/Contents/",
                           "Tool.app/Contents/Info.plist", "Tool.app/Contents/MacOS/",
                           "Tool.app/Contents/MacOS/Tool", "Tool.app/Contents/Resources/", "a/", "a/.h",
                           "a/x", "b.txt"}));
    EXPECT_EQ(result, WalkResult::Finished);
    QString first;
    DirectoryWalker::walk(t + "///", {}, [&](const WalkEntry& e) {
        first = e.path();
        // Stops at the first entry, as one path is enough to show the prefix.
        return WalkAction::Stop;
    });
    EXPECT_EQ(first, t + "/.hidden") << "trailing separators do not change the paths";
}

TEST(DirectoryWalker, OptionsForHiddenItemsPackagesAndDepth)
{
    FixtureTree fx;
    const QString t = makeTree(fx);

    DirectoryWalker::Options noHidden;
    // Drops .hidden together with what is inside it, and also a/.h further down.
    noHidden.includeHidden = false;
    EXPECT_EQ(walkPaths(t, noHidden),
              (QStringList{"Capital", "Tool.app/", "Tool.app/Contents/", "Tool.app/Contents/Info.plist",
                           "Tool.app/Contents/MacOS/", "Tool.app/Contents/MacOS/Tool",
                           "Tool.app/Contents/Resources/", "a/", "a/x", "b.txt"}));

    DirectoryWalker::Options noPackages;
    noPackages.descendIntoPackages = false;
    QStringList packages;
    DirectoryWalker::walk(t, noPackages, [&](const WalkEntry& e) {
        if (e.isPackage())
            packages << e.name();
        // With its slash, "Tool.app/" occurs only in paths inside the package, so the package's
        // own entry passes.
        EXPECT_FALSE(e.path().contains("Tool.app/")) << qPrintable(e.path());
        return WalkAction::Continue;
    });
    EXPECT_EQ(packages, QStringList{"Tool.app"}) << "a package is visited, not entered";

    DirectoryWalker::Options shallow;
    shallow.maxDepth = 1;
    // Depth 1 means the direct children of the start, which are visited but not entered.
    EXPECT_EQ(walkPaths(t, shallow), (QStringList{".hidden/", "Capital", "Tool.app/", "a/", "b.txt"}));
    // Zero leaves nothing to visit, since the start itself is not handed to the visitor.
    shallow.maxDepth = 0;
    EXPECT_EQ(walkPaths(t, shallow), QStringList{});
}

TEST(DirectoryWalker, VisitorSkipsAndStops)
{
    FixtureTree fx;
    const QString t = makeTree(fx);
    QStringList seen;
    auto result = DirectoryWalker::walk(t, {}, [&](const WalkEntry& e) {
        seen << e.name();
        // SkipChildren passes over one folder's contents and the walk goes on, so a and b.txt
        // still follow and the result is Finished.
        return e.name() == "Tool.app" ? WalkAction::SkipChildren : WalkAction::Continue;
    });
    EXPECT_EQ(result, WalkResult::Finished);
    EXPECT_EQ(seen, (QStringList{".hidden", "inside", "Capital", "Tool.app", "a", ".h", "x", "b.txt"}));

    seen.clear();
    result = DirectoryWalker::walk(t, {}, [&](const WalkEntry& e) {
        seen << e.name();
        // Stop ends the whole walk at once: x, the sibling still to come in the same folder, is
        // not visited either.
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
    DirectoryWalker::walk(
        t, options,
        [&](const WalkEntry& e) {
            events << "visit " + e.name();
            return WalkAction::Continue;
        },
        [&](const WalkEntry& e) {
            // folderFd is a valid descriptor only if the folder was entered, which tells a real
            // visit from a package passed over.
            events << "leave " + e.path().mid(t.size() + 1) + (e.folderFd() >= 0 ? " (entered)" : "");
        });
    // Files get no leave event. For a, the leave comes after x, its last visible child, and before
    // its sibling b.txt.
    EXPECT_EQ(events, (QStringList{"visit Capital", "visit Tool.app", "leave Tool.app", "visit a", "visit x",
                                   "leave a (entered)", "visit b.txt"}))
        << "a package not entered is left at once";
}

TEST(DirectoryWalker, CancelIsPolledBeforeEachEntry)
{
    FixtureTree fx;
    const QString t = makeTree(fx);
    std::atomic<bool> cancel{false};
    DirectoryWalker::Options options;
    options.cancel = &cancel;
    int visited = 0;
    const auto result = DirectoryWalker::walk(t, options, [&](const WalkEntry&) {
        // Set from within the third visit, so the walk has to notice it before handing over the
        // fourth of thirteen entries.
        if (++visited == 3)
            cancel = true;
        return WalkAction::Continue;
    });
    // Cancelled is an answer of its own, distinct from the Stopped that a visitor brings about.
    EXPECT_EQ(result, WalkResult::Cancelled);
    EXPECT_EQ(visited, 3);
}

TEST(DirectoryWalker, LinksAreVisitedNeverEntered)
{
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/links");
    const QString big = fx.mkdir(fx.base() + "/elsewhere");
    fx.writeFile(big + "/content", "0123456789");
    fx.mkdir(t + "/sub");
    ASSERT_TRUE(makeSymlink(big, t + "/toElsewhere"));
    ASSERT_TRUE(makeSymlink("..", t + "/sub/up")); // a loop back to the start

    QStringList links;
    WalkResult result{};
    // up leads back to the start, so a walk that entered links would go round and round. Here each
    // link is one entry without the slash that marks folders.
    EXPECT_EQ(walkPaths(t, {}, &result), (QStringList{"sub/", "sub/up", "toElsewhere"}));
    EXPECT_EQ(result, WalkResult::Finished);
    DirectoryWalker::walk(t, {}, [&](const WalkEntry& e) {
        // The entry describes the link itself, so isDirectory is false even when isLinkToDirectory
        // is true.
        if (e.isSymlink() && e.isLinkToDirectory() && !e.isDirectory())
            links << e.name();
        return WalkAction::Continue;
    });
    EXPECT_EQ(links, (QStringList{"up", "toElsewhere"}));
}

TEST(DirectoryWalker, DeviceAndInodeIdentifyHardLinks)
{
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/hard");
    fx.writeFile(t + "/one", "same");
    // Has the same content and size as the first file but is a separate one, so only its inode can
    // tell them apart.
    fx.writeFile(t + "/other", "same");
    ASSERT_EQ(::link(QFile::encodeName(t + "/one").constData(), QFile::encodeName(t + "/two").constData()),
              0);
    QMap<QString, std::pair<dev_t, ino_t>> ids;
    DirectoryWalker::walk(t, {}, [&](const WalkEntry& e) {
        EXPECT_TRUE(e.hasStatus());
        EXPECT_EQ(e.status().st_size, 4);
        ids[e.name()] = {e.device(), e.inode()};
        return WalkAction::Continue;
    });
    // Two names of one file share both device and inode; a program that adds up sizes can use the
    // pair to count the file once.
    EXPECT_EQ(ids["one"], ids["two"]);
    EXPECT_NE(ids["one"], ids["other"]);
}

TEST(DirectoryWalker, NamesThatAreNotUtf8AreSkippedWithTheirContents)
{
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/names");
    fx.writeFile(t + QString::fromUtf8("/caf\u00e9"), "");
    // Built as bytes and created with native calls, because a QString cannot carry a name that is
    // not valid UTF-8.
    const QByteArray badFolder = nativeChild(t, "bad\xff");
    ASSERT_EQ(::mkdir(badFolder.constData(), 0755), 0);
    // A file with a valid name inside the folder with the bad one: it has to be skipped as well,
    // since its path contains the bad part.
    const int fd = ::open((badFolder + "/inner").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The bytes between "over" and "long" are an overlong sequence, which UTF-8 forbids although a
    // lenient decoder might accept it.
    const int fd2 = ::open(nativeChild(t, "over\xc0\xaflong").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd2, 0);
    ::close(fd2);
    EXPECT_EQ(walkPaths(t), QStringList{QString::fromUtf8("caf\u00e9")});
}

TEST(DirectoryWalker, NeverEntersPseudoFileSystems)
{
    struct statfs fs;
    // Looks at the type of the file system as well, so a /proc that exists but holds something
    // else skips the test.
    if (::statfs("/proc", &fs) != 0 || fs.f_type != 0x9fa0)
        GTEST_SKIP() << "no proc file system mounted at /proc";
    WalkResult result{};
    EXPECT_EQ(walkPaths("/proc", {}, &result), QStringList{});
    // Finished tells a file system left out on purpose from a start that could not be opened,
    // which answers Unreadable.
    EXPECT_EQ(result, WalkResult::Finished);
    EXPECT_EQ(walkPaths("/sys"), QStringList{});

    // /dev/pts is devpts on every Linux system; /dev itself is devtmpfs or (in
    // containers) a tmpfs, which is walked.
    DirectoryWalker::Options oneLevel;
    // The smallest depth at which an entry inside pts, such as "pts/0", could show up.
    oneLevel.maxDepth = 2;
    for (const QString& p : walkPaths("/dev", oneLevel))
        EXPECT_FALSE(p.startsWith("pts/")) << qPrintable(p);
}

TEST(DirectoryWalker, UnreadableFoldersAreReportedNeverTakenForEmpty)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to drop to an unprivileged user";
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/closed");
    fx.writeFile(t + "/locked/secret", "");
    fx.writeFile(t + "/open/file", "");
    fx.makeWorldWritable();
    // Mode 0 does not keep root out, which is why the walk has to run as another user.
    ASSERT_TRUE(setMode(t + "/locked", 0));
    // Only a number comes back from the unprivileged run, so the events are compared inside it and
    // 0 stands for a match.
    const int status = runUnprivileged([&] {
        QStringList events;
        const WalkResult result = DirectoryWalker::walk(
            t, {},
            [&](const WalkEntry& e) {
                events << e.name();
                return WalkAction::Continue;
            },
            [&](const WalkEntry& e) { events << "leave " + e.name(); },
            [&](const WalkEntry& e, int error) {
                events
                    << QStringLiteral("error %1 %2").arg(e.name()).arg(error == EACCES ? "EACCES" : "other");
                return WalkAction::Continue;
            });
        // The locked folder is visited, reported and then left, in that order. The error handler
        // answers Continue, so open is still walked, and the result remembers the failure as
        // Incomplete.
        return events == QStringList{"locked", "error locked EACCES", "leave locked", "open",
                                     "file",   "leave open"} &&
                       result == WalkResult::Incomplete
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
    setMode(t + "/locked", 0755);
}

TEST(DirectoryWalker, AListingThatFailsPartWayIsReported)
{
    FixtureTree fx;
    const QString t = makeTree(fx);
    // Keeps a listing fault in force for one folder while it lives. The hook is static, so the
    // destructor has to clear it or later walks would fail too.
    struct Fault
    {
        Fault(const QString& folder)
        {
            const std::string failing = QFile::encodeName(folder).toStdString();
            // The hook is called after the constructor has returned, so it holds its own copy of
            // the path. It compares whole native paths, and EIO therefore strikes this folder and
            // none beneath it.
            DirectoryWalker::setListingFaultForTesting(
                [failing](std::string_view path) { return path == failing ? EIO : 0; });
        }
        ~Fault() { DirectoryWalker::setListingFaultForTesting({}); }
    };
    struct Case
    {
        const char* failing; // relative to the start; "" for the start itself
        // What the error handler answers, which decides whether the walk goes on.
        WalkAction answer;
        QStringList reported; // "<depth> <name>" of each error
        WalkResult result;
    };
    // The start counts as depth 0 and is reported under its own name, tree; its child a is at
    // depth 1. The same failure ends as Incomplete or Stopped depending on the handler's answer.
    const Case cases[] = {
        {"a", WalkAction::Continue, {"1 a"}, WalkResult::Incomplete},
        {"a", WalkAction::Stop, {"1 a"}, WalkResult::Stopped},
        {"", WalkAction::Continue, {"0 tree"}, WalkResult::Incomplete},
    };
    for (const Case& c : cases) {
        const Fault fault(QString::fromLatin1(c.failing).isEmpty() ? t : t + u'/' + QLatin1String(c.failing));
        QStringList reported;
        QStringList inFailing;
        const WalkResult result = DirectoryWalker::walk(
            t, {},
            [&](const WalkEntry& e) {
                // Gathers what was visited inside a, to compare with what was read before the
                // fault.
                if (e.path().startsWith(t + "/a/"))
                    inFailing << e.name();
                return WalkAction::Continue;
            },
            {},
            [&](const WalkEntry& e, int error) {
                EXPECT_EQ(error, EIO);
                reported << QStringLiteral("%1 %2").arg(e.depth()).arg(e.name());
                return c.answer;
            });
        EXPECT_EQ(reported, c.reported) << c.failing;
        EXPECT_EQ(result, c.result) << c.failing;
        if (QLatin1String(c.failing) == QLatin1String("a") && c.answer == WalkAction::Continue) {
            // a holds .h and x, so a count of 1 means that the entry read before the fault was
            // kept and the other was not.
            EXPECT_EQ(inFailing.size(), 1) << "what was read before the failure is still visited";
        }
    }
}

TEST(DirectoryWalker, FoldersTooDeepAreReportedUnlessTheCallerAskedForLess)
{
    FixtureTree fx;
    const QString t = fx.mkdir(fx.base() + "/deep");
    // DirectoryWalker::kMaxDepth + 2 levels of "d", made one level at a time.
    int fd = ::open(QFile::encodeName(t).constData(), O_PATH | O_DIRECTORY);
    // Each level is made relative to the descriptor of the one above, so the length of the full
    // path does not matter. A failed openat ends the loop and the check after it catches that.
    for (int level = 0; level < DirectoryWalker::kMaxDepth + 2 && fd >= 0; ++level) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int next = ::openat(fd, "d", O_PATH | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ::close(fd);

    QList<int> reported;
    const auto error = [&](const WalkEntry& e, int code) {
        // The walker's own limit on depth is reported through the same handler as a system error.
        EXPECT_EQ(code, ENAMETOOLONG);
        reported << e.depth();
        return WalkAction::Continue;
    };
    const auto visit = [](const WalkEntry&) { return WalkAction::Continue; };
    EXPECT_EQ(DirectoryWalker::walk(t, {}, visit, {}, error), WalkResult::Incomplete);
    // There is one folder on each level, so one report is expected: the folder at depth kMaxDepth
    // is visited, but what lies below it is not.
    EXPECT_EQ(reported, QList<int>{DirectoryWalker::kMaxDepth});

    reported.clear();
    DirectoryWalker::Options shallow;
    shallow.maxDepth = 3;
    // A limit the caller chose is not a failure: the folder at depth 3 is visited, nothing is
    // reported and the walk is Finished.
    EXPECT_EQ(DirectoryWalker::walk(t, shallow, visit, {}, error), WalkResult::Finished);
    EXPECT_TRUE(reported.isEmpty());
}

TEST(DirectoryWalker, MountPointsAreVisitedAndEnteredOnlyWhenAllowed)
{
    ScratchVolume volume;
    if (!volume.isMounted())
        GTEST_SKIP() << "needs a volume of its own: " << volume.skipReason().toStdString();
    // The walk starts one level above the volume, so that the mount point is met as an entry and
    // not as the start.
    const QString holder = QFileInfo(volume.root()).absolutePath();
    QFile file(volume.root() + "/on-the-volume");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString name = QFileInfo(volume.root()).fileName();

    QStringList mountPoints;
    DirectoryWalker::Options options;
    // The mount point is at depth 1 and the file on the volume at depth 2, so nothing deeper is
    // needed.
    options.maxDepth = 2;
    const auto paths = [&](bool sameFileSystem) {
        options.sameFileSystem = sameFileSystem;
        QStringList seen;
        DirectoryWalker::walk(holder, options, [&](const WalkEntry& e) {
            if (e.isMountPoint())
                mountPoints << e.name();
            // The holder may contain other things, so only entries of this volume are kept for the
            // comparison.
            if (e.path().startsWith(volume.root()))
                seen << e.path().mid(holder.size() + 1);
            return WalkAction::Continue;
        });
        return seen;
    };
    EXPECT_EQ(paths(false), (QStringList{name, name + "/on-the-volume"}));
    // With sameFileSystem the mount point is still visited, but the file on the volume is not
    // reached.
    EXPECT_EQ(paths(true), QStringList{name});
    // mountPoints collects over both walks, hence the name twice: the entry is marked as a mount
    // point whether it is entered or not.
    EXPECT_EQ(mountPoints, (QStringList{name, name}));
}

TEST(DirectoryWalker, WalksBeneathAnOpenFolder)
{
    FixtureTree fx;
    const QString t = makeTree(fx);
    // O_PATH gives a descriptor that only stands for the folder and cannot itself list it, and
    // walkAt has to manage with that.
    const int fd = ::open(QFile::encodeName(t + "/a").constData(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    QStringList seen;
    // "shown" is a label and no path on disk: it only prefixes the paths given to the visitor,
    // while the folder is reached through fd.
    EXPECT_EQ(DirectoryWalker::walkAt(fd, "shown", {},
                                      [&](const WalkEntry& e) {
                                          seen << e.path();
                                          EXPECT_GE(e.parentFd(), 0);
                                          return WalkAction::Continue;
                                      }),
              WalkResult::Finished);
    ::close(fd);
    EXPECT_EQ(seen, (QStringList{"shown/.h", "shown/x"}));
}

TEST(DirectoryWalker, AStartThatCannotBeOpenedIsReported)
{
    FixtureTree fx;
    const QString file = fx.writeFile(fx.base() + "/file", "");
    // Every one of these starts has to answer Unreadable without a single call of the visitor.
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

TEST(DirectoryWalker, TheCreationDateOptionReadsEachStatusWithOneStatx)
{
    FixtureTree fx;
    const QString t = makeTree(fx);
    ASSERT_EQ(::symlink("b.txt", QFile::encodeName(t + "/link").constData()), 0);
    // The visitor asks for the creation time in both rounds, and the answer and the number of
    // reads have to be the same with and without the option.
    for (const bool wantCreationDate : {true, false}) {
        SCOPED_TRACE(wantCreationDate ? "with the option" : "without it");
        DirectoryWalker::Options options;
        options.wantCreationDate = wantCreationDate;
        int entries = 0;
        // The counter keeps running for the whole thread, so only its growth during this walk
        // counts.
        const quint64 readsBefore = DirectoryWalker::statusReadsOnThisThread();
        DirectoryWalker::walk(t, options, [&](const WalkEntry& e) {
            ++entries;
            // Copied because a system call needs a terminating zero byte, which QByteArray adds.
            const QByteArray native(e.nativePath().data(), qsizetype(e.nativePath().size()));
            struct stat expected;
            // lstat and not stat: the tree now holds a link, and its entry has to match the link
            // and not b.txt.
            EXPECT_EQ(::lstat(native.constData(), &expected), 0);
            const struct timespec made = e.creationTime();
            EXPECT_EQ(e.status().st_ino, expected.st_ino) << native.constData();
            EXPECT_EQ(e.status().st_dev, expected.st_dev);
            EXPECT_EQ(e.status().st_mode, expected.st_mode);
            EXPECT_EQ(e.status().st_size, expected.st_size);
            EXPECT_EQ(e.status().st_mtim.tv_nsec, expected.st_mtim.tv_nsec);
            const std::optional<QDateTime> creation = creationDate(e.path());
            EXPECT_TRUE(creation.has_value());
            // Brings both to milliseconds, the precision of QDateTime: 5 s and 250000000 ns become
            // 5250.
            EXPECT_EQ(qint64(made.tv_sec) * 1000 + made.tv_nsec / 1000000, creation->toMSecsSinceEpoch())
                << native.constData();
            return WalkAction::Continue;
        });
        // The thirteen entries of makeTree and the link added above.
        EXPECT_EQ(entries, 14);
        // Fourteen entries have to cost fourteen reads. The lstat and creationDate calls made in
        // the visitor are not part of that count.
        EXPECT_EQ(DirectoryWalker::statusReadsOnThisThread() - readsBefore, quint64(entries))
            << "one status call per entry, the birth time included";
    }
}
