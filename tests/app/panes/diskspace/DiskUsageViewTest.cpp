/*
 * Exercises the disk usage map through its public calls and through real mouse, leave and
 * context-menu events. The fixture builds a small tree of known sizes, gives it to a 340 × 300
 * view with a path bar, and shortens the tooltip delay and the zoom, so that a test can compute
 * where a cell lies and wait for timers in the event loop. State set by one event, such as the
 * highlight or a running zoom, is what the next step works on, so the order of calls within a test
 * matters. The last two tests turn to the progress rows drawn while there is no root.
 */
#include "tests/app/panes/diskspace/DiskUsageViewFixtures.h"

#include "app/kit/drawing/KitGeometry.h"
#include "app/panes/diskspace/VTRLDiskUsagePathView.h"
#include "app/panes/diskspace/VTRLDiskUsageToolTipWindow.h"
#include "app/panes/diskspace/VTRLDiskUsageView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <QTest>

#include <gtest/gtest.h>

using namespace DiskUsageViewFixtures;
using namespace std::chrono_literals;

namespace {

// The cell coordinates in these tests follow from this size. With 170 bytes across 340 pixels,
// folder a (90 bytes) is 180 wide. Within it a1 takes 60/90 of the 300 height, which is 200, and
// a2.txt the other 100. Changing either constant moves the cells away from the fixed points below.
constexpr int kWidth = 340;
constexpr int kHeight = 300;

// A root of 170 bytes laid out side by side across a 340-wide view, 2 pixels a byte:
//   a (x 0–180): a1 (two files of 40 and 20) below a2.txt (30) in the y-up layout,
//   b (x 180–320): the package b.app (50) below b2.png (20),
//   c.mp3 (x 320–340), a leaf child of the root.
struct MapTree
{
    MapTree()
    {
        VTRLDiskUsageNode* root = tree.makeRoot();
        a = tree.folder(root, QStringLiteral("a"));
        a1 = tree.folder(a, QStringLiteral("a1"));
        x = tree.file(a1, QStringLiteral("x.txt"), 40);
        y = tree.file(a1, QStringLiteral("y.txt"), 20);
        a2 = tree.file(a, QStringLiteral("a2.txt"), 30);
        b = tree.folder(root, QStringLiteral("b"));
        app = package(tree, b, QStringLiteral("b.app"), 50);
        b2 = tree.file(b, QStringLiteral("b2.png"), 20);
        c = tree.file(root, QStringLiteral("c.mp3"), 10);
        // Called after the last node is added, so that it works on the complete tree of 40 + 20 +
        // 30 + 50 + 20 + 10 = 170 bytes.
        finish(tree);
    }

    VTRLDiskUsageNode* root() const { return tree.root.get(); }

    // Owns the root. The pointers below are borrowed from the tree and must not be used after it
    // is gone.
    DiskUsageTree tree;
    VTRLDiskUsageNode* a;
    VTRLDiskUsageNode* a1;
    VTRLDiskUsageNode* x;
    VTRLDiskUsageNode* y;
    VTRLDiskUsageNode* a2;
    VTRLDiskUsageNode* b;
    VTRLDiskUsageNode* app;
    VTRLDiskUsageNode* b2;
    VTRLDiskUsageNode* c;
};

// Points of the widget (y down) inside each drawn cell of the root.
const QPointF kOnA1(90, 290);
// Widget y runs down and the layout y runs up, so y = 10 here is 290 in the layout. That falls in
// a2.txt, which covers 200 to 300 above a1.
const QPointF kOnA2(90, 10);
const QPointF kOnApp(250, 290);
const QPointF kOnB2(250, 10);
const QPointF kOnC(330, 150);

// Holds the map, the view and the path bar for one test and collects the nodes handed to the
// double-click action, so that a test can tell a zoom from a request to the target.
class DiskUsageView : public AppBundleTest
{
protected:
    void SetUp() override
    {
        AppBundleTest::SetUp();
        // The size and the path bar are in place before the root is set, so the root is laid out
        // at the expected size and the bar can take up the same node.
        view.resize(kWidth, kHeight);
        // Both times are short to keep the tests quick, and well below the 5000 ms that the waits
        // allow, so a slow machine does not fail them.
        view.setToolTipDelay(20ms);
        view.setZoomDuration(60ms);
        // A fixed screen keeps the tooltip's placement independent of the machine's real display.
        view.toolTipWindow()->setScreenGeometry(QRect(0, 0, 1440, 900));
        pathBar.resize(kWidth, 22);
        view.setPathView(&pathBar);
        view.setTarget(&target);
        view.setDoubleAction([this](VTRLDiskUsageNode* node) { doubleClicked.push_back(node); });
        view.setRootNode(map.root());
    }

    // Call this right after a zoom was started. The animation pointer is null once the zoom has
    // ended, and the animation advances through the event loop, so a spy made before the loop runs
    // again does not miss its finish. A failed assertion here leaves this helper but not the
    // calling test.
    void waitForZoomToEnd()
    {
        ASSERT_NE(view.zoomAnimation(), nullptr);
        QSignalSpy ended(view.zoomAnimation(), &QAbstractAnimation::finished);
        ASSERT_TRUE(ended.wait(5000));
    }

    // Declared before the view because the options pointer and the nodes lie inside it. Members
    // are destroyed in reverse order, so the view goes before the tree it shows.
    MapTree map;
    VTRLDiskUsageNodeDrawingOptions* options = &map.tree.options;
    VTRLDiskUsageView view{options};
    VTRLDiskUsagePathView pathBar;
    QObject target;
    std::vector<VTRLDiskUsageNode*> doubleClicked;
};

} // namespace

TEST_F(DiskUsageView, hitTestingFindsOnlyDrawnCellsInTheFlippedLayout)
{
    struct Case
    {
        QPointF point;
        VTRLDiskUsageNode* expected;
        const char* what;
    };
    // The points fall in cells of known extent. In b, for example, the package takes 50/70 of the
    // height, about 214, so (250, 290), which is 10 in the layout, hits the package and (250, 10),
    // which is 290, hits b2.png. A point over a1 gives the folder itself and not x.txt or y.txt.
    const Case cases[] = {
        {kOnA2, map.a2, "near the top: the cell the y-up layout puts at the top"},
        {kOnA1, map.a1, "a folder two levels down is one cell"},
        {kOnApp, map.app, "a package is a leaf"},
        {kOnB2, map.b2, "top right of b"},
        {kOnC, map.c, "a leaf child of the root stands for its level"},
        {QPointF(-5, 150), nullptr, "left of the view"},
        {QPointF(90, kHeight + 5), nullptr, "below the view"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.nodeAtLocation(c.point), c.expected) << c.what;

    // A view that was never given a root has no cells, so a point that hits a1 in the filled view
    // gives null here.
    VTRLDiskUsageView empty(options);
    empty.resize(kWidth, kHeight);
    EXPECT_EQ(empty.nodeAtLocation(kOnA1), nullptr);
}

TEST_F(DiskUsageView, movingToAnotherCellMovesTheHighlightAtOnceAndRestartsTheTooltipTimer)
{
    // Taken before the first move, as the colour of the cell without a highlight. The test later
    // compares against it twice: it must differ while a2.txt is marked and be the same again
    // afterwards.
    const QColor plain = view.contentImage().pixelColor(kOnA2.toPoint());
    move(&view, kOnA2);
    EXPECT_EQ(view.highlightedNode(), map.a2);
    EXPECT_TRUE(map.a2->highlighted);
    EXPECT_TRUE(view.toolTipTimer()->isActive());
    EXPECT_NE(view.contentImage().pixelColor(kOnA2.toPoint()), plain);
    // Within the same cell nothing is drawn again.
    const int draws = view.contentDrawCount();
    // The point (95, 15) is still inside a2.txt, which reaches down to y = 100. Asking for the
    // image makes the view draw anything pending, so an unchanged count shows that the move did
    // not invalidate it.
    move(&view, kOnA2 + QPointF(5, 5));
    view.contentImage();
    EXPECT_EQ(view.contentDrawCount(), draws);

    move(&view, kOnB2);
    EXPECT_FALSE(map.a2->highlighted);
    EXPECT_TRUE(map.b2->highlighted);
    EXPECT_EQ(view.highlightedNode(), map.b2);
    EXPECT_EQ(view.contentImage().pixelColor(kOnA2.toPoint()), plain);
    ASSERT_TRUE(view.toolTipTimer()->isActive());

    // The timer fires from the event loop, so the spy is ready before the timeout can come. The
    // tooltip must then hold b2.png alone and not the cell hovered before it.
    QSignalSpy fired(view.toolTipTimer(), &QTimer::timeout);
    ASSERT_TRUE(fired.wait(5000));
    EXPECT_TRUE(view.toolTipWindow()->isVisible());
    EXPECT_EQ(view.toolTipWindow()->diskUsageNodes(), (std::vector<VTRLDiskUsageNode*>{map.b2}));

    // Leaving while the tooltip shows keeps the cell marked (the pointer may be on the
    // tooltip), and closes the tooltip.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(view.highlightedNode(), map.b2);
    EXPECT_TRUE(map.b2->highlighted);
    EXPECT_FALSE(view.toolTipWindow()->isVisible());
}

TEST_F(DiskUsageView, theContextMenuClosesTheTooltipAndShowsTheControllersMenu)
{
    // Starts from a visible tooltip, since otherwise the check that the menu closes it would hold
    // without the view doing anything.
    QMenu menu;
    menu.addAction(QStringLiteral("Reveal"));
    view.setMenu(&menu);
    move(&view, kOnC);
    QSignalSpy fired(view.toolTipTimer(), &QTimer::timeout);
    ASSERT_TRUE(fired.wait(5000));
    ASSERT_TRUE(view.toolTipWindow()->isVisible());

    QContextMenuEvent event(QContextMenuEvent::Mouse, kOnC.toPoint(), view.mapToGlobal(kOnC.toPoint()));
    // The event is delivered synchronously, and the expectations below run while the menu is still
    // open. The view therefore has to show the menu without blocking: QMenu::exec would not return
    // until the menu was closed.
    QApplication::sendEvent(&view, &event);
    EXPECT_FALSE(view.toolTipWindow()->isVisible());
    EXPECT_FALSE(view.toolTipTimer()->isActive());
    EXPECT_TRUE(menu.isVisible());
    menu.close();
}

// The counterpart of leaving while the tooltip shows. Here the test does not wait for the timer,
// so no tooltip is up, and the highlight and the pending timer must both go.
TEST_F(DiskUsageView, leavingWithNoTooltipShownClearsTheHighlight)
{
    move(&view, kOnA1);
    ASSERT_TRUE(map.a1->highlighted);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(view.highlightedNode(), nullptr);
    EXPECT_FALSE(map.a1->highlighted);
    EXPECT_FALSE(view.toolTipTimer()->isActive());
}

TEST_F(DiskUsageView, aTooltipTimerDueAfterTheViewWasCleanedShowsNothing)
{
    move(&view, kOnA1);
    ASSERT_TRUE(view.toolTipTimer()->isActive());
    view.clean();
    EXPECT_FALSE(view.toolTipTimer()->isActive());
    // A later timer fires after the hover delay would have.
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy laterFired(&later, &QTimer::timeout);
    // At five times the 20 ms hover delay, this gives a tooltip timer that had survived clean()
    // the time to fire before the tooltip is checked.
    later.start(100ms);
    ASSERT_TRUE(laterFired.wait(5000));
    EXPECT_FALSE(view.toolTipWindow()->isVisible());
}

TEST_F(DiskUsageView, aPackageIsNotZoomedIntoAndADoubleClickOnItAsksTheTarget)
{
    move(&view, kOnApp);
    // A package counts as a leaf, so a click starts no zoom: there is no animation and no next
    // node, and the root stays current.
    click(&view, kOnApp);
    EXPECT_EQ(view.zoomAnimation(), nullptr);
    EXPECT_EQ(view.nextNode(), nullptr);
    EXPECT_EQ(view.currentNode(), map.root());

    doubleClick(&view, kOnApp);
    EXPECT_EQ(view.zoomAnimation(), nullptr);
    EXPECT_EQ(doubleClicked, (std::vector<VTRLDiskUsageNode*>{map.app}));

    // Without a target nobody is asked.
    view.setTarget(nullptr);
    // The list still holds the one entry from the earlier double click. A second entry would mean
    // that the action ran without a target.
    doubleClick(&view, kOnApp);
    EXPECT_EQ(doubleClicked.size(), 1u);
}

TEST_F(DiskUsageView, aDoubleClickOnAFolderZoomsOnce)
{
    move(&view, kOnA1);
    doubleClick(&view, kOnA1);
    // The folder takes the double click as a zoom, so the double-click action is not called. The
    // highlight is cleared when the zoom starts and not when it ends, which is why it is checked
    // before the wait.
    EXPECT_EQ(view.nextNode(), map.a1);
    EXPECT_TRUE(doubleClicked.empty());
    EXPECT_EQ(view.highlightedNode(), nullptr);
    EXPECT_FALSE(map.a1->highlighted);
    waitForZoomToEnd();
    EXPECT_EQ(view.currentNode(), map.a1);
}

TEST_F(DiskUsageView, zoomingIntoAFolderTwoLevelsDownStartsAtItsCellAndEndsShowingIt)
{
    // The cache key identifies the image's content. Keeping the old key lets the test see after
    // the zoom that the view shows another image and not the root's.
    const qint64 oldImage = view.contentImage().cacheKey();
    move(&view, kOnA1);
    click(&view, kOnA1);

    // a1 is drawn at x 0–180 and, y-up, 0–200: in the widget its centre is (90, 200).
    ASSERT_EQ(view.nextNode(), map.a1);
    // The next content starts as an empty rectangle in the middle of the clicked cell, fully
    // transparent. The path bar already names a1 while the view's current node is still the root;
    // the current node changes when the animation ends.
    EXPECT_EQ(view.nextContentFrame(), QRectF(90, 200, 0, 0));
    EXPECT_EQ(view.nextContentOpacity(), 0);
    EXPECT_FALSE(view.nextContentImage().isNull());
    EXPECT_EQ(pathBar.node(), map.a1);
    EXPECT_EQ(view.currentNode(), map.root());

    waitForZoomToEnd();
    EXPECT_EQ(view.currentNode(), map.a1);
    EXPECT_EQ(view.nextNode(), nullptr);
    EXPECT_TRUE(view.nextContentImage().isNull());
    EXPECT_EQ(view.zoomAnimation(), nullptr);
    EXPECT_NE(view.contentImage().cacheKey(), oldImage);
    // The next node, its image and the animation are dropped at the end, but the frame stays at
    // its final value, the whole view.
    EXPECT_EQ(view.nextContentFrame(), QRectF(0, 0, kWidth, kHeight));
    // a1's files side by side now fill the view.
    EXPECT_EQ(view.nodeAtLocation(QPointF(10, 150)), map.x);
    // With a1 as the top, 60 bytes span 340 pixels: x.txt takes 40/60 of them, up to about 227,
    // and y.txt the rest. The points 10 and 330 are well inside either file.
    EXPECT_EQ(view.nodeAtLocation(QPointF(330, 150)), map.y);
}

TEST_F(DiskUsageView, zoomingOutThroughThePathBarStartsAtTwiceTheSizeWithoutMoving)
{
    view.displayNode(map.a1);
    waitForZoomToEnd();
    // The bar has one item for each step from the root: root, a and a1. The first is the one
    // clicked to zoom out.
    ASSERT_EQ(pathBar.items().size(), 3u);

    const QRectF rootName = pathBar.items()[0]->rect;
    click(&pathBar, QPointF(rootName.center().x(), rootName.top() + 1.5));
    ASSERT_EQ(view.nextNode(), map.root());
    // Twice 340 × 300 around the same centre gives (-170, -150, 680, 600).
    EXPECT_EQ(view.nextContentFrame(), QRectF(-kWidth / 2.0, -kHeight / 2.0, 2 * kWidth, 2 * kHeight));
    std::vector<QRectF> frames;
    // Records the frame at the animation's steps. The list is a local captured by reference, so
    // the animation has to end, as the wait below makes sure, before the test returns.
    QObject::connect(view.zoomAnimation(), &QVariantAnimation::valueChanged, &target,
                     [&] { frames.push_back(view.nextContentFrame()); });
    waitForZoomToEnd();
    // Without a recorded frame the loop below would pass without checking anything.
    ASSERT_FALSE(frames.empty());
    for (const QRectF& frame : frames)
        EXPECT_EQ(frame.center(), QPointF(kWidth / 2.0, kHeight / 2.0));
    EXPECT_EQ(view.currentNode(), map.root());
    EXPECT_EQ(pathBar.node(), map.root());
}

TEST_F(DiskUsageView, aZoomAskedForWhileOneRunsEndsTheRunningOneAtOnce)
{
    view.displayNode(map.a1);
    ASSERT_EQ(view.nextNode(), map.a1);
    // Asked for before the event loop has run, so the first zoom cannot have ended by itself. The
    // second call has to complete it, making a1 current, before it starts from there towards a.
    view.displayNode(map.a);
    EXPECT_EQ(view.currentNode(), map.a1);
    EXPECT_EQ(view.nextNode(), map.a);
    // From a1 up to a: zooming out.
    EXPECT_EQ(view.nextContentFrame().size(), QSizeF(2 * kWidth, 2 * kHeight));
    waitForZoomToEnd();
    EXPECT_EQ(view.currentNode(), map.a);
}

TEST_F(DiskUsageView, aNewRootShowsItsTopAndNoneShowsTheProgress)
{
    // Sets up a hover and a running zoom first, so that removing the root has a highlight, a timer
    // and a next node to clear.
    move(&view, kOnA1);
    view.displayNode(map.a1);
    view.setRootNode(nullptr);
    EXPECT_EQ(view.rootNode(), nullptr);
    EXPECT_EQ(view.currentNode(), nullptr);
    EXPECT_EQ(view.nextNode(), nullptr);
    EXPECT_EQ(view.highlightedNode(), nullptr);
    EXPECT_EQ(pathBar.node(), nullptr);
    EXPECT_FALSE(view.toolTipTimer()->isActive());

    view.setRootNode(map.root());
    EXPECT_EQ(view.currentNode(), map.root());
    EXPECT_EQ(pathBar.node(), map.root());
}

// New drawing options repaint the shown map at once, without waiting for another change.
TEST_F(DiskUsageView, newDrawingOptionsRepaintTheMap)
{
    // Counts the view's paint events. Returning false passes each event on, so the view still
    // paints as usual.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    view.installEventFilter(&counter);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The first paint, then nothing pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000));
    // Handles paints still queued from showing the window. A paint counted after the reset can
    // then be put down to the new options.
    QCoreApplication::processEvents();
    counter.paints = 0;

    VTRLDiskUsageNodeDrawingOptions other = *options;
    other.colorizationMode = DiskUsageColorization::Depth;
    view.setDiskUsageOptions(&other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000));
    view.removeEventFilter(&counter);
    // The view was given a pointer to a local copy, so the fixture's options are put back before
    // that copy goes out of scope.
    view.setDiskUsageOptions(options);
    view.hide();
}

TEST_F(DiskUsageView, aNewPathBarTakesTheViewAsDelegateFromTheOldOne)
{
    VTRLDiskUsagePathView other;
    view.setPathView(&other);
    EXPECT_EQ(pathBar.delegate(), nullptr);
    EXPECT_EQ(other.delegate(), &view);

    // Follows a click along the whole chain: the new bar reports to the view as its delegate, and
    // the view passes the request on to its own delegate, which must be asked once.
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    other.resize(kWidth, 22);
    click(&other, other.selectButtonRect().center());
    EXPECT_EQ(delegate.mapSelectDirectoriesCount, 1);
}

// The rectangles are y-up, in a view of 400 × 300. A label ends 4 left of the centre, 200 - 4 - 50
// = 146, and its value starts 4 right of it, at 204. The top row lies 16 below the upper edge, 300
// - 16 - 20 = 264, and the lower value is centred on its label, 264 + (20 - 18) / 2 = 265.
TEST(DiskUsageViewProgress, rowsHangFromTheTopAndNamesStandOnTheBottomOfTheCentreLine)
{
    const QSizeF label(50, 20);
    const QSizeF value(30, 18);
    const std::array<QSizeF, 5> labels{label, label, label, label, label};
    const std::array<QSizeF, 5> values{QSizeF(500, 18), value, value, value, value};

    const auto counts = VTRLDiskUsageView::progressRects(QSizeF(400, 300), labels, values, false);
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0].row, VTRLDiskUsageView::FileCountRow);
    EXPECT_EQ(counts[0].labelRect, QRectF(146, 264, 50, 20));
    EXPECT_EQ(counts[0].valueRect, QRectF(204, 265, 30, 18));
    EXPECT_EQ(counts[1].row, VTRLDiskUsageView::DirectoryCountRow);
    EXPECT_EQ(counts[1].labelRect, QRectF(146, 244, 50, 20));
    // The third count row stands 8 further down than the row spacing alone would put it: 244 - 20
    // - 8 = 216.
    EXPECT_EQ(counts[2].row, VTRLDiskUsageView::CountRow);
    EXPECT_EQ(counts[2].labelRect, QRectF(146, 216, 50, 20));
    EXPECT_EQ(counts[2].valueRect, QRectF(204, 217, 30, 18));

    const auto all = VTRLDiskUsageView::progressRects(QSizeF(400, 300), labels, values, true);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].row, VTRLDiskUsageView::DirectoryRow);
    EXPECT_EQ(all[0].labelRect, QRectF(146, 16, 50, 20));
    // A long name is held to the half of the view less 20.
    EXPECT_EQ(all[0].valueRect, QRectF(204, 17, 180, 18));
    EXPECT_EQ(all[1].row, VTRLDiskUsageView::FileRow);
    EXPECT_EQ(all[1].labelRect, QRectF(146, 36, 50, 20));
    // Adding the name rows at the bottom does not move the count rows.
    EXPECT_EQ(all[2].labelRect, counts[0].labelRect);

    // A label too wide for its half starts at 16 with the view's width less 20.
    const std::array<QSizeF, 5> wide{label, label, QSizeF(190, 20), label, label};
    // At its usual place this label would start at 200 - 4 - 190 = 6, left of the margin of 16.
    EXPECT_EQ(VTRLDiskUsageView::progressRects(QSizeF(400, 300), wide, values, false)[0].labelRect,
              QRectF(16, 264, 380, 20));
}

TEST_F(DiskUsageView, aScanWithoutNamesDrawsOnlyTheCountRows)
{
    // With no root the view draws the scan's progress in place of a map.
    view.setRootNode(nullptr);
    view.setFileCount(1234567);
    view.setDirectoryCount(89);

    const auto counts = view.progressRects();
    ASSERT_EQ(counts.size(), 3u);
    QImage image = view.contentImage();
    for (const auto& row : counts) {
        // The row rectangles are y-up while the image's rows run down, so they are flipped over
        // the view's height before the pixels are examined.
        EXPECT_TRUE(anyInkOnWhite(image, KitGeometry::flipRect(row.labelRect, kHeight))) << row.row;
        EXPECT_TRUE(anyInkOnWhite(image, KitGeometry::flipRect(row.valueRect, kHeight))) << row.row;
    }
    // Where the names go, y-up from 16 for two label heights.
    const qreal rowHeight = counts[0].labelRect.height();
    const QRectF namesBand = KitGeometry::flipRect(QRectF(0, 16, kWidth, 2 * rowHeight), kHeight);
    EXPECT_FALSE(anyInkOnWhite(image, namesBand));

    view.setDirectoryString(QStringLiteral("/home/anna/Pictures"));
    // One name is not enough: the name rows appear once both the directory and the file are known.
    EXPECT_EQ(view.progressRects().size(), 3u);
    view.setFileString(QStringLiteral("/home/anna/Pictures/sea.png"));
    const auto all = view.progressRects();
    ASSERT_EQ(all.size(), 5u);
    // Fetched again because the earlier image is a value that does not follow the view's later
    // drawing.
    image = view.contentImage();
    for (const auto& row : all) {
        EXPECT_TRUE(anyInkOnWhite(image, KitGeometry::flipRect(row.labelRect, kHeight))) << row.row;
        EXPECT_TRUE(anyInkOnWhite(image, KitGeometry::flipRect(row.valueRect, kHeight))) << row.row;
    }
    EXPECT_TRUE(anyInkOnWhite(image, namesBand));
}
