// The button widget over its cell, and the spinner cell's timer and bars.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/cells/VTRLCheckBoxCell.h"
#include "app/kit/cells/VTRLProgressIndicatingButtonCell.h"
#include "app/kit/views/VTRLButton.h"

#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace KitCellFixtures;

TEST(Button, ClickedOnlyForAReleaseInside)
{
    struct Case
    {
        const char* name;
        QPoint release;
        int clicks;
    };
    // The button is 40 by 20 and the press lands at its middle. x = 200 lies well past the right
    // edge, so that release must cancel the click.
    const Case cases[] = {
        {"release inside", QPoint(20, 10), 1},
        {"release outside", QPoint(200, 10), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The button takes ownership of the cell, so the test reaches it only through the button
        // from here on.
        VTRLButton button(std::make_unique<VTRLSVGButtonCell>(QStringLiteral("Go")));
        button.resize(40, 20);
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_TRUE(button.isDown());
        // Moves the pointer before releasing, as a real drag does, so that the button can notice
        // it leaving.
        QTest::mouseMove(&button, c.release);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(clicked.count(), c.clicks);
        EXPECT_EQ(button.state(), VTRLButtonCell::kOffState) << "a push button keeps its state";
        EXPECT_FALSE(button.isDown());
    }
}

TEST(Button, HighlightsItsCellWhilePressed)
{
    VTRLButton button(std::make_unique<VTRLSVGButtonCell>(QStringLiteral("Go")));
    button.resize(40, 20);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 10));
    // The button is never shown, so nothing paints it unless grab() does. The highlight is read
    // after a paint, once the cell has been drawn for the current state.
    button.grab();
    EXPECT_TRUE(button.cell()->isHighlighted());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 10));
    button.grab();
    EXPECT_FALSE(button.cell()->isHighlighted());
}

TEST(Button, SwitchCellsMoveToTheirNextStateBeforeClicked)
{
    // The kit's check box, mixed: a click turns it on, the next one off.
    auto cell = std::make_unique<VTRLCheckBoxCell>();
    // Set before the cell is moved into the button, because the local pointer is empty afterwards.
    cell->setState(VTRLButtonCell::kMixedState);
    VTRLButton button(std::move(cell));
    button.resize(24, 24);
    QList<int> statesSeen;
    // Records the state inside the handler. Reading it after the click could not tell whether the
    // state changed before or after the signal.
    QObject::connect(&button, &QAbstractButton::clicked, [&] { statesSeen.append(button.state()); });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, button.height() / 2));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, button.height() / 2));
    EXPECT_EQ(statesSeen, (QList<int>{VTRLButtonCell::kOnState, VTRLButtonCell::kOffState}));

    // A disabled button neither clicks nor changes; its cell draws disabled.
    button.setEnabled(false);
    // No paint comes in between, so disabling the button must reach the cell at once.
    EXPECT_FALSE(button.cell()->isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, button.height() / 2));
    EXPECT_EQ(statesSeen.size(), 2);
    EXPECT_EQ(button.state(), VTRLButtonCell::kOffState);
}

TEST(Button, SizesItselfFromItsCellAndKeepsATooltip)
{
    VTRLButton button(std::make_unique<VTRLSVGButtonCell>(QStringLiteral("A longer title")));
    const QSizeF cell = button.cell()->cellSize();
    // Rounded up, because a cell 40.2 wide would lose part of its content in a widget of 40.
    EXPECT_EQ(button.sizeHint(), QSize(std::ceil(cell.width()), std::ceil(cell.height())));
    button.setToolTip(QStringLiteral("Removes the selection"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Removes the selection"));
    // Replacing the cell hands it the button as its control view.
    button.setCell(std::make_unique<VTRLButtonCell>(QStringLiteral("x")));
    EXPECT_EQ(button.cell()->controlView(), &button);
    // A null cell is not kept: cell() still returns one afterwards, so callers can use it without
    // a check.
    button.setCell(nullptr);
    ASSERT_NE(button.cell(), nullptr);
}

TEST(ProgressIndicatingButtonCell, TimerRunsExactlyWhileIndicating)
{
    VTRLButton button(std::make_unique<VTRLProgressIndicatingButtonCell>(QStringLiteral("Clean")));
    // A borrowed pointer, valid as long as the button keeps this cell. The cast is unchecked and
    // relies on the type passed to the constructor just above.
    auto* cell = static_cast<VTRLProgressIndicatingButtonCell*>(button.cell());
    EXPECT_FALSE(cell->isAnimating());
    cell->setIndicatesProgress(true);
    ASSERT_TRUE(cell->isAnimating());
    // 100 is an arbitrary mark, neither the resting angle 0 nor a multiple of 12, so a reset by
    // the second call would show.
    cell->setRotation(100);
    cell->setIndicatesProgress(true); // unchanged: no new timer, no reset
    EXPECT_EQ(cell->rotation(), 100);
    EXPECT_TRUE(cell->isAnimating());

    // The timer turns the spinner; wait for a frame rather than a time.
    EXPECT_TRUE(waitUntil([&] { return cell->rotation() != 100; }));
    // One tick takes 12 off the angle, so the first value after 100 is 88.
    EXPECT_EQ(cell->rotation(), 88);

    cell->setIndicatesProgress(false);
    EXPECT_FALSE(cell->isAnimating());
    // Stopping also puts the angle back to 0, so the next run does not begin in mid-turn.
    EXPECT_EQ(cell->rotation(), 0);
}

TEST(ProgressIndicatingButtonCell, AngleRunsDownAndWrapsBackAfter31Ticks)
{
    VTRLProgressIndicatingButtonCell cell;
    QList<double> seen;
    // Calls animate() directly, so no timer or event loop is involved. The first tick goes from 0
    // to 360, and each later one takes off 12: seen[i] is 360 - 12 * i, which makes seen[29] 12
    // and seen[30] 0.
    for (int tick = 0; tick < 31; ++tick) {
        cell.animate();
        seen.append(cell.rotation());
    }
    EXPECT_EQ(seen.front(), 360);
    EXPECT_EQ(seen[1], 348);
    EXPECT_EQ(seen[29], 12);
    EXPECT_EQ(QSet<double>(seen.begin(), seen.end()).size(), 31) << "360 and 0 are both shown";
    EXPECT_EQ(seen.back(), 0) << "after 31 ticks the angle is back where it started";
}

TEST(ProgressIndicatingButtonCell, BarsAreAFunctionOfCentreAndAngle)
{
    const QPointF centre(20, 30);
    const QList<VTRLSpinnerBar> bars = VTRLProgressIndicatingButtonCell::spinnerBars(centre, 0);
    ASSERT_EQ(bars.size(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // The bars fade evenly, from 1.0 for the first to 0.55 for the tenth.
        EXPECT_NEAR(bars[i].alpha, 1.0 - 0.05 * i, 1e-9);
        const QRectF box = bars[i].polygon.boundingRect();
        // Every bar keeps its distance from the centre: 4 to 8.
        const QPointF mid = box.center() - centre;
        // A bar reaching from 4 to 8 has its middle at 6, and a rectangle shares its middle with
        // its bounding box however it is turned.
        EXPECT_NEAR(std::hypot(mid.x(), mid.y()), 6.0, 1e-4);
    }
    // At 0 the first bar points straight down, x from -1 to 1, y from 4 to 8 below the centre.
    const QRectF first = bars[0].polygon.boundingRect();
    EXPECT_NEAR(first.left(), 19, 1e-4);
    EXPECT_NEAR(first.right(), 21, 1e-4);
    EXPECT_NEAR(first.top(), 34, 1e-4);
    EXPECT_NEAR(first.bottom(), 38, 1e-4);
    // Bar i sits 36° further round; turning the spinner by 36° moves bar 0 where bar 1 was.
    const QList<VTRLSpinnerBar> turned = VTRLProgressIndicatingButtonCell::spinnerBars(centre, 36);
    EXPECT_NEAR(turned[1].polygon.boundingRect().center().x(), first.center().x(), 1e-4);
    EXPECT_NEAR(turned[1].polygon.boundingRect().center().y(), first.center().y(), 1e-4);

    // Drawn: the opaque bar straight below the centre of the image rectangle.
    VTRLProgressIndicatingButtonCell cell(QStringLiteral("Clean"));
    cell.setImagePosition(VTRLButtonCell::ImagePosition::ImageAbove);
    // No event loop runs before the drawing, so no tick can turn the spinner in the meantime.
    cell.setIndicatesProgress(true);
    QImage image = transparentImage(40, 60);
    QPainter painter(&image);
    cell.drawWithFrame(painter, QRectF(0, 0, 40, 60), {});
    painter.end();
    // With the image above the title, the spinner is centred in the image part and not in the
    // frame, so the centre is asked for with the same bounds as the drawing.
    const QPointF c = cell.imageRectForBounds(QRectF(0, 0, 40, 60)).center();
    // 6 below the centre is the middle of the bar, away from its blended edges.
    const QColor below = image.pixelColor(QPointF(c.x(), c.y() + 6).toPoint());
    EXPECT_TRUE(nearColor(below, KitStyle::darkGrayColor(), 3)) << below.name(QColor::HexArgb).toStdString();
    EXPECT_EQ(image.pixelColor(c.toPoint()).alpha(), 0) << "the spinner's centre is empty";
}
