// The light text button: its size, title and image placement and its two colours.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/kit/cells/VTRLLightButtonCell.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

using namespace KitCellFixtures;

// Lays out and paints light text buttons on offscreen images, then compares rectangles, reported
// colours and pixels with values worked out beside them. Expected positions are recomputed from
// the title size the cell measures, so they do not depend on exact font metrics. The colour test
// first asks the cell for its colours and then paints it in the same state, which ties what the
// cell reports to what it draws. The tests that run through a table build a new cell for each
// case, so no font, style or enabled state carries over.
TEST(LightButtonCell, SizeAndTitlePlacement)
{
    struct Case
    {
        const char* name;
        int face;
        QRectF frame;
    };
    const Case cases[] = {
        {"small face moves up 2", 13, QRectF(0, 0, 160, 40)},
        {"16 still moves up", 16, QRectF(10.5, 5, 160, 41)},
        {"larger face stays centred", 17, QRectF(0, 0, 200, 40)},
        {"title wider than the button", 13, QRectF(0, 0, 30, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTRLLightButtonCell cell(QStringLiteral("Show Application"));
        cell.setFont(KitStyle::font(QStringLiteral("Helvetica Light"), c.face));
        const QSizeF title = cell.titleSize();
        EXPECT_EQ(cell.cellSize(), QSizeF(std::ceil(title.width() + 36), std::ceil(title.height() + 12)));

        // The title is capped at the button's width. In the 30-wide case tw is 30, so x is ceil(15
        // - 15) = 0 and the text starts at the left edge, not outside it.
        const qreal tw = std::min<qreal>(std::ceil(title.width()), c.frame.width());
        const qreal th = std::ceil(title.height());
        // Rounding up comes before the lift. With the frame at y 5, 41 high, a title 19 high gives
        // ceil(25.5 - 9.5) = 16, and the lift makes it 14.
        const qreal y = std::ceil(c.frame.y() + c.frame.height() / 2 - th / 2) - (c.face <= 16 ? 2 : 0);
        const QRectF expected(std::ceil(c.frame.x() + c.frame.width() / 2 - tw / 2), y, tw, th);
        EXPECT_EQ(cell.titleRectForBounds(c.frame), expected);
        EXPECT_TRUE(cell.imageRectForBounds(c.frame).isEmpty());
    }
}

TEST(LightButtonCell, ImageFollowsTheTitleWhichMovesLeft)
{
    VTRLLightButtonCell cell(QStringLiteral("Open"));
    QImage picture(12, 12, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    const QRectF frame(0, 0, 160, 40);
    // Measured before the image is set, because it is the reference for how far the title moves.
    const QRectF plain = cell.titleRectForBounds(frame);
    cell.setImage(picture);
    cell.setImagePosition(VTRLButtonCell::ImagePosition::ImageRight);
    const QRectF title = cell.titleRectForBounds(frame);
    const QRectF image = cell.imageRectForBounds(frame);
    // The title gives way by the full 16, not by half, so the image ends exactly where the title
    // alone used to end.
    EXPECT_DOUBLE_EQ(title.x(), plain.x() - (12 + 4));
    EXPECT_EQ(image.size(), QSizeF(12, 12));
    EXPECT_DOUBLE_EQ(image.x(), title.right() + 4);
    EXPECT_DOUBLE_EQ(image.y(), (40 - 12) / 2.0 + 2);
}

TEST(LightButtonCell, ColoursOfBothStylesEnabledAndDisabled)
{
    struct Case
    {
        const char* name;
        bool alternate;
        bool enabled;
        QColor title;
    };
    const QColor blue(13, 139, 248);
    const QColor red(189, 0, 0);
    const auto withAlpha = [](QColor color, float alpha) {
        color.setAlphaF(alpha);
        return color;
    };
    const Case cases[] = {
        {"blue", false, true, blue},
        {"red", true, true, red},
        {"blue disabled", false, false, withAlpha(blue, 0.4f)},
        {"red disabled", true, false, withAlpha(red, 0.4f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTRLLightButtonCell cell(QStringLiteral("Remove"));
        cell.setAlternateStyle(c.alternate);
        cell.setEnabled(c.enabled);
        EXPECT_EQ(cell.color(), c.title);
        EXPECT_EQ(cell.attributedTitle().color, c.title);
        // The alpha is replaced, not multiplied: a disabled button's background stays at 0.1 and
        // does not drop to 0.04.
        const QColor background = withAlpha(c.title, 0.1f);
        EXPECT_EQ(cell.backgroundColor(), background);

        const QRectF frame(0, 0, 120, 40);
        QImage image = transparentImage(120, 40);
        QPainter painter(&image);
        cell.drawWithFrame(painter, frame, {});
        painter.end();
        // Inside the rounded rectangle, away from the title: the background.
        EXPECT_TRUE(nearColor(image.pixelColor(3, 20), background, 4))
            << image.pixelColor(3, 20).name(QColor::HexArgb).toStdString();
        // The corner lies outside the radius-12 corners: nothing.
        EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
        // The strongest title pixel: the title colour over the background.
        const QRect title = cell.titleRectForBounds(frame).toAlignedRect();
        QColor core(Qt::transparent);
        for (int y = title.top(); y <= title.bottom(); ++y)
            for (int x = title.left(); x <= title.right(); ++x)
                if (image.pixelColor(x, y).alpha() > core.alpha())
                    core = image.pixelColor(x, y);
        // Source-over blending of title on background: a disabled button gives 0.4 + 0.1 × 0.6 =
        // 0.46, an enabled one 1. Both layers share one hue, so only the alpha differs from the
        // title colour.
        const qreal a = c.title.alphaF() + background.alphaF() * (1 - c.title.alphaF());
        EXPECT_NEAR(core.alphaF(), a, 0.02);
        EXPECT_TRUE(nearColor(QColor(core.red(), core.green(), core.blue()),
                              QColor(c.title.red(), c.title.green(), c.title.blue()), 4))
            << core.name(QColor::HexArgb).toStdString();
    }
}
