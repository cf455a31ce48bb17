/*
 * Checks the path bar above the disk usage map: which names of a node's path it shows or hides,
 * where it places them, and what clicks report. A test builds a small tree, completes it with
 * finish, and only then gives a node to a PathBar. The bar lays out its items for that node at the
 * bar's width, and the tests read back their rectangles, render the widget to look for ink, or
 * send it mouse events. Choices come back through a recording delegate, whose list of selected
 * nodes grows over a test, so comparing the whole list also shows that nothing extra was reported.
 */
#include "tests/app/panes/diskspace/DiskUsageViewFixtures.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/panes/diskspace/VTRLDiskUsagePathView.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <QAction>
#include <QMenu>

#include <cmath>

#include <gtest/gtest.h>

using namespace DiskUsageViewFixtures;

namespace {

// The bars here share this height; the width is what differs between tests, since it decides which
// names fit.
constexpr int kBarHeight = 22;

// A folder holding one file of the size, so that it counts as a sub-folder to offer.
VTRLDiskUsageNode* filledFolder(DiskUsageTree& tree, VTRLDiskUsageNode* parent, const QString& name,
                                quint64 size = 10)
{
    // The file gives the folder its size. With a size of 0 the folder has a child but still counts
    // as empty, which the menu test relies on.
    VTRLDiskUsageNode* folder = tree.folder(parent, name);
    tree.file(folder, QStringLiteral("f.txt"), size);
    return folder;
}

// A point on the item's name above the arrows' squares, which the first name shares.
QPointF onItem(const VTRLDiskUsagePathViewItem* item)
{
    return QPointF(item->rect.center().x(), item->rect.top() + 1.5);
}

// A bar of a given width wired to its own recording delegate. Tests that need several widths make
// a new one for each.
struct PathBar
{
    explicit PathBar(int width)
    {
        bar.resize(width, kBarHeight);
        bar.setDelegate(&delegate);
    }

    void show(VTRLDiskUsageNode* node) { bar.setNode(node); }

    std::vector<QString> labels(const std::vector<const VTRLDiskUsagePathViewItem*>& items) const
    {
        std::vector<QString> result;
        for (const VTRLDiskUsagePathViewItem* item : items)
            result.push_back(item->label);
        return result;
    }

    // The menu a click opened, or null; closed when the bar goes.
    QMenu* openedMenu() const { return bar.findChild<QMenu*>(); }

    static std::vector<QString> titles(const QMenu* menu)
    {
        std::vector<QString> result;
        for (const QAction* action : menu->actions())
            result.push_back(action->text());
        return result;
    }

    // Declared before the bar, so it is built first and destroyed last: the bar is handed its
    // address and must not outlive it.
    RecordingDelegate delegate;
    VTRLDiskUsagePathView bar;
};

} // namespace

// Adds nothing to its base and only gives the tests their suite name.
class DiskUsagePathView : public AppBundleTest
{};

TEST_F(DiskUsagePathView, aBarWideEnoughShowsEveryNameFromX24WithoutLeftArrow)
{
    DiskUsageTree tree;
    VTRLDiskUsageNode* a = filledFolder(tree, tree.makeRoot(), QStringLiteral("a"));
    VTRLDiskUsageNode* b = filledFolder(tree, a, QStringLiteral("b"));
    finish(tree);
    PathBar path(600);
    path.show(b);

    EXPECT_EQ(path.labels(path.bar.visibleItems()), (std::vector<QString>{"r", "a", "b"}));
    EXPECT_TRUE(path.bar.hiddenItems().empty());
    EXPECT_FALSE(path.bar.shoulDrawLeftArrow());
    EXPECT_DOUBLE_EQ(path.bar.items().front()->rect.x(), 24);
    // Each name follows the one before by the separator and its gaps.
    const qreal separator =
        KitStyle::boundingSize(VTRLDiskUsagePathView::separator(), VTRLDiskUsagePathView::labelFont(),
                               {1e4, 1e4}, KitStyle::LineBreakMode::TruncateMiddle)
            .width();
    // The 8 is the sum of the gaps on both sides of the separator. If the root's name ended at 60
    // and the separator were 5 wide, the next name would start at 73.
    EXPECT_DOUBLE_EQ(path.bar.items()[1]->rect.x(), path.bar.items()[0]->rect.right() + 8 + separator);
    // Names are centred across the bar.
    EXPECT_NEAR(path.bar.items()[2]->rect.center().y(), kBarHeight / 2.0, 1e-9);
    // Without a left arrow its square is the first name's: a click there opens that name.
    const QPointF onRootsMiddle = path.bar.items().front()->rect.center();
    // Without this the click could land outside the arrow's square and the test would say nothing
    // about who owns the shared area.
    ASSERT_TRUE(path.bar.leftArrowRect().contains(onRootsMiddle));
    click(&path.bar, onRootsMiddle);
    EXPECT_EQ(path.delegate.selectedNodes, (std::vector<VTRLDiskUsageNode*>{tree.root.get()}));
}

TEST_F(DiskUsagePathView, aDeepPathInANarrowBarHidesTheNamesNearestTheRootBehindTheLeftArrow)
{
    DiskUsageTree tree;
    VTRLDiskUsageNode* node = tree.makeRoot();
    for (int i = 0; i < 8; ++i)
        node = filledFolder(tree, node, QStringLiteral("folder%1").arg(i));
    // Eight nested folders and the root make nine names, more than 220 pixels can hold.
    finish(tree);
    PathBar path(220);
    path.show(node);

    const auto hidden = path.bar.hiddenItems();
    const auto visible = path.bar.visibleItems();
    ASSERT_FALSE(hidden.empty());
    ASSERT_FALSE(visible.empty());
    EXPECT_TRUE(path.bar.shoulDrawLeftArrow());
    // The hidden ones are the first of the path, the shown ones its end.
    EXPECT_EQ(hidden.front(), path.bar.items().front().get());
    EXPECT_EQ(visible.back(), path.bar.items().back().get());
    // Together with the checks around it, this shows that the path is split at one point: no name
    // is lost, and none is both hidden and shown.
    EXPECT_EQ(hidden.size() + visible.size(), path.bar.items().size());
    for (size_t i = 0; i < hidden.size(); ++i)
        EXPECT_EQ(hidden[i], path.bar.items()[i].get());
    // The names start after the arrow's room and end inside the bar.
    EXPECT_DOUBLE_EQ(visible.front()->rect.x(), 36);
    // The last 4 pixels are the right margin, so names must end by 216. Their start at 36 is the
    // usual 24 plus 12 for the arrow.
    EXPECT_LE(visible.back()->rect.right(), 220 - 4);
    EXPECT_TRUE(anyInkOnWhite(path.bar.grab().toImage(), path.bar.leftArrowRect()));

    click(&path.bar, path.bar.leftArrowRect().center());
    // The menu has to open without blocking: the click returns while it is still open, and the
    // test then finds it among the bar's children.
    QMenu* menu = path.openedMenu();
    ASSERT_NE(menu, nullptr);
    // The entries keep the order of the path, root first, so the entry at an index belongs to the
    // hidden item at the same index.
    EXPECT_EQ(PathBar::titles(menu), path.labels(hidden));
    // An entry chosen tells the delegate its node.
    menu->actions()[1]->trigger();
    EXPECT_EQ(path.delegate.selectedNodes, (std::vector<VTRLDiskUsageNode*>{hidden[1]->node}));
}

TEST_F(DiskUsagePathView, aSingleNameWiderThanTheBarIsCutToTheRoomLeftWithAMiddleEllipsis)
{
    const QString name = QStringLiteral("a-folder-with-a-name-far-too-long-for-the-bar-it-is-shown-in");
    DiskUsageTree tree;
    VTRLDiskUsageNode* root = tree.makeRoot(u'/' + name);
    tree.file(root, QStringLiteral("f.txt"), 1);
    finish(tree);
    PathBar path(240);
    path.show(root);

    // The last name is not hidden when it fails to fit; it stays and is cut instead.
    ASSERT_EQ(path.bar.visibleItems().size(), 1u);
    const QRectF rect = path.bar.items().front()->rect;
    // From x 24 to the room of the right arrow (a root without sub-folders has none) and of
    // the total at the right margin.
    const QRectF total = path.bar.totalRect();
    EXPECT_DOUBLE_EQ(rect.x(), 24);
    // 12 is the right arrow's room and 8 the gap before the total. With a total 50 wide, the total
    // starts at 186, the name ends at 166 and has 142 pixels.
    EXPECT_DOUBLE_EQ(rect.right(), total.left() - 8 - 12);
    EXPECT_DOUBLE_EQ(total.right(), 240 - 4);
    // The expected text is computed for the rectangle's width, not read from the bar. The image
    // checks below only tell where something is drawn.
    const QString shown = KitStyle::displayedText(name, VTRLDiskUsagePathView::labelFont(), rect.width(),
                                                  KitStyle::LineBreakMode::TruncateMiddle);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a-folder")) && shown.endsWith(QStringLiteral("shown-in")) &&
                shown.contains(QChar(0x2026)))
        << shown.toStdString();
    const QImage image = path.bar.grab().toImage();
    EXPECT_TRUE(anyInkOnWhite(image, rect));
    // The strip leaves out one pixel at each end, so ink touching the edge of the name or the
    // total does not count. Of the 20 pixels between them, 18 are examined.
    EXPECT_FALSE(
        anyInkOnWhite(image, QRectF(rect.right() + 1, 0, total.left() - rect.right() - 2, kBarHeight)));
    EXPECT_TRUE(anyInkOnWhite(image, total));
}

// The space the node shown takes follows its name and the right arrow's room (kept without
// an arrow), and changes with the node.
TEST_F(DiskUsagePathView, theTotalOfTheNodeShownFollowsItsName)
{
    DiskUsageTree tree;
    VTRLDiskUsageNode* root = tree.makeRoot();
    VTRLDiskUsageNode* big = filledFolder(tree, root, QStringLiteral("big"), 3000000);
    // The files under big add up to 5,000,000 bytes, 3,000,000 directly and 2,000,000 in inner, so
    // its total has to include what lies deeper.
    filledFolder(tree, big, QStringLiteral("inner"), 2000000);
    VTRLDiskUsageNode* small = filledFolder(tree, root, QStringLiteral("small"), 1500);
    finish(tree);
    PathBar path(600);

    struct Case
    {
        VTRLDiskUsageNode* node;
        bool rightArrow;
    };
    // One bar goes through all three nodes, so a total or an arrow left over from the node before
    // would be noticed.
    for (const Case& c : {Case{root, true}, Case{big, true}, Case{small, false}}) {
        path.show(c.node);
        SCOPED_TRACE(path.bar.items().back()->label.toStdString());
        EXPECT_EQ(path.bar.totalString(), VTRLLanguageAuxiliaries::localizedSizeString(c.node->size));
        EXPECT_EQ(path.bar.shoulDrawRightArrow(), c.rightArrow);
        EXPECT_DOUBLE_EQ(path.bar.totalRect().left(), path.bar.rightArrowRect().right() + 8);
        EXPECT_TRUE(anyInkOnWhite(path.bar.grab().toImage(), path.bar.totalRect()));
    }
    // Showing no node has to clear the total of the last one, both its text and its rectangle.
    path.show(nullptr);
    EXPECT_TRUE(path.bar.totalString().isEmpty());
    EXPECT_TRUE(path.bar.totalRect().isEmpty());
}

TEST_F(DiskUsagePathView, aSeveralFolderTreeStartsWithTheMultipleFoldersLabel)
{
    DiskUsageTree tree;
    // A root without a name stands for several folders shown together, so the bar has to supply a
    // label of its own.
    VTRLDiskUsageNode* root = tree.makeRoot(QString());
    VTRLDiskUsageNode* x = filledFolder(tree, root, QStringLiteral("x"));
    filledFolder(tree, root, QStringLiteral("y"));
    finish(tree);
    PathBar path(600);
    path.show(x);

    ASSERT_EQ(path.bar.items().size(), 2u);
    EXPECT_TRUE(path.bar.items()[0]->multipeDirectoriesItem);
    EXPECT_EQ(path.bar.items()[0]->label,
              KitStrings::localizedString(QStringLiteral("_DISK_USAGE_PANE_MULTIPLE_DIRECTORIES_LABEL_")));
    // If the lookup merely returned its key, the comparison above would still hold; this one makes
    // sure there is a real text.
    EXPECT_NE(path.bar.items()[0]->label, QStringLiteral("_DISK_USAGE_PANE_MULTIPLE_DIRECTORIES_LABEL_"));
    EXPECT_FALSE(path.bar.items()[1]->multipeDirectoriesItem);
    EXPECT_EQ(path.bar.items()[1]->label, QStringLiteral("x"));
}

TEST_F(DiskUsagePathView, clicksOnNamesAndTheButtonTellTheDelegateOnlyForAPressAndReleaseOnOneElement)
{
    DiskUsageTree tree;
    VTRLDiskUsageNode* root = tree.makeRoot();
    VTRLDiskUsageNode* a = filledFolder(tree, root, QStringLiteral("a"));
    VTRLDiskUsageNode* b = filledFolder(tree, a, QStringLiteral("b"));
    finish(tree);
    PathBar path(600);

    // The root shown: its own name does nothing (no parent, no siblings to offer).
    path.show(root);
    click(&path.bar, onItem(path.bar.items().back().get()));
    EXPECT_TRUE(path.delegate.selectedNodes.empty());
    EXPECT_EQ(path.openedMenu(), nullptr);
    EXPECT_FALSE(path.bar.highlightedItem().has_value());

    path.show(b);
    const QPointF onRoot = onItem(path.bar.items()[0].get());
    const QPointF onA = onItem(path.bar.items()[1].get());
    const QPointF onButton = path.bar.selectButtonRect().center();
    // Pressed on one element, released on another: nothing.
    sendMouse(&path.bar, QEvent::MouseButtonPress, onRoot);
    // A press alone already highlights the element; the choice is reported on release.
    ASSERT_TRUE(path.bar.highlightedItem().has_value());
    sendMouse(&path.bar, QEvent::MouseButtonRelease, onButton);
    sendMouse(&path.bar, QEvent::MouseButtonPress, onButton);
    // Both mixed pairs are tried, name to button and button to name, as the two report through
    // different delegate calls.
    sendMouse(&path.bar, QEvent::MouseButtonRelease, onA);
    EXPECT_TRUE(path.delegate.selectedNodes.empty());
    EXPECT_EQ(path.delegate.selectDirectoriesCount, 0);
    // The highlight ends with the release even when nothing was chosen.
    EXPECT_FALSE(path.bar.highlightedItem().has_value());

    click(&path.bar, onButton);
    EXPECT_EQ(path.delegate.selectDirectoriesCount, 1);
    click(&path.bar, onA);
    // The list holds only this node, so the button's click before it was counted without selecting
    // a node.
    EXPECT_EQ(path.delegate.selectedNodes, (std::vector<VTRLDiskUsageNode*>{a}));
    EXPECT_FALSE(path.bar.highlightedItem().has_value());
}

TEST_F(DiskUsagePathView, theRightArrowAndTheLastNameOfferNonEmptyFoldersSortedAsPeopleRead)
{
    DiskUsageTree tree;
    VTRLDiskUsageNode* root = tree.makeRoot();
    VTRLDiskUsageNode* shown = tree.folder(root, QStringLiteral("shown"));
    filledFolder(tree, shown, QStringLiteral("gamma"));
    filledFolder(tree, shown, QStringLiteral("Beta"), 50);
    filledFolder(tree, shown, QStringLiteral("alpha"));
    tree.folder(shown, QStringLiteral("empty"));
    // This folder has a file but no bytes, and the one above has no file at all; neither may be
    // offered.
    filledFolder(tree, shown, QStringLiteral("zero-size"), 0);
    tree.file(shown, QStringLiteral("file.txt"), 5);
    VTRLDiskUsageNode* onlyEmpty = tree.folder(root, QStringLiteral("only-empty"));
    tree.folder(onlyEmpty, QStringLiteral("empty"));
    tree.file(onlyEmpty, QStringLiteral("file.txt"), 5);
    finish(tree);
    PathBar path(600);

    // Its only sub-folder is empty and a file is not offered, so there is nothing to open and no
    // arrow is drawn.
    path.show(onlyEmpty);
    EXPECT_FALSE(path.bar.shoulDrawRightArrow());
    EXPECT_FALSE(anyInkOnWhite(path.bar.grab().toImage(), path.bar.rightArrowRect()));

    path.show(shown);
    ASSERT_TRUE(path.bar.shoulDrawRightArrow());
    EXPECT_TRUE(anyInkOnWhite(path.bar.grab().toImage(), path.bar.rightArrowRect()));
    click(&path.bar, path.bar.rightArrowRect().center());
    QMenu* menu = path.openedMenu();
    ASSERT_NE(menu, nullptr);
    // Sorted by name without regard to case: by character codes Beta would come first, as B is 66
    // and a is 97. Its larger size, 50 against 10, does not move it forward either.
    EXPECT_EQ(PathBar::titles(menu), (std::vector<QString>{"alpha", "Beta", "gamma"}));
    menu->close();

    // The shown node's own name: the folders beside it, itself among them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click(&path.bar, onItem(path.bar.items().back().get()));
    menu = path.openedMenu();
    ASSERT_NE(menu, nullptr);
    // The folder only-empty is offered here because its own file gives it 5 bytes, though it has
    // no sub-folder to offer itself.
    EXPECT_EQ(PathBar::titles(menu), (std::vector<QString>{"only-empty", "shown"}));
    menu->actions()[0]->trigger();
    // One node in the list also shows that the first menu, closed without a choice, reported
    // nothing.
    EXPECT_EQ(path.delegate.selectedNodes, (std::vector<VTRLDiskUsageNode*>{onlyEmpty}));
}

// A bar just wide enough for the shown name and the total, whose left arrow then takes room,
// cuts the name to what is left after the arrow; one narrower still leaves it no width (never
// a negative one) and it draws nothing.
TEST_F(DiskUsagePathView, theOneNameBesideTheLeftArrowTakesTheRoomLeftAndNeverANegativeWidth)
{
    DiskUsageTree tree;
    VTRLDiskUsageNode* parent = tree.makeRoot();
    const QString name = QStringLiteral("a-name-that-just-fits");
    VTRLDiskUsageNode* node = tree.folder(parent, name);
    // A single byte makes the total's text known before there is a bar, so its width can go into
    // the bar widths below. With no sub-folder there is also no right arrow to leave ink.
    tree.file(node, QStringLiteral("f.txt"), 1);
    finish(tree);
    const auto widthOf = [](const QString& text) {
        return KitStyle::boundingSize(text, VTRLDiskUsagePathView::labelFont(), {1e4, 1e4},
                                      KitStyle::LineBreakMode::TruncateMiddle)
            .width();
    };
    const qreal nameWidth = widthOf(name);
    const qreal totalWidth = widthOf(VTRLLanguageAuxiliaries::localizedSizeString(1));
    // Fits the name from x 24 with one pixel to spare. The hidden root then brings in the left
    // arrow, which moves the start to 36 and leaves the name about 11 pixels short.
    const int justWide = int(std::ceil(nameWidth)) + 24 + 4 + 1 + int(std::ceil(totalWidth)) + 8 + 12;
    const struct
    {
        int width;
        bool nameShown;
    } cases[] = {{justWide, true}, {24 + 4 + 12 + 8 + int(std::ceil(totalWidth)) + 6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        PathBar path(c.width);
        path.show(node);

        ASSERT_EQ(path.bar.visibleItems().size(), 1u);
        EXPECT_TRUE(path.bar.shoulDrawLeftArrow());
        const QRectF rect = path.bar.visibleItems().front()->rect;
        const QRectF total = path.bar.totalRect();
        EXPECT_GE(rect.width(), 0);
        // After the arrow's room, and clear of the right arrow's room and of the total.
        EXPECT_DOUBLE_EQ(rect.x(), 36);
        // Holds for the empty name too: it ends at 36, so the total can start no earlier than 56.
        // The small addition absorbs rounding in the floating-point sums.
        EXPECT_LE(rect.right(), total.left() - 8 - 12 + 0.001);
        const QImage image = path.bar.grab().toImage();
        const qreal from = path.bar.leftArrowRect().right() + 1;
        // The strip starts right of the left arrow's square and stops before the total, so only
        // the name can leave ink in it.
        EXPECT_EQ(anyInkOnWhite(image, QRectF(from, 0, total.left() - 1 - from, kBarHeight)), c.nameShown);
        if (c.nameShown) {
            // The expected loss is about 11 pixels; the bound of 16 leaves room for the widths
            // rounded up above.
            EXPECT_GT(rect.width(), nameWidth - 16);
            EXPECT_LT(rect.width(), nameWidth);
        } else {
            EXPECT_EQ(rect.width(), 0);
        }
    }
}
