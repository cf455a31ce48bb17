// The disk usage pane in the main window's setting (a test main window whose group panes
// record what they are asked to show), with the pane test seams (statistics, workspace) and
// small folders in a fixture home.
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/app/fixtures/ShellFixtures.h"
#include "tests/app/panes/diskspace/DiskUsagePaneFixtures.h"
#include "tests/app/panes/diskspace/DiskUsageViewFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/panes/PaneControllerClasses.h"
#include "app/panes/diskspace/VTRLDiskUsageCaptionView.h"
#include "app/panes/diskspace/VTRLDiskUsagePaneController.h"
#include "app/panes/diskspace/VTRLDiskUsageScanner.h"
#include "app/shell/directories/VTRLDirectoriesView.h"
#include "app/shell/directories/VTRLDirectorySelectionView.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "platform/plist/UserDefaults.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace DiskUsagePaneFixtures;
using namespace DiskUsageViewFixtures;

namespace {

constexpr char kPanePath[] = "more.freeDiskSpace.diskUsage";
constexpr char kCounterKey[] = "diskUsageSearchCount";

class DiskUsagePane : public testing::Test
{
protected:
    DiskUsagePane()
    {
        platform::UserDefaults::setStandardDomain(QStringLiteral("vantrel.test.diskUsagePane"));
        registerPaneControllerClasses();
        VTRLPaneControllerClasses::registerClass<ShellFixtures::RecordingPane>(
            QStringLiteral("VTRLAutoCleanUpPaneController"));
        VTRLPaneControllerClasses::registerClass<ShellFixtures::GroupPane>(
            QStringLiteral("VTRLPaneHostingPaneController"));
        ShellFixtures::paneLog().clear();
        container.resize(900, 600);
        container.show();
        folder = writeSmallFolder(fx, fx.base() + "/map");
    }
    ~DiskUsagePane() override
    {
        if (paneHolder) {
            paneHolder->willBeClosed();
            paneHolder.reset();
        }
        serveWhatIsQueued();
        VTRLPathSearchControllerManager::destroy();
        VTRLPaneControllerClasses::reset();
        platform::UserDefaults::setStandardDomain(QString());
    }

    // The pane made in the container as the group pane makes it, or (with an item) as the
    // item router makes it.
    VTRLDiskUsagePaneController* open(const QVariant& item = QVariant())
    {
        const VTRLPaneDescriptionPtr found = main.switcher->paneDescriptionForPath(QLatin1String(kPanePath));
        if (!found || !found->paneControllerClass())
            return nullptr;
        paneHolder = item.isValid() ? found->paneControllerClass()->initWithContainer(&container, found, item)
                                    : found->paneControllerClass()->initWithContainer(&container, found);
        return dynamic_cast<VTRLDiskUsagePaneController*>(paneHolder.get());
    }

    qint64 searches() const { return seams.stats().counterForStatsKey(QLatin1String(kCounterKey)); }
    static QString rootPath(VTRLDiskUsagePaneController* pane)
    {
        const VTRLDiskUsageNode* root = pane->diskUsageViewController()->rootNode();
        const std::optional<QUrl> url = root ? diskUsageNodeURL(root) : std::nullopt;
        return url ? url->toLocalFile() : QString();
    }
    static QVariant item(const QString& path) { return QVariant::fromValue(QUrl::fromLocalFile(path)); }

    FixtureTree fx;
    ShellFixtures::TestMainWindow main;
    PaneTestSeams seams;
    UpdateCounter updates;
    QWidget container;
    std::unique_ptr<VTRLPaneController> paneHolder;
    QString folder;
};

} // namespace

// Opened on a folder or a set of folders, the pane scans at once and counts one search.
TEST_F(DiskUsagePane, OpenedOnFoldersItScansThemAtOnceAndCountsOneSearch)
{
    const QString other = writeSmallFolder(fx, fx.base() + "/other");
    struct Case
    {
        const char* what;
        QVariant item;
        QStringList tops; // the folders at depth 1 of a nameless root; empty: the one folder is the root
    };
    const Case cases[] = {
        {"one folder", item(folder), {}},
        {"a set of folders",
         QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(other)}),
         {folder, other}},
    };
    int completions = 0;
    qint64 counted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VTRLDiskUsagePaneController* pane = open(c.item);
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->directorySelectionView(), nullptr);
        EXPECT_EQ(searches(), ++counted);
        ASSERT_TRUE(updates.waitFor(++completions));
        const VTRLDiskUsageNode* root = pane->diskUsageViewController()->rootNode();
        ASSERT_TRUE(root);
        if (c.tops.isEmpty()) {
            EXPECT_EQ(rootPath(pane), folder);
        } else {
            QStringList tops;
            for (const auto& child : root->children)
                tops << diskUsageNodeURL(child.get())->toLocalFile();
            tops.sort();
            EXPECT_EQ(tops, c.tops);
        }
        paneHolder->willBeClosed();
        paneHolder.reset();
    }
}

// Opened without an item the pane shows the directory selection and counts nothing; the
// completed choice counts one search and scans. Asking the map for other folders stops and
// empties the map and shows the selection again.
TEST_F(DiskUsagePane, WithoutAnItemOnlyACompletedChoiceCountsAndScans)
{
    const QString documents = writeSmallFolder(fx, fx.homePath("Documents"));
    VTRLDiskUsagePaneController* pane = open();
    ASSERT_TRUE(pane);
    QPointer<VTRLDirectorySelectionView> selection = pane->directorySelectionView();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->configName(), QStringLiteral("DiskUsage"));
    EXPECT_EQ(searches(), 0);
    EXPECT_TRUE(pane->diskUsageViewController()->rootDirectories().isEmpty());

    selection->defaultDirectoriesView()->setSelectedDirectories({QUrl::fromLocalFile(documents)});
    selection->selectDefaultDirectories(selection->defaultDirectoriesButton());
    ASSERT_TRUE(updates.waitFor(1));
    EXPECT_EQ(pane->directorySelectionView(), nullptr);
    EXPECT_EQ(searches(), 1);
    EXPECT_EQ(rootPath(pane), documents);

    pane->diskUsageViewController()->diskUsageViewSelectDirectories(
        pane->diskUsageViewController()->diskUsageView());
    EXPECT_NE(pane->directorySelectionView(), nullptr);
    EXPECT_EQ(pane->diskUsageViewController()->rootNode(), nullptr);
    EXPECT_EQ(pane->diskUsageViewController()->diskUsageView()->rootNode(), nullptr);
    EXPECT_EQ(searches(), 1);
}

// A new item closes a selection that shows (without its handler) and is scanned, counted,
// and so is the next one.
TEST_F(DiskUsagePane, UpdateItemClosesAShownSelectionAndScansTheItem)
{
    const QString other = writeSmallFolder(fx, fx.base() + "/other");
    VTRLDiskUsagePaneController* pane = open();
    ASSERT_TRUE(pane);
    QPointer<VTRLDirectorySelectionView> selection = pane->directorySelectionView();
    ASSERT_TRUE(selection);

    ASSERT_TRUE(pane->respondsToUpdateItem());
    pane->updateItem(item(folder));
    EXPECT_EQ(pane->directorySelectionView(), nullptr);
    EXPECT_TRUE(!selection || selection->isClosing());
    EXPECT_EQ(searches(), 1);
    ASSERT_TRUE(updates.waitFor(1));
    EXPECT_EQ(rootPath(pane), folder);

    pane->updateItem(item(other));
    EXPECT_EQ(searches(), 2);
    ASSERT_TRUE(updates.waitFor(2));
    EXPECT_EQ(rootPath(pane), other);
    EXPECT_TRUE(waitUntil([&] { return !selection; })) << "the closed selection goes";
    EXPECT_EQ(searches(), 2);
}

// After a scan the legend column is exactly as wide as the legend needs and keeps that
// width when the window grows or shrinks; the divider cannot be dragged.
TEST_F(DiskUsagePane, TheLegendColumnTakesTheLegendsWidthAndKeepsIt)
{
    VTRLDiskUsagePaneController* pane = open(item(folder));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(updates.waitFor(1));
    VTRLSplitView* split = pane->splitView();
    VTRLDiskUsageCaptionView* legend = pane->diskUsageViewController()->diskUsageCaptionView();
    const int legendWidth = int(std::ceil(legend->requiredSize().width()));
    ASSERT_GT(legendWidth, 0);
    EXPECT_EQ(pane->captionViewWidth(), legend->requiredSize().width());
    const auto columnsFit = [&] {
        return split->sizes() == QList<int>({split->width() - legendWidth - 1, legendWidth}) &&
               legend->width() == legendWidth;
    };
    EXPECT_TRUE(waitUntil(columnsFit));

    for (const QSize size : {QSize(1200, 700), QSize(640, 480)}) {
        container.resize(size);
        ASSERT_TRUE(waitUntil([&] { return split->width() == size.width(); })) << size.width();
        EXPECT_TRUE(waitUntil(columnsFit)) << split->sizes()[0] << " " << split->sizes()[1];
    }

    QSplitterHandle* handle = split->handle(1);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->isEnabled());
    const QList<int> before = split->sizes();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
    QTest::mouseMove(handle, QPoint(-150, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(-150, 10));
    EXPECT_EQ(split->sizes(), before);
}

// Show in the file manager reaches the workspace; a double click opens the cell's item the
// way a dropped item is opened: the mount controller routes it (a text file to the related
// applications pane of the "more" group).
TEST_F(DiskUsagePane, RevealReachesTheWorkspaceAndOpenIsRoutedByTheMountController)
{
    main.installMountController();
    VTRLDiskUsagePaneController* pane = open(item(folder));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(updates.waitFor(1));
    VTRLDiskUsageView* map = pane->diskUsageViewController()->diskUsageView();
    const QString notes = folder + "/notes.txt";
    const QPointF at = pointOfItem(map, notes);
    ASSERT_GE(at.x(), 0);
    move(map, at);

    pane->diskUsageViewController()->revealMenuItem()->trigger();
    EXPECT_EQ(seams.selectedFiles(), QStringList{notes});

    ShellFixtures::paneLog().clear();
    doubleClick(map, at);
    const QString routed = QStringLiteral("select more relatedApplications ") + notes;
    EXPECT_TRUE(waitUntil([&] { return ShellFixtures::paneLog().contains(routed); }))
        << ShellFixtures::paneLog().join(u'\n').toStdString();
}

// For review: the pane while a scan is held up in its second folder (the indicator and the
// progress texts of the first), then the finished map with its legend.
TEST_F(DiskUsagePane, reviewAScanInProgressAndItsMap)
{
    const QString slow = writeSmallFolder(fx, fx.base() + "/slow");
    fx.writeFile(slow + "/Sub/song.mp3", QByteArray(7000, 'a'));
    const QString empty = fx.mkdir(fx.base() + "/empty");
    // Opened on a folder, so that no selection shows; the held scan is the next item's.
    VTRLDiskUsagePaneController* pane = open(item(empty));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(updates.waitFor(1));
    std::atomic<bool> walking{false};
    std::atomic<bool> release{false};
    pane->diskUsageViewController()->scanner()->setFolderFactsForTesting([&](const QString& path) {
        if (path == slow) {
            walking = true;
            awaitFlag([&] { return release.load(); });
        }
        return diskUsageItemFacts(path);
    });
    pane->updateItem(
        QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(slow)}));
    ASSERT_TRUE(waitUntil([&] { return walking.load(); }));
    VTRLDiskUsageView* map = pane->diskUsageViewController()->diskUsageView();
    ASSERT_TRUE(waitUntil([&] { return map->fileCount() == 4 && !map->fileString().isEmpty(); }));
    VTRLLoadingIndicator* indicator = pane->diskUsageViewController()->loadingIndicator();
    ASSERT_TRUE(indicator);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(pane->view()->grab().save(reviewFolder() + "/pane-scanning.png"));

    release = true;
    ASSERT_TRUE(updates.waitFor(2));
    EXPECT_EQ(pane->diskUsageViewController()->loadingIndicator(), nullptr);
    EXPECT_TRUE(pane->view()->grab().save(reviewFolder() + "/pane-map.png"));
}
