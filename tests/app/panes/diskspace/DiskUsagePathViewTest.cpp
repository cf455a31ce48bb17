#include "tests/app/panes/diskspace/DiskUsageViewFixtures.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/panes/diskspace/VTRLDiskUsagePathView.h"

#include <QAction>
#include <QMenu>

#include <cmath>

#include <gtest/gtest.h>

using namespace DiskUsageViewFixtures;

namespace {

constexpr int kBarHeight = 22;

// A folder holding one file of the size, so that it counts as a sub-folder to offer.
VTRLDiskUsageNode* filledFolder(DiskUsageTree& tree, VTRLDiskUsageNode* parent, const QString& name,
                                quint64 size = 10)
{
    VTRLDiskUsageNode* folder = tree.folder(parent, name);
    tree.file(folder, QStringLiteral("f.txt"), size);
    return folder;
}

// A point on the item's name above the arrows' squares, which the first name shares.
QPointF onItem(const VTRLDiskUsagePathViewItem* item)
{
    return QPointF(item->rect.center().x(), item->rect.top() + 1.5);
}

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

    RecordingDelegate delegate;
    VTRLDiskUsagePathView bar;
};

} // namespace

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
    EXPECT_DOUBLE_EQ(path.bar.items()[1]->rect.x(), path.bar.items()[0]->rect.right() + 8 + separator);
    // Names are centred across the bar.
    EXPECT_NEAR(path.bar.items()[2]->rect.center().y(), kBarHeight / 2.0, 1e-9);
}

TEST_F(DiskUsagePathView, aDeepPathInANarrowBarHidesTheNamesNearestTheRootBehindTheLeftArrow)
{
    DiskUsageTree tree;
    VTRLDiskUsageNode* node = tree.makeRoot();
    for (int i = 0; i < 8; ++i)
        node = filledFolder(tree, node, QStringLiteral("folder%1").arg(i));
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
    EXPECT_EQ(hidden.size() + visible.size(), path.bar.items().size());
    for (size_t i = 0; i < hidden.size(); ++i)
        EXPECT_EQ(hidden[i], path.bar.items()[i].get());
    // The names start after the arrow's room and end inside the bar.
    EXPECT_DOUBLE_EQ(visible.front()->rect.x(), 36);
    EXPECT_LE(visible.back()->rect.right(), 220 - 4);
    EXPECT_TRUE(anyInkOnWhite(path.bar.grab().toImage(), path.bar.leftArrowRect()));

    click(&path.bar, path.bar.leftArrowRect().center());
    QMenu* menu = path.openedMenu();
    ASSERT_NE(menu, nullptr);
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
    PathBar path(160);
    path.show(root);

    ASSERT_EQ(path.bar.visibleItems().size(), 1u);
    const QRectF rect = path.bar.items().front()->rect;
    // From x 24 to the right margin; a root without sub-folders has no right arrow.
    EXPECT_DOUBLE_EQ(rect.x(), 24);
    EXPECT_DOUBLE_EQ(rect.right(), 160 - 4);
    const QString shown = KitStyle::displayedText(name, VTRLDiskUsagePathView::labelFont(), rect.width(),
                                                  KitStyle::LineBreakMode::TruncateMiddle);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a-folder")) && shown.endsWith(QStringLiteral("shown-in")) &&
                shown.contains(QChar(0x2026)))
        << shown.toStdString();
    const QImage image = path.bar.grab().toImage();
    EXPECT_TRUE(anyInkOnWhite(image, rect));
    EXPECT_FALSE(anyInkOnWhite(image, QRectF(rect.right() + 1, 0, 160 - rect.right() - 1, kBarHeight)));
}

TEST_F(DiskUsagePathView, aSeveralFolderTreeStartsWithTheMultipleFoldersLabel)
{
    DiskUsageTree tree;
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
    ASSERT_TRUE(path.bar.highlightedItem().has_value());
    sendMouse(&path.bar, QEvent::MouseButtonRelease, onButton);
    sendMouse(&path.bar, QEvent::MouseButtonPress, onButton);
    sendMouse(&path.bar, QEvent::MouseButtonRelease, onA);
    EXPECT_TRUE(path.delegate.selectedNodes.empty());
    EXPECT_EQ(path.delegate.selectDirectoriesCount, 0);
    EXPECT_FALSE(path.bar.highlightedItem().has_value());

    click(&path.bar, onButton);
    EXPECT_EQ(path.delegate.selectDirectoriesCount, 1);
    click(&path.bar, onA);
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
    filledFolder(tree, shown, QStringLiteral("zero-size"), 0);
    tree.file(shown, QStringLiteral("file.txt"), 5);
    VTRLDiskUsageNode* onlyEmpty = tree.folder(root, QStringLiteral("only-empty"));
    tree.folder(onlyEmpty, QStringLiteral("empty"));
    tree.file(onlyEmpty, QStringLiteral("file.txt"), 5);
    finish(tree);
    PathBar path(600);

    path.show(onlyEmpty);
    EXPECT_FALSE(path.bar.shoulDrawRightArrow());
    EXPECT_FALSE(anyInkOnWhite(path.bar.grab().toImage(), path.bar.rightArrowRect()));

    path.show(shown);
    ASSERT_TRUE(path.bar.shoulDrawRightArrow());
    EXPECT_TRUE(anyInkOnWhite(path.bar.grab().toImage(), path.bar.rightArrowRect()));
    click(&path.bar, path.bar.rightArrowRect().center());
    QMenu* menu = path.openedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(PathBar::titles(menu), (std::vector<QString>{"alpha", "Beta", "gamma"}));
    menu->close();

    // The shown node's own name: the folders beside it, itself among them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click(&path.bar, onItem(path.bar.items().back().get()));
    menu = path.openedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(PathBar::titles(menu), (std::vector<QString>{"only-empty", "shown"}));
    menu->actions()[0]->trigger();
    EXPECT_EQ(path.delegate.selectedNodes, (std::vector<VTRLDiskUsageNode*>{onlyEmpty}));
}

TEST_F(DiskUsagePathView, aNameTheSeparatorsLeaveNoRoomForDrawsNothing)
{
    DiskUsageTree tree;
    VTRLDiskUsageNode* parent = tree.makeRoot();
    VTRLDiskUsageNode* node = tree.folder(parent, QStringLiteral("a-name-that-just-fits"));
    tree.file(node, QStringLiteral("f.txt"), 1);
    finish(tree);
    // Just wide enough for the shown name alone: the separator counted after it and the
    // left arrow's room leave a negative width for it.
    const qreal nameWidth =
        KitStyle::boundingSize(QStringLiteral("a-name-that-just-fits"), VTRLDiskUsagePathView::labelFont(),
                               {1e4, 1e4}, KitStyle::LineBreakMode::TruncateMiddle)
            .width();
    PathBar path(int(std::ceil(nameWidth)) + 24 + 4 + 1);
    path.show(node);

    ASSERT_EQ(path.bar.visibleItems().size(), 1u);
    EXPECT_TRUE(path.bar.shoulDrawLeftArrow());
    EXPECT_LT(path.bar.visibleItems().front()->rect.width(), 0);
    const QImage image = path.bar.grab().toImage();
    EXPECT_FALSE(
        anyInkOnWhite(image, QRectF(path.bar.leftArrowRect().right() + 1, 0, path.bar.width(), kBarHeight)));
}
