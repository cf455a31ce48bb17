/*
 * Runs the empty-folders search over small trees built on disk and checks which folders it
 * publishes, how large they are and how it reacts to being stopped. Most cases go through run(),
 * which hands the shared controller a set of search folders, waits for the end and turns the
 * results into paths relative to a base. The stop tests drive startSearch() and stopSearch()
 * themselves, and hold the worker at a known point by spinning on cancel(). The controller is
 * shared, so search folders, results and the cancel flag carry over from one call to the next
 * within a test.
 */
#include "core/search/VTRLEmptyFoldersSearchController.h"

#include "core/model/VTRLDirectory.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"

#include "platform/fs/DirectoryWalker.h"

#include "tests/core/search/CleanupSearchFixtures.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

VTRLEmptyFoldersSearchController* emptyFoldersSearch()
{
    return VTRLPathSearchController::controller<VTRLEmptyFoldersSearchController>();
}

// Sorts the members before reading their URLs, so that the results can be compared with a fixed
// list. The cast is used unchecked: each result has to be a VTRLPath.
QList<QUrl> resultURLs(VTRLPathSearchController* controller)
{
    QList<QUrl> urls;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(controller->results()))
        urls.append(std::dynamic_pointer_cast<VTRLPath>(result)->url());
    return urls;
}

// An empty-folders search whose run, once it has begun, waits until it is told to stop.
class HeldAtItsStart : public VTRLEmptyFoldersSearchController
{
public:
    using VTRLEmptyFoldersSearchController::VTRLEmptyFoldersSearchController;
    // The base search is entered with the cancel flag already set. A base search that cleared the
    // flag on entry would lose the stop and walk the tree.
    void search() override
    {
        begun = true;
        while (!cancel())
            std::this_thread::yield();
        VTRLEmptyFoldersSearchController::search();
    }
    // Static, because the test polls it by class name. It outlives the controller, so it has to be
    // reset before each use.
    static inline std::atomic<bool> begun{false};
};

class EmptyFoldersSearch : public CleanupSearchTest
{
protected:
    // Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
    // After a failed run the results are still read and compared.
    QStringList run(const QStringList& folders, const QString& base)
    {
        EXPECT_TRUE(runInFolders(emptyFoldersSearch(), folders, delegate));
        return relativePaths(resultURLs(emptyFoldersSearch()), base);
    }
};

} // namespace

TEST_F(EmptyFoldersSearch, ReportsTheInnermostFoldersThatHoldNothing)
{
    const QString base = fx.mkdir(fx.base() + "/cases");
    const struct
    {
        const char* name;
        std::function<void(const QString& root)> build;
        QStringList expected; // relative to the search folder
    } cases[] = {
        {"only bookkeeping files",
         [&](const QString& root) {
             fx.writeFile(root + "/kept/.DS_Store", "x");
             fx.writeFile(root + "/kept/.localized", {});
             fx.writeFile(root + "/file", "x");
         },
         {"kept"}},
        {"a hidden file is contents",
         [&](const QString& root) {
             fx.writeFile(root + "/hidden/.profile", "x");
             fx.writeFile(root + "/file", "x");
         },
         {}},
        {"nested empty folders",
         [&](const QString& root) {
             // The folder "outer" holds nothing but "inner", yet an empty folder counts as
             // contents of its parent, so "inner" alone is reported.
             fx.mkdir(root + "/outer/inner");
             fx.writeFile(root + "/file", "x");
         },
         {"outer/inner"}},
        {"an empty package is contents, never entered",
         [&](const QString& root) {
             // Two ways to fail: treating packages as plain folders would report Empty.bundle, and
             // entering them would report Full.bundle/Contents/Resources.
             fx.mkdir(root + "/Empty.bundle");
             fx.mkdir(root + "/Full.bundle/Contents/Resources");
         },
         {}},
        {"a link to an empty folder is contents, never followed",
         [&](const QString& root) {
             // The target lies beside the search folder, not in it, so it could turn up only
             // through the link.
             const QString target = fx.mkdir(root + "-target");
             makeSymlink(target, root + "/link");
         },
         {}},
        {"an empty search folder", [&](const QString&) {}, {"."}},
        {"a name that is not UTF-8 is contents",
         [&](const QString& root) {
             fx.mkdir(root + "/odd");
             // A lone 0xE9 byte is not valid UTF-8, so the name is built as raw bytes and opened
             // with the system call. If the listing dropped such a name, "odd" would look empty
             // and be reported.
             const QByteArray path = nativeChild(root + "/odd", "caf\xe9");
             ::close(::open(path.constData(), O_CREAT | O_WRONLY, 0644));
             fx.writeFile(root + "/file", "x");
         },
         {}},
    };
    int index = 0;
    for (const auto& c : cases) {
        const QString root = fx.mkdir(base + "/" + QString::number(index++));
        c.build(root);
        EXPECT_EQ(run({root}, root), c.expected) << c.name;
    }
}

TEST_F(EmptyFoldersSearch, AFolderIsAsLargeAsTheBookkeepingFilesItStillHolds)
{
    const QString root = fx.mkdir(fx.base() + "/sizes");
    fx.mkdir(root + "/bare");
    // The size of "kept" is the sum of its two files, 6148 + 0 = 6148.
    fx.writeFile(root + "/kept/.DS_Store", QByteArray(6148, 'x'));
    fx.writeFile(root + "/kept/.localized", {});
    fx.writeFile(root + "/file", "x");
    ASSERT_EQ(run({root}, root), (QStringList{"bare", "kept"}));
    QMap<QString, quint64> sizes;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(emptyFoldersSearch()->results())) {
        const auto folder = std::dynamic_pointer_cast<VTRLPath>(result);
        // A missing size becomes the largest quint64, so it can't pass for the 0 expected of
        // "bare".
        sizes.insert(folder->url().fileName(), folder->filesize().value_or(quint64(-1)));
    }
    EXPECT_EQ(sizes, (QMap<QString, quint64>{{"bare", 0}, {"kept", 6148}}));
}

TEST_F(EmptyFoldersSearch, TheSameFoldersKeepTheResultsOthersForgetThem)
{
    const QString root = fx.mkdir(fx.base() + "/root");
    fx.mkdir(root + "/empty");
    fx.writeFile(root + "/file", "x");
    ASSERT_EQ(run({root}, root), QStringList{"empty"});
    // The same folder given twice, with and without a trailing slash, still has to count as the
    // one-folder set of the run above.
    emptyFoldersSearch()->setSearchDirectories({QUrl::fromLocalFile(root + "/"), QUrl::fromLocalFile(root)});
    EXPECT_EQ(relativePaths(resultURLs(emptyFoldersSearch()), root), QStringList{"empty"}) << "the same set";
    EXPECT_TRUE(objectsOf(delegate, "remove").isEmpty());
    emptyFoldersSearch()->addDelegate(&delegate);
    emptyFoldersSearch()->setSearchDirectories({QUrl::fromLocalFile(root + "/empty")});
    EXPECT_TRUE(emptyFoldersSearch()->results().empty()) << "another set";
    // The results are gone at once, but the delegate's notice is counted only after the queue has
    // been served.
    EXPECT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(objectsOf(delegate, "remove").size(), 1);
}

TEST_F(EmptyFoldersSearch, AFolderInAnExcludedDirectoryIsNotPublished)
{
    const QString root = fx.mkdir(fx.base() + "/root");
    fx.mkdir(root + "/excluded/empty");
    fx.mkdir(root + "/shown");
    emptyFoldersSearch(); // makes the shared revisor
    // Set before the run starts. Without the exclusion, "excluded/empty" would be reported beside
    // "shown".
    VTRLPathProtectionRevisor::revisor()->directoryExclusionManager()->setExcludedDirectoryURLs(
        QSet<QUrl>{QUrl::fromLocalFile(root + "/excluded")});
    EXPECT_EQ(run({root}, root), QStringList{"shown"});
}

TEST_F(EmptyFoldersSearch, AWaitedStopEndsALongWalkPromptly)
{
    const QString root = fx.mkdir(fx.base() + "/root");
    // The last check needs this folder published before the walk reaches "b0", hence a name that
    // sorts first.
    fx.mkdir(root + "/a-empty");
    for (int i = 0; i < 50; ++i)
        fx.writeFile(root + QStringLiteral("/b%1/file").arg(i), "x");
    VTRLEmptyFoldersSearchController* const search = emptyFoldersSearch();
    search->setSearchDirectories({QUrl::fromLocalFile(root)});
    // The walk stops at the first of the "b" folders until it is told to stop.
    std::atomic<bool> reached{false};
    // The leading slash makes the match exact: "/b0" fits neither "/b10" nor "/b20". Returning 0
    // lets the listing go on normally.
    platform::DirectoryWalker::setListingFaultForTesting([&](std::string_view path) {
        if (path.ends_with("/b0")) {
            reached = true;
            while (!search->cancel())
                std::this_thread::yield();
        }
        return 0;
    });
    search->addDelegate(&delegate);
    search->startSearch();
    ASSERT_TRUE(waitUntil([&] { return reached.load(); }));
    search->stopSearch(true);
    EXPECT_FALSE(search->isRunning());
    EXPECT_FALSE(search->cancel()) << "a waited stop clears the flag";
    EXPECT_EQ(relativePaths(resultURLs(search), root), QStringList{"a-empty"}) << "what was published stays";
}

TEST_F(EmptyFoldersSearch, AStopAsTheRunBeginsReachesIt)
{
    const QString root = fx.mkdir(fx.base() + "/root");
    fx.mkdir(root + "/empty");
    // A true left from an earlier use would end the wait below before this run has begun.
    HeldAtItsStart::begun = false;
    auto* search = VTRLPathSearchController::controller<HeldAtItsStart>();
    search->setSearchDirectories({QUrl::fromLocalFile(root)});
    search->addDelegate(&delegate);
    search->startSearch();
    ASSERT_TRUE(waitUntil([] { return HeldAtItsStart::begun.load(); }));
    search->stopSearch(true);
    EXPECT_FALSE(search->cancel());
    EXPECT_TRUE(search->results().empty()) << "the run walked on as if never stopped";
}

TEST_F(EmptyFoldersSearch, AStopBeforeARunLeavesTheNextRunWorking)
{
    const QString root = fx.mkdir(fx.base() + "/root");
    fx.mkdir(root + "/empty");
    fx.writeFile(root + "/file", "x");
    emptyFoldersSearch()->setSearchDirectories({QUrl::fromLocalFile(root)});
    // No run is active and the stop is not waited for, so the flag stays set. The next run has to
    // drop this old request, whereas a stop that arrives once a run has begun must be obeyed.
    emptyFoldersSearch()->stopSearch(false);
    EXPECT_TRUE(emptyFoldersSearch()->cancel());
    EXPECT_TRUE(runToEnd(emptyFoldersSearch(), delegate));
    EXPECT_EQ(relativePaths(resultURLs(emptyFoldersSearch()), root), QStringList{"empty"});
    EXPECT_FALSE(emptyFoldersSearch()->cancel());
}

TEST_F(EmptyFoldersSearch, ABindMountOfAFolderAboveEnds)
{
    const QString root = fx.mkdir(fx.base() + "/root");
    fx.mkdir(root + "/empty");
    const QString loop = fx.mkdir(root + "/deeper/loop");
    // After the mount, "deeper/loop" shows the root's own contents. A walk that entered it would
    // report "deeper/loop/empty" as well.
    if (::mount(QFile::encodeName(root).constData(), QFile::encodeName(loop).constData(), nullptr, MS_BIND,
                nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount (needs root): " << strerror(errno);
    // A local object, so the mount is detached on every way out of the test body and before the
    // fixture is torn down. It is created after the skip, so a failed mount is never undone.
    struct Unmount
    {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{loop};
    EXPECT_EQ(run({root}, root), QStringList{"empty"})
        << "the loop is contents, never entered, never reported";
}
