// Pictures of the map, its tooltip, the progress texts and the path bar for a person to look
// at, with a few checks that each drew.
#include "tests/app/panes/diskspace/DiskUsageViewFixtures.h"

#include "app/panes/diskspace/VTRLDiskUsagePathView.h"
#include "app/panes/diskspace/VTRLDiskUsageToolTipView.h"
#include "app/panes/diskspace/VTRLDiskUsageToolTipWindow.h"
#include "app/panes/diskspace/VTRLDiskUsageView.h"

#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace DiskUsageViewFixtures;
using namespace std::chrono_literals;

namespace {

// The fixture adds nothing to its base; it groups the tests under one name. Each test fills a
// widget by hand, paints it into an image with grab(), saves a PNG in reviewFolder() and then
// checks a few facts about what was drawn.
class DiskUsageReview : public AppBundleTest
{};

// A home folder of a few kinds of files, some in folders of their own.
void fillHome(DiskUsageTree& tree)
{
    VTRLDiskUsageNode* home = tree.makeRoot(QStringLiteral("/home/anna"));
    VTRLDiskUsageNode* pictures = tree.folder(home, QStringLiteral("Pictures"));
    VTRLDiskUsageNode* holiday = tree.folder(pictures, QStringLiteral("Holiday"));
    // The four pictures grow by 700,000 bytes each, from 3,000,000 to 5,100,000, so Holiday adds
    // up to 16,200,000 and its cells differ in size.
    for (int i = 0; i < 4; ++i)
        tree.file(holiday, QStringLiteral("beach-%1.jpg").arg(i), 3000000 + 700000 * i);
    tree.file(pictures, QStringLiteral("portrait.png"), 4500000);
    VTRLDiskUsageNode* music = tree.folder(home, QStringLiteral("Music"));
    tree.file(music, QStringLiteral("concert.mp3"), 9000000);
    tree.file(music, QStringLiteral("album.flac"), 6000000);
    VTRLDiskUsageNode* documents = tree.folder(home, QStringLiteral("Documents"));
    tree.file(documents, QStringLiteral("thesis.txt"), 2500000);
    package(tree, documents, QStringLiteral("Notes.app"), 4000000);
    tree.file(home, QStringLiteral("film.mp4"), 8000000);
    finish(tree);
}

} // namespace

TEST_F(DiskUsageReview, mapWithAHighlightedCellAndItsTooltip)
{
    // The tree is declared before the view and so is destroyed after it: the view is handed plain
    // pointers to the tree's options and root, while the tree keeps owning both.
    DiskUsageTree tree;
    fillHome(tree);
    const QSize mapSize(480, 320);
    const QSize canvasSize(640, 420);
    VTRLDiskUsageView view(&tree.options);
    view.resize(mapSize);
    view.setToolTipDelay(10ms);
    view.setRootNode(tree.root.get());
    // Window geometry is in global coordinates, the canvas starts at 0,0. Subtracting this origin
    // turns one into the other: a tooltip at origin + (210, 70) is painted at (210, 70).
    const QPoint origin = view.mapToGlobal(QPoint(0, 0));
    // The tooltip is told of a screen exactly as large as the canvas, which leaves 160 pixels to
    // the right of the map and 100 below it.
    view.toolTipWindow()->setScreenGeometry(QRect(origin, canvasSize));

    const QPointF pointer(200, 60);
    move(&view, pointer);
    ASSERT_NE(view.highlightedNode(), nullptr);
    // The spy has to be connected before the timer fires. wait() runs the event loop that lets it
    // fire and returns on the signal, so the 5000 ms are an upper limit and not a fixed delay.
    QSignalSpy fired(view.toolTipTimer(), &QTimer::timeout);
    ASSERT_TRUE(fired.wait(5000));
    VTRLDiskUsageToolTipWindow* tooltip = view.toolTipWindow();
    ASSERT_TRUE(tooltip->isVisible());

    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the map covers only part of this one.
    canvas.fill(QColor(236, 236, 236));
    QPainter painter(&canvas);
    painter.drawImage(QPoint(0, 0), view.grab().toImage());
    // DrawChildren without DrawWindowBackground paints the tooltip's child widgets but not the
    // window's own background, so the map stays visible wherever they leave it uncovered.
    tooltip->render(&painter, tooltip->geometry().topLeft() - origin, QRegion(), QWidget::DrawChildren);
    painter.end();
    canvas.save(reviewFolder() + "/diskusage-map-tooltip.png");
    EXPECT_TRUE(anyInkOnWhite(canvas, QRectF(tooltip->geometry().translated(-origin))));
}

TEST_F(DiskUsageReview, progressTextsOfARunningScan)
{
    // No tree and no scanner are involved: the counts and paths are set directly, so the picture
    // is the same on every run.
    VTRLDiskUsageView view;
    view.resize(480, 320);
    view.setFileCount(48213);
    view.setDirectoryCount(3107);
    view.setDirectoryString(QStringLiteral("/home/anna/Pictures/Holiday"));
    view.setFileString(
        QStringLiteral("/home/anna/Pictures/Holiday/a-rather-long-file-name-from-the-camera-0042.jpg"));
    const QImage image = view.grab().toImage();
    image.save(reviewFolder() + "/diskusage-progress.png");
    EXPECT_EQ(view.progressRects().size(), 5u);
    EXPECT_TRUE(anyInkOnWhite(image, image.rect()));
}

TEST_F(DiskUsageReview, pathBarWithBothArrowsAndACutName)
{
    DiskUsageTree tree;
    VTRLDiskUsageNode* node = tree.makeRoot(QStringLiteral("/home/anna"));
    // Each new folder becomes the parent of the next, so the loop ends with node at "hall", seven
    // levels deep counting the root.
    for (const char* name : {"Projects", "2026", "clients", "north-side", "town", "hall"})
        node = tree.folder(node, QString::fromLatin1(name));
    node = tree.folder(
        node, QStringLiteral("the-renovation-of-the-old-town-hall-and-its-garden-in-the-centre-of-the-city"));
    VTRLDiskUsageNode* plans = tree.folder(node, QStringLiteral("plans"));
    tree.file(plans, QStringLiteral("ground-floor.pdf"), 1200000);
    finish(tree);

    VTRLDiskUsagePathView bar;
    bar.resize(300, 22);
    bar.setNode(node);
    // Below it, a bar of short names: the separators, the root's names hidden.
    VTRLDiskUsagePathView shortNames;
    shortNames.resize(300, 22);
    // The parent is "hall", so the long name is not on this bar's path.
    shortNames.setNode(node->parent);
    const QImage image = bar.grab().toImage();
    QImage sheet(300, 44, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    painter.drawImage(QPoint(0, 0), image);
    painter.drawImage(QPoint(0, 22), shortNames.grab().toImage());
    painter.end();
    // Four times as large, so the arrows can be seen.
    sheet.scaled(sheet.size() * 4).save(reviewFolder() + "/diskusage-pathbar.png");
    EXPECT_TRUE(bar.shoulDrawLeftArrow());
    EXPECT_TRUE(bar.shoulDrawRightArrow());
    // An assertion that stops the test, since front() below needs an item to exist.
    ASSERT_EQ(bar.visibleItems().size(), 1u);
    // The label is measured in a box of 10,000 by 10,000, where nothing has to be cut; an item
    // narrower than that full width shows its name shortened.
    EXPECT_LT(bar.visibleItems().front()->rect.width(),
              KitStyle::boundingSize(bar.visibleItems().front()->label, VTRLDiskUsagePathView::labelFont(),
                                     {1e4, 1e4}, KitStyle::LineBreakMode::TruncateMiddle)
                  .width());
}
