/*
 * Checks the tooltip from pure geometry up to the live window. The first three tests call static
 * functions with plain numbers, so they need no widget or application texts: one places the frame
 * by the pointer, one derives the content size from the text sizes, one positions icon and texts
 * within that content. The last builds a node tree, shows a real window for it and reads the
 * results back through its content view, where those same rules meet.
 */
#include "tests/app/panes/diskspace/DiskUsageViewFixtures.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/panes/diskspace/VTRLDiskUsageToolTipView.h"
#include "app/panes/diskspace/VTRLDiskUsageToolTipWindow.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <gtest/gtest.h>

using namespace DiskUsageViewFixtures;

TEST(DiskUsageToolTipPlacement, theWindowStaysOnThePointersScreenBesideOrBelowThePointer)
{
    const QRect screen(0, 0, 1440, 900);
    struct Case
    {
        QPointF pointer;
        QSizeF size;
        QRect screen;
        QRect expected;
        const char* what;
    };
    // Each edge is tested against the screen's far side, not its width or height. On the
    // right-hand screen 3240 + 200 = 3440 passes 3360, so x becomes 3240 - 200 = 3040; on the
    // lower one 880 + 50 = 930 passes 300 + 600 = 900, so y becomes 830.
    const Case cases[] = {
        {{100, 450}, {200, 50}, screen, {100, 450, 200, 50}, "room at the right: hangs below the pointer"},
        {{1400, 450}, {200, 50}, screen, {1200, 450, 200, 50}, "no room at the right: left of the pointer"},
        {{100, 450}, {1500, 50}, screen, {2, 450, 102, 50}, "no room on either side: from x 2, e + 2 wide"},
        {{100, 880}, {200, 50}, screen, {100, 830, 200, 50}, "near the bottom: above the pointer"},
        {{100.5, 450.5}, {200, 50}, screen, {100, 450, 201, 51}, "whole pixels, growing outwards"},
        {{1440 + 1800, 500},
         {200, 50},
         QRect(1440, 0, 1920, 1080),
         {1440 + 1600, 500, 200, 50},
         "a screen right of another: its own coordinates"},
        {{1800, 300 + 580},
         {200, 50},
         QRect(0, 300, 1920, 600),
         {1600, 830, 200, 50},
         "a screen starting lower: its own bottom edge"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTRLDiskUsageToolTipWindow::frameForPointer(c.pointer, c.size, c.screen), c.expected)
            << c.what;
}

TEST(DiskUsageToolTipView, sizeThatFitsTakesTheWidestTextAndTheHeightsInSinglePrecision)
{
    struct Case
    {
        QSizeF title, path, size;
        QSizeF expected;
        const char* what;
    };
    // Width is the widest text plus 44; height is the larger of the summed text heights and 32,
    // plus 8: 42 + 8 = 50, but 28 gives 32 + 8 = 40. The first width is added as floats because a
    // sum in doubles would differ by the rounding.
    const Case cases[] = {
        {{100, 14}, {150.3, 14}, {60, 14}, {double(150.3f + 44.0f), 50}, "widest path; three lines of 14"},
        {{80, 14}, {0, 0}, {120, 14}, {164, 40}, "widest size; at least the icon's 32 high"},
        {{10, 8}, {10, 8}, {10, 8}, {54, 40}, "small texts: the icon's height"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTRLDiskUsageToolTipView::sizeThatFits(c.title, c.path, c.size), c.expected) << c.what;
}

TEST(DiskUsageToolTipView, textsStackDownFromTheTopBesideTheIconAtTheLeft)
{
    const auto l =
        VTRLDiskUsageToolTipView::layout(QSizeF(200, 60), QSizeF(300, 14), QSizeF(90, 13), QSizeF(40, 12));
    // y grows upward.
    EXPECT_EQ(l.icon, QRectF(4, 14, 32, 32));
    // The top row ends 4 below the upper edge: 60 - 4 - 14 = 42.
    EXPECT_EQ(l.title, QRectF(40, 42, 156, 14)) << "held to the width less 44";
    // Spans 28 to 41, one unit clear of the title's lower edge at 42.
    EXPECT_EQ(l.path, QRectF(40, 28, 90, 13));
    EXPECT_EQ(l.size, QRectF(40, 15, 40, 12));
}

class DiskUsageToolTipWindow : public AppBundleTest
{};

TEST_F(DiskUsageToolTipWindow, oneNodeShowsItsNameWhereItLiesAndItsSizeSeveralASummary)
{
    // Owns the nodes; declared before the window, it outlives the raw pointers handed over below.
    DiskUsageTree tree;
    VTRLDiskUsageNode* root = tree.makeRoot(QStringLiteral("/r"));
    VTRLDiskUsageNode* folder = tree.folder(root, QStringLiteral("docs"));
    VTRLDiskUsageNode* file = tree.file(folder, QStringLiteral("notes.txt"), 1500);
    VTRLDiskUsageNode* other = tree.file(root, QStringLiteral("song.mp3"), 2500);
    finish(tree);

    VTRLDiskUsageToolTipWindow window(QSizeF(164, 164));
    EXPECT_EQ(window.size(), QSize(164, 164));
    window.setScreenGeometry(QRect(0, 0, 1440, 900));
    window.showForDiskUsageNodes({file}, QPointF(100, 450));
    const VTRLDiskUsageToolTipView* content = window.contentView();
    EXPECT_EQ(content->titleString(), QStringLiteral("notes.txt"));
    EXPECT_TRUE(content->pathString().endsWith(QStringLiteral("/r/docs")))
        << content->pathString().toStdString();
    EXPECT_EQ(content->sizeString(), VTRLLanguageAuxiliaries::localizedSizeString(1500));
    EXPECT_FALSE(content->iconImage().isNull());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRectF(QPointF(100, 450), content->sizeThatFits()).toAlignedRect());
    EXPECT_EQ(content->geometry(), window.rect());

    window.setDiskUsageNodes({file, other});
    EXPECT_EQ(content->titleString(),
              KitStrings::localizedFormat(QStringLiteral("_DISK_USAGE_PANE_SUMMARIZED_FILES"),
                                          {QStringLiteral("2")}));
    // The expected text above comes from the same lookup, so this separately proves that the count
    // reaches the title.
    EXPECT_TRUE(content->titleString().contains(u'2'));
    EXPECT_TRUE(content->pathString().isEmpty());
    // The sum of both files, 1500 + 2500.
    EXPECT_EQ(content->sizeString(), VTRLLanguageAuxiliaries::localizedSizeString(4000));
    EXPECT_EQ(content->iconImage().size(), QSize(32, 32));
}
