// The flat SVG button cell and the button cell geometry it builds on.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/kit/cells/VTRLSVGButtonCell.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

// Checks where button cells place their icon and title, what they paint for each state, and how a
// click moves them from state to state. The first three tests use the SVG cell, whose icon and
// title share one base colour; the rest use the plain button cell. Geometry is asked from the cell
// and then used to choose which pixels of the drawn image to look at, so a drawing that strays
// from its reported rectangles fails. Sizes that depend on the font are derived from the measured
// title.
TEST(SVGButtonCell, ImageAboveTitleGeometry)
{
    // A 40 × 60 bar button: the icon is the 40-square at the top, centred; the title's
    // bottom sits on the button's bottom edge.
    VTRLSVGButtonCell cell(QStringLiteral("Remove"));
    cell.setImagePosition(VTRLButtonCell::ImagePosition::ImageAbove);
    cell.setSvgData(solidIcon());
    const QSizeF title = cell.titleSize();
    ASSERT_GT(title.height(), 0);
    // The 40-square icon needs 60 - title height - 2 to be at least 40. A taller title would
    // shrink the icon and make the exact rectangle below wrong, so the test stops here.
    ASSERT_LE(title.height(), 18) << "the font should leave room for a 40-square icon";

    const QRectF bounds(10, 20, 40, 60);
    const QRectF titleRect = cell.titleRectForBounds(bounds);
    EXPECT_DOUBLE_EQ(titleRect.bottom(), bounds.bottom());
    EXPECT_DOUBLE_EQ(titleRect.height(), title.height());
    // A title wider than the button is held to its 40, which keeps the centre check below valid
    // for long titles too.
    EXPECT_DOUBLE_EQ(titleRect.width(), std::min(40.0, title.width()));
    EXPECT_DOUBLE_EQ(titleRect.center().x(), bounds.center().x());
    EXPECT_EQ(cell.imageRectForBounds(bounds), QRectF(10, 20, 40, 40));

    // A narrow, short button: the square shrinks to what the title leaves, less 2.
    const QRectF shortBounds(0, 0, 40, 30);
    // The height is the limit here, not the width. A title 12 high would leave a side of 16,
    // placed at x (40 - 16) / 2 = 12 and still touching the top.
    const qreal side = 30 - title.height() - 2;
    EXPECT_EQ(cell.imageRectForBounds(shortBounds), QRectF((40 - side) / 2, 0, side, side));

    // An empty title leaves the whole height but 2 to the icon.
    cell.setTitle(QString());
    // With no title the side is 30 - 2 = 28, and x is (40 - 28) / 2 = 6. The gap of 2 is taken off
    // even with nothing below it.
    EXPECT_EQ(cell.imageRectForBounds(QRectF(0, 0, 40, 30)), QRectF(6, 0, 28, 28));

    // Any other position: the icon fills the bounds inset by 2.
    cell.setImagePosition(VTRLButtonCell::ImagePosition::ImageLeft);
    // Here the area is not made square and the title takes nothing from it: 40 × 60 becomes 36 ×
    // 56.
    EXPECT_EQ(cell.imageRectForBounds(bounds), QRectF(12, 22, 36, 56));
    cell.setImagePosition(VTRLButtonCell::ImagePosition::ImageOnly);
    EXPECT_EQ(cell.imageRectForBounds(bounds), QRectF(12, 22, 36, 56));
}

TEST(SVGButtonCell, DrawsWhatItHas)
{
    // Without an icon only the title; with an empty title only the icon.
    const QSize size(40, 60);
    VTRLSVGButtonCell titled(QStringLiteral("Remove"));
    titled.setImagePosition(VTRLButtonCell::ImagePosition::ImageAbove);
    // The cell reports an icon area even before it has an icon, so the test can look for stray ink
    // there.
    const QRectF iconArea = titled.imageRectForBounds(QRectF(QPointF(), size));
    const QRectF titleArea = titled.titleRectForBounds(QRectF(QPointF(), size));
    QImage image = drawnCell(titled, size);
    // The lowest 4 rows are left out, so ink close to the title does not count as an icon.
    EXPECT_FALSE(anyInk(image, iconArea.adjusted(0, 0, 0, -4)));
    EXPECT_TRUE(anyInk(image, titleArea));

    VTRLSVGButtonCell iconOnly;
    iconOnly.setImagePosition(VTRLButtonCell::ImagePosition::ImageAbove);
    iconOnly.setSvgData(solidIcon());
    image = drawnCell(iconOnly, size);
    EXPECT_TRUE(anyInk(image, iconOnly.imageRectForBounds(QRectF(QPointF(), size))));
    // The icon square ends at 40 of the 60 rows, so the bottom row, where a title would sit, must
    // stay clear.
    EXPECT_FALSE(anyInk(image, QRectF(0, 59, 40, 1)));

    // A button shorter than its title has no room for an icon: nothing is drawn for it.
    titled.setSvgData(solidIcon());
    const QSize flat(40, 10);
    // The side is 10 - title height - 2, which is zero or negative once the title is at least 8
    // high. Drawing has to cope with such a rectangle.
    ASSERT_LE(titled.imageRectForBounds(QRectF(QPointF(), flat)).height(), 0);
    EXPECT_NO_FATAL_FAILURE(drawnCell(titled, flat));
}

TEST(SVGButtonCell, BaseColourFollowsTheStateOnIconAndTitle)
{
    struct Case
    {
        const char* name;
        bool enabled;
        bool highlighted;
        QColor expected;
    };
    // Disabled wins over highlighted: the last two cases expect the same colour.
    const Case cases[] = {
        {"enabled", true, false, QColor::fromRgbF(0.25f, 0.25f, 0.25f)},
        {"highlighted", true, true, QColor::fromRgbF(0.5f, 0.5f, 0.5f)},
        {"disabled", false, false, QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.3f)},
        {"disabled and highlighted", false, true, QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.3f)},
    };
    // One document shared by every cell: each draw recolours it for its own state.
    const std::shared_ptr<SVGData> icon = solidIcon();
    // The order matters because the document is shared: if a draw kept the tint of the case before
    // it, the highlighted icon would still show the enabled grey.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTRLSVGButtonCell cell(QStringLiteral("Remove"));
        cell.setImagePosition(VTRLButtonCell::ImagePosition::ImageAbove);
        cell.setSvgData(icon);
        cell.setEnabled(c.enabled);
        cell.setHighlighted(c.highlighted);
        EXPECT_EQ(cell.baseColor(), c.expected);
        EXPECT_EQ(cell.attributedTitle().color, c.expected);

        const QImage image = drawnCell(cell, QSize(40, 60));
        const QPointF centre = cell.imageRectForBounds(QRectF(0, 0, 40, 60)).center();
        EXPECT_TRUE(nearColor(image.pixelColor(centre.toPoint()), c.expected))
            << image.pixelColor(centre.toPoint()).name(QColor::HexArgb).toStdString();

        // The darkest title pixel carries the base colour (glyph cores are fully covered).
        const QRect title = cell.titleRectForBounds(QRectF(0, 0, 40, 60)).toAlignedRect();
        // Edge pixels of glyphs are only partly covered and blend towards transparent, so the
        // pixel with the highest alpha is the one to compare. If the title drew nothing, core
        // would stay an invalid colour.
        int maxAlpha = 0;
        QColor core;
        for (int y = title.top(); y <= title.bottom(); ++y)
            for (int x = title.left(); x <= title.right(); ++x)
                if (image.pixelColor(x, y).alpha() > maxAlpha) {
                    maxAlpha = image.pixelColor(x, y).alpha();
                    core = image.pixelColor(x, y);
                }
        EXPECT_TRUE(nearColor(core, c.expected, 3)) << core.name(QColor::HexArgb).toStdString();
    }
}

TEST(ButtonCell, StatesAndTheirCycle)
{
    struct Case
    {
        const char* name;
        bool allowsMixed;
        int from;
        int to;
    };
    // Without mixed the cycle is off, on, off; with it, off, mixed, on, off. A cell already in the
    // mixed state goes to on either way.
    const Case cases[] = {
        {"off to on", false, VTRLButtonCell::kOffState, VTRLButtonCell::kOnState},
        {"on to off", false, VTRLButtonCell::kOnState, VTRLButtonCell::kOffState},
        {"mixed to on", false, VTRLButtonCell::kMixedState, VTRLButtonCell::kOnState},
        {"off to mixed when allowed", true, VTRLButtonCell::kOffState, VTRLButtonCell::kMixedState},
        {"mixed to on when allowed", true, VTRLButtonCell::kMixedState, VTRLButtonCell::kOnState},
        {"on to off when allowed", true, VTRLButtonCell::kOnState, VTRLButtonCell::kOffState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTRLButtonCell cell;
        cell.setAllowsMixedState(c.allowsMixed);
        cell.setState(c.from);
        EXPECT_EQ(cell.nextState(), c.to);
    }
    VTRLButtonCell cell;
    // An out-of-range value is normalised when it is set or read, so callers see one of the three
    // known states.
    cell.setState(7);
    EXPECT_EQ(cell.state(), VTRLButtonCell::kOnState) << "any state but off and mixed is on";
}

TEST(ButtonCell, SwitchDrawsTheStyleCheckBoxWithItsTitleBeside)
{
    VTRLButtonCell cell(QStringLiteral("Keep a copy"));
    cell.setButtonType(VTRLButtonCell::ButtonType::Switch);
    const QRectF bounds(0, 0, 200, 24);
    const QRectF box = cell.imageRectForBounds(bounds);
    const QRectF title = cell.titleRectForBounds(bounds);
    EXPECT_GT(box.width(), 0);
    EXPECT_DOUBLE_EQ(box.left(), 0);
    EXPECT_DOUBLE_EQ(box.center().y(), bounds.center().y());
    EXPECT_GT(title.left(), box.right());
    // The cell's own width must reach the title's right edge, or a button sized to it would cut
    // the text.
    EXPECT_GE(cell.cellSize().width(), title.right());

    const QImage image = drawnCell(cell, bounds.size().toSize());
    EXPECT_TRUE(anyInk(image, box));
    EXPECT_TRUE(anyInk(image, title));
}

TEST(ButtonCell, ImagePositionsPlaceImageAndTitleApart)
{
    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    const QRectF bounds(0, 0, 200, 40);
    struct Case
    {
        const char* name;
        VTRLButtonCell::ImagePosition position;
    };
    const Case cases[] = {
        {"left", VTRLButtonCell::ImagePosition::ImageLeft},
        {"right", VTRLButtonCell::ImagePosition::ImageRight},
        {"above", VTRLButtonCell::ImagePosition::ImageAbove},
        {"below", VTRLButtonCell::ImagePosition::ImageBelow},
    };
    VTRLButtonCell cell(QStringLiteral("Open"));
    cell.setImage(picture);
    // A small face lets the 16-high picture and the title stack within the 40-high bounds; a large
    // one could make them overlap above and below.
    cell.setFont(KitStyle::font(QString(), 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same cell is reused, so each new position must take effect on the next geometry call
        // without the image or title being set again.
        cell.setImagePosition(c.position);
        const QRectF image = cell.imageRectForBounds(bounds);
        const QRectF title = cell.titleRectForBounds(bounds);
        EXPECT_EQ(image.size(), QSizeF(16, 16));
        EXPECT_TRUE(bounds.contains(image));
        EXPECT_FALSE(image.intersects(title));
        const QSizeF size = cell.cellSize();
        // This is only a lower bound: the cell must be at least as large as the bigger of its two
        // parts in each direction.
        EXPECT_GE(size.width(), std::max(image.width(), title.width()));
        EXPECT_GE(size.height(), std::max(image.height(), title.height()));
    }
}
