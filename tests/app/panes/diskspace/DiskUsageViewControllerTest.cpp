// The disk-usage view controller over small folders on disk and the real serial queue of the
// searches: option batches, scans cancelled while they wait, run or are replaced, and the
// map's menu and double click.
#include "tests/app/panes/diskspace/DiskUsagePaneFixtures.h"
#include "tests/app/panes/diskspace/DiskUsageViewFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/panes/diskspace/VTRLDiskUsageCaptionView.h"
#include "app/panes/diskspace/VTRLDiskUsageScanner.h"

#include <QFile>
#include <QMenu>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace DiskUsagePaneFixtures;
using namespace DiskUsageViewFixtures;

namespace {

class DiskUsageViewControllerTest : public AppBundleTest
{
protected:
    void SetUp() override
    {
        AppBundleTest::SetUp();
        container.resize(480, 320);
        container.show();
        controller = std::make_unique<VTRLDiskUsageViewController>(&container);
        folder = writeSmallFolder(fx, fx.base() + "/map");
    }
    void TearDown() override
    {
        controller.reset();
        serveWhatIsQueued();
        VTRLPathSearchControllerManager::destroy();
        AppBundleTest::TearDown();
    }

    // Scans the folders and waits for the completion.
    bool scan(const QStringList& folders)
    {
        const int before = updates.count();
        QList<QUrl> urls;
        for (const QString& path : folders)
            urls << QUrl::fromLocalFile(path);
        controller->setRootDirectories(urls);
        return updates.waitFor(before + 1);
    }

    VTRLDiskUsageView* map() const { return controller->diskUsageView(); }
    VTRLDiskUsageScanner* scanner() const { return controller->scanner(); }
    QString rootPath() const
    {
        const VTRLDiskUsageNode* root = controller->rootNode();
        const std::optional<QUrl> url = root ? diskUsageNodeURL(root) : std::nullopt;
        return url ? url->toLocalFile() : QString();
    }

    FixtureTree fx;
    UpdateCounter updates;
    QWidget container;
    std::unique_ptr<VTRLDiskUsageViewController> controller;
    QString folder;
};

} // namespace

// Three colourisation changes in a batch change nothing until the batch ends, then update
// the tree once and redraw the map once; outside a batch each change acts at once, and a
// change to the same value does nothing.
TEST_F(DiskUsageViewControllerTest, ColourisationChangesInABatchUpdateTheTreeOnce)
{
    ASSERT_TRUE(scan({folder}));
    VTRLDiskUsageNode* root = controller->rootNode();
    ASSERT_TRUE(root);
    ASSERT_EQ(map()->rootNode(), root);
    const VTRLDiskUsageNode* leaf = map()->nodeAtLocation(pointOfItem(map(), folder + "/notes.txt"));
    ASSERT_TRUE(leaf);
    const std::optional<VTRLDeviceColor> typeColor = diskUsageNodeColor(leaf);
    map()->contentImage();
    const int draws = map()->contentDrawCount();

    controller->beginUpdate();
    for (qint32 mode :
         {DiskUsageColorization::Depth, DiskUsageColorization::Size, DiskUsageColorization::ModificationDate})
        controller->setNodeColorizationMode(mode);
    EXPECT_EQ(controller->treeUpdateCount(), 0);
    EXPECT_TRUE(diskUsageNodeColor(leaf) == typeColor) << "nothing applied inside the batch";
    controller->endUpdate();
    EXPECT_EQ(controller->treeUpdateCount(), 1);
    EXPECT_EQ(controller->nodeColorizationMode(), DiskUsageColorization::ModificationDate);
    EXPECT_TRUE(diskUsageNodeColor(leaf) == diskUsageNodeCreateColor(leaf, *controller->options()));
    EXPECT_FALSE(diskUsageNodeColor(leaf) == typeColor);
    map()->contentImage();
    EXPECT_EQ(map()->contentDrawCount(), draws + 1);
    EXPECT_TRUE(controller->diskUsageCaptionView()->captions().empty())
        << "no shades without shaded gradients";

    controller->setNodeColorizationMode(DiskUsageColorization::Type);
    EXPECT_EQ(controller->treeUpdateCount(), 2);
    EXPECT_TRUE(diskUsageNodeColor(leaf) == typeColor);
    EXPECT_FALSE(controller->diskUsageCaptionView()->captions().empty());
    controller->setNodeColorizationMode(DiskUsageColorization::Type);
    EXPECT_EQ(controller->treeUpdateCount(), 2);
}

// A scan cancelled while it walks its second folder has a tree (the first folder); a new
// scan started at once installs only its own tree, and each completion posts.
TEST_F(DiskUsageViewControllerTest, ANewScanAfterACancelInstallsOnlyItsOwnTree)
{
    const QString small = fx.writeFile(fx.base() + "/small/a.txt", "12").section(u'/', 0, -2);
    const QString slow = fx.writeFile(fx.base() + "/slow/b.txt", "123").section(u'/', 0, -2);
    std::atomic<bool> walking{false};
    scanner()->setFolderFactsForTesting([&, s = scanner()](const QString& path) {
        if (path == slow) {
            walking = true;
            awaitFlag([s] { return s->isCancelled(); });
        }
        return diskUsageItemFacts(path);
    });
    controller->setRootDirectories({QUrl::fromLocalFile(small), QUrl::fromLocalFile(slow)});
    ASSERT_TRUE(waitUntil([&] { return walking.load(); }));
    {
        const HangWatchdog watchdog("cancel during a walk");
        controller->cancel();
    }
    EXPECT_FALSE(scanner()->isRunning());
    EXPECT_EQ(controller->rootNode(), nullptr);

    ASSERT_TRUE(scan({folder}));
    ASSERT_TRUE(updates.waitFor(2));
    EXPECT_EQ(rootPath(), folder);
    EXPECT_EQ(map()->rootNode(), controller->rootNode());
    EXPECT_EQ(controller->diskUsageCaptionView()->rootNode(), controller->rootNode());
    EXPECT_EQ(controller->loadingIndicator(), nullptr);
    EXPECT_FALSE(controller->progressStringsUpdateTimer()->isActive());
    EXPECT_EQ(updates.count(), 2);
}

// A scan cancelled while still queued behind other work never walks; its completion still
// posts, and hides the indicator only when no newer scan waits.
TEST_F(DiskUsageViewControllerTest, AScanCancelledWhileQueuedNeverWalksAndStillPosts)
{
    const QString other = writeSmallFolder(fx, fx.base() + "/other");
    struct Case
    {
        const char* what;
        bool newerScan;
    };
    for (const Case c : {Case{"cancelled alone", false}, Case{"a newer scan queued", true}}) {
        SCOPED_TRACE(c.what);
        const int before = updates.count();
        std::mutex lock;
        QStringList walked;
        scanner()->setFolderFactsForTesting([&](const QString& path) {
            const std::lock_guard guard(lock);
            walked << path;
            return diskUsageItemFacts(path);
        });
        QueueBlocker blocker;
        controller->setRootDirectories({QUrl::fromLocalFile(folder)});
        EXPECT_NE(controller->loadingIndicator(), nullptr);
        controller->cancel();
        if (c.newerScan)
            controller->setRootDirectories({QUrl::fromLocalFile(other)});
        ASSERT_TRUE(updates.waitFor(before + 1));
        EXPECT_EQ(controller->rootNode(), nullptr);
        EXPECT_EQ(controller->loadingIndicator() != nullptr, c.newerScan);
        EXPECT_EQ(controller->progressStringsUpdateTimer()->isActive(), c.newerScan);

        blocker.release();
        if (c.newerScan) {
            ASSERT_TRUE(updates.waitFor(before + 2));
            EXPECT_EQ(rootPath(), other);
            EXPECT_EQ(controller->loadingIndicator(), nullptr);
        }
        ASSERT_TRUE(serveWhatIsQueued());
        const std::lock_guard guard(lock);
        EXPECT_FALSE(walked.contains(folder)) << walked.join(u' ').toStdString();
        controller->cancel();
        ASSERT_TRUE(serveWhatIsQueued());
    }
}

// A walk held up (as by a slow file system) until the cancel flag is up and the main thread
// has served a call queued before cancel(): cancel() returns only after the scan ended, and
// the main thread kept serving its events meanwhile.
TEST_F(DiskUsageViewControllerTest, CancelWaitsForARunningScanWhileServingTheMainThread)
{
    std::atomic<bool> walking{false};
    std::atomic<bool> served{false};
    scanner()->setFolderFactsForTesting([&, s = scanner()](const QString& path) {
        if (path == folder) {
            walking = true;
            awaitFlag([&] { return s->isCancelled() && served.load(); });
        }
        return diskUsageItemFacts(path);
    });
    controller->setRootDirectories({QUrl::fromLocalFile(folder)});
    ASSERT_TRUE(waitUntil([&] { return walking.load(); }));
    QMetaObject::invokeMethod(
        &container, [&] { served = true; }, Qt::QueuedConnection);
    {
        const HangWatchdog watchdog("cancel during a held walk");
        controller->cancel();
    }
    EXPECT_TRUE(served.load());
    EXPECT_FALSE(scanner()->isRunning());
    EXPECT_EQ(controller->rootNode(), nullptr);
    EXPECT_EQ(map()->rootNode(), nullptr);
    ASSERT_TRUE(updates.waitFor(1));
    EXPECT_EQ(controller->loadingIndicator(), nullptr);
}

// With a delegate the map has the menu and a double click on a cell opens its item; with
// none, neither.
TEST_F(DiskUsageViewControllerTest, TheMapsMenuAndDoubleClickReachTheDelegateOnlyWhenThereIsOne)
{
    ASSERT_TRUE(scan({folder}));
    RecordingControllerDelegate delegate;
    controller->setDelegate(&delegate);
    EXPECT_EQ(map()->menu(), controller->diskUsageViewMenu());
    const QString notes = folder + "/notes.txt";
    const QPointF at = pointOfItem(map(), notes);
    ASSERT_GE(at.x(), 0);
    move(map(), at);
    doubleClick(map(), at);
    EXPECT_EQ(delegate.calls, QStringList{"mount " + notes});

    controller->setDelegate(nullptr);
    EXPECT_EQ(map()->menu(), nullptr);
    move(map(), at);
    ASSERT_NE(map()->highlightedNode(), nullptr);
    doubleClick(map(), at);
    EXPECT_EQ(delegate.calls, QStringList{"mount " + notes});
}

// The reveal item, validated as the menu is about to show: off without a highlighted node,
// on for an item that exists (and it reveals that item), off once the item is gone.
TEST_F(DiskUsageViewControllerTest, TheRevealItemIsEnabledOnlyForAHighlightedItemThatExists)
{
    ASSERT_TRUE(scan({folder}));
    RecordingControllerDelegate delegate;
    controller->setDelegate(&delegate);
    QAction* reveal = controller->revealMenuItem();
    const auto enabledWhenShown = [&] {
        emit controller->diskUsageViewMenu()->aboutToShow();
        return reveal->isEnabled();
    };
    EXPECT_FALSE(enabledWhenShown()) << "nothing highlighted";

    const QString notes = folder + "/notes.txt";
    move(map(), pointOfItem(map(), notes));
    EXPECT_TRUE(enabledWhenShown());
    reveal->trigger();
    EXPECT_EQ(delegate.calls, QStringList{"reveal " + notes});

    ASSERT_TRUE(QFile::remove(notes));
    EXPECT_FALSE(enabledWhenShown()) << "its item is gone";
}
