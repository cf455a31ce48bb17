// The kit's check box cell and the style's check box with its title raised.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/kit/cells/VTRLCheckBoxCell.h"
#include "app/kit/cells/VTRLPatchedDefaultCheckBoxCell.h"

#include <gtest/gtest.h>

using namespace KitCellFixtures;

namespace {

// A 24-square check box drawn 6 below the top of a 24 × 30 image, so the tick's tip, 6
// above the box, stays inside the picture.
constexpr qreal kTop = 6;

QImage drawnBox(VTRLCheckBoxCell& cell, const VTRLCellContext& context = {})
{
    QImage image = transparentImage(24, 30);
    QPainter painter(&image);
    cell.drawWithFrame(painter, QRectF(0, kTop, 24, 24), context);
    painter.end();
    return image;
}

// A point on the tick's first stroke, halfway down, and on the mixed bar, in the middle.
QPoint onTick(const QRectF& box)
{
    const QPolygonF tick = VTRLCheckBoxCell::tickPoints(box);
    return ((tick[0] + tick[1]) / 2).toPoint();
}

} // namespace

TEST(CheckBoxCell, BoxTitleTickAndBarGeometry)
{
    VTRLCheckBoxCell cell;
    // The box: the flat cell's image rectangle (the bounds inset by 2) inset by 2.5 more,
    // so its 1-pixel outline falls on whole pixels.
    const QRectF box = cell.imageRectForBounds(QRectF(0, 0, 24, 24));
    EXPECT_EQ(box, QRectF(4.5, 4.5, 15, 15));
    EXPECT_EQ(VTRLCheckBoxCell::tickPoints(box),
              QPolygonF({QPointF(6.5, 6.5), QPointF(12, 16.5), QPointF(18.5, -1.5)}));
    EXPECT_EQ(VTRLCheckBoxCell::mixedLine(box), QLineF(6.5, 12, 17.5, 12));

    // The title: the flat cell's rectangle 4 further right; one the bounds cut is also 4
    // narrower, so it keeps to the bounds.
    VTRLCheckBoxCell titled(QStringLiteral("Include hidden files"));
    VTRLProgressIndicatingButtonCell plain(QStringLiteral("Include hidden files"));
    plain.setButtonType(VTRLButtonCell::ButtonType::Switch);
    const QRectF roomy(10, 0, 200, 24);
    EXPECT_EQ(titled.titleRectForBounds(roomy), plain.titleRectForBounds(roomy).translated(4, 0));
    const QRectF tight(10, 0, 60, 24);
    const QRectF cut = plain.titleRectForBounds(tight);
    ASSERT_LT(cut.width(), titled.titleSize().width());
    EXPECT_EQ(titled.titleRectForBounds(tight), cut.adjusted(4, 0, 0, 0));
}

TEST(CheckBoxCell, MixedTurnsOnThenOffThenOn)
{
    struct Case
    {
        int from;
        int to;
    };
    const Case cases[] = {
        {VTRLButtonCell::kMixedState, VTRLButtonCell::kOnState},
        {VTRLButtonCell::kOnState, VTRLButtonCell::kOffState},
        {VTRLButtonCell::kOffState, VTRLButtonCell::kOnState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        VTRLCheckBoxCell cell;
        cell.setAllowsMixedState(true); // a click never leads to mixed, even when allowed
        cell.setState(c.from);
        EXPECT_EQ(cell.nextState(), c.to);
    }
}

TEST(CheckBoxCell, ColoursOfBoxAndTickInEveryState)
{
    const QRectF box = VTRLCheckBoxCell().imageRectForBounds(QRectF(0, kTop, 24, 24));
    const QPoint boxEdge(4, 15);                       // on the left side of the outline
    const QPoint barMiddle(12, int(box.center().y())); // on the mixed bar
    const QPoint aboveBox(17, int(box.top()) - 4);     // the tick's tip above the box
    const QColor grey = KitStyle::textGreyColor();
    const QColor blue = KitStyle::accentColor();

    struct Case
    {
        const char* name;
        int state;
        bool enabled;
        bool selectedRow;
        QColor tick;
    };
    const Case cases[] = {
        {"on", VTRLButtonCell::kOnState, true, false, blue},
        {"on in a selected row", VTRLButtonCell::kOnState, true, true, Qt::white},
        {"mixed", VTRLButtonCell::kMixedState, true, false, blue},
        {"mixed in a selected row", VTRLButtonCell::kMixedState, true, true, Qt::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTRLCheckBoxCell cell;
        cell.setState(c.state);
        VTRLCellContext context;
        context.rowSelected = c.selectedRow;
        const QImage enabled = drawnBox(cell, context);
        cell.setEnabled(false);
        const QImage disabled = drawnBox(cell, context);

        // The outline keeps its grey in a selected row.
        EXPECT_TRUE(nearColor(enabled.pixelColor(boxEdge), grey)) << colorText(enabled.pixelColor(boxEdge));
        const QPoint mark = c.state == VTRLButtonCell::kOnState ? onTick(box) : barMiddle;
        const QColor tick = enabled.pixelColor(mark);
        EXPECT_TRUE(
            nearColor(tick.toRgb(), QColor(c.tick.red(), c.tick.green(), c.tick.blue(), tick.alpha())))
            << colorText(tick);
        EXPECT_GT(tick.alpha(), 200);
        EXPECT_EQ(anyInk(enabled, QRectF(aboveBox, QSize(2, 2))), c.state == VTRLButtonCell::kOnState)
            << "only the tick leaves the box, at its top right";

        // Disabled: the same colours at a quarter of their opacity.
        for (const QPoint& at : {boxEdge, mark}) {
            const QColor before = enabled.pixelColor(at);
            const QColor after = disabled.pixelColor(at);
            EXPECT_NEAR(after.alpha(), before.alpha() * 0.25, 2) << at.x() << "," << at.y();
            EXPECT_TRUE(nearColor(QColor(after.red(), after.green(), after.blue()),
                                  QColor(before.red(), before.green(), before.blue()), 4))
                << colorText(after) << " " << colorText(before);
        }
    }

    // Off: only the box.
    VTRLCheckBoxCell off;
    const QImage image = drawnBox(off);
    EXPECT_TRUE(nearColor(image.pixelColor(boxEdge), grey));
    EXPECT_FALSE(anyInk(image, box.adjusted(1, 1, -1, -1)));
    EXPECT_FALSE(anyInk(image, QRectF(0, 0, 24, box.top() - 1)));
}

TEST(CheckBoxCell, SpinnerInPlaceOfTheBoxWhileIndicatingProgress)
{
    VTRLCheckBoxCell cell;
    cell.setState(VTRLButtonCell::kOnState);
    cell.setIndicatesProgress(true);
    const QImage image = drawnBox(cell);
    EXPECT_EQ(image.pixelColor(4, 10).alpha(), 0) << "no outline (its top left corner)";
    const QPointF centre = cell.imageRectForBounds(QRectF(0, kTop, 24, 24)).center();
    EXPECT_TRUE(nearColor(image.pixelColor(QPointF(centre.x(), centre.y() + 6).toPoint()),
                          KitStyle::darkGrayColor(), 3));
    cell.setIndicatesProgress(false);
}

TEST(PatchedDefaultCheckBoxCell, TitleTwoAboveTheStyleCheckBoxTitle)
{
    VTRLPatchedDefaultCheckBoxCell patched(QStringLiteral("Show hidden files"));
    VTRLButtonCell plain(QStringLiteral("Show hidden files"));
    plain.setButtonType(VTRLButtonCell::ButtonType::Switch);
    EXPECT_EQ(patched.buttonType(), VTRLButtonCell::ButtonType::Switch);
    const QRectF bounds(0, 10, 160, 22);
    EXPECT_EQ(patched.titleRectForBounds(bounds), plain.titleRectForBounds(bounds).translated(0, -2));
    EXPECT_EQ(patched.imageRectForBounds(bounds), plain.imageRectForBounds(bounds));
}
