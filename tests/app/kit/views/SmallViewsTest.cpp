// The base view that lays out on every change, the split view and the loading indicator.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/kit/views/VTRLView.h"

#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace KitCellFixtures;

namespace {

// Checks three small views: the base view by counting its layouts, the split view by the pixels of
// its divider, and the loading indicator by its geometry, its timer and its pixels. CountingView
// replaces the layout with a counter, so a test can tell one layout from two or none. The
// indicator's bars are first checked as computed polygons and then in rendered images, where the
// expected colours come from greyOverWhite. Its steps are mostly made by calling animate()
// directly, which keeps the results independent of time.
class CountingView : public VTRLView
{
public:
    using VTRLView::VTRLView;
    void layoutSubviews() override { ++layouts; }
    int layouts = 0;
};

QImage rendered(QWidget& widget)
{
    QImage image = transparentImage(widget.width(), widget.height());
    widget.render(&image);
    return image;
}

// The grey of the dark bars at an alpha over white.
int greyOverWhite(qreal alpha)
{
    // An alpha of 1 gives 85; 0.92 gives 255 - 0.92 * 170 = 98.6, rounded to 99.
    return int(std::lround(255 - alpha * (255 - 85)));
}

} // namespace

TEST(View, LaysOutOnEveryChangeOfItsGeometryAndOnGettingAParent)
{
    QWidget window;
    window.resize(400, 300);
    auto* view = new CountingView;
    view->setFrame(QRect(10, 10, 100, 50));
    EXPECT_EQ(view->layouts, 1) << "a view not yet shown lays out at once";
    view->setFrame(QRect(10, 10, 100, 50));
    EXPECT_EQ(view->layouts, 1) << "the same rectangle";

    // The window owns the view from here on and deletes it. The frame stays the same, so the added
    // layout comes from the new parent alone.
    view->setParent(&window);
    EXPECT_EQ(view->layouts, 2) << "getting a parent";
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));
    view->show();
    // How many layouts showing costs is left open; the steps below count from this value.
    const int shown = view->layouts;

    struct Step
    {
        const char* name;
        QRect frame;
        int layouts;
    };
    // A change of both position and size reaches a Qt widget as a move and a resize, yet it must
    // end in a single layout.
    const Step steps[] = {
        {"resize", QRect(10, 10, 120, 50), 1},
        {"move", QRect(20, 15, 120, 50), 1},
        {"both at once: one layout", QRect(0, 0, 200, 80), 1},
        {"unchanged", QRect(0, 0, 200, 80), 0},
    };
    int expected = shown;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        view->setFrame(step.frame);
        expected += step.layouts;
        EXPECT_EQ(view->layouts, expected);
        EXPECT_EQ(view->geometry(), step.frame);
    }
    // Plain QWidget calls that bypass setFrame(), so the view has to notice the change by itself.
    view->resize(50, 50);
    EXPECT_EQ(view->layouts, expected + 1) << "a resize from outside";
    view->move(5, 5);
    EXPECT_EQ(view->layouts, expected + 2) << "a move from outside";
}

TEST(SplitView, OnePixelDividerInTheSeparatorGrey)
{
    VTRLSplitView split;
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    // 100 for each side and 1 for the divider.
    split.resize(201, 100);
    split.setSizes({100, 100});
    split.show();
    ASSERT_TRUE(waitUntilExposed(&split));
    EXPECT_EQ(VTRLSplitView::dividerThickness(), 1);
    EXPECT_EQ(split.handleWidth(), 1);
    // Qt makes the grab area of a very thin handle wider than its line, so the contents rectangle
    // is measured and not the handle's own width.
    EXPECT_EQ(split.handle(1)->contentsRect().width(), 1);
    QImage image = transparentImage(split.width(), split.height());
    image.fill(Qt::white);
    split.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QList<int> grey;
    for (int x = 0; x < image.width(); ++x) {
        const QColor colour = image.pixelColor(x, 50);
        if (colour != QColor(Qt::white)) {
            EXPECT_EQ(colour, QColor(178, 178, 178)) << x;
            grey.append(x);
        }
    }
    EXPECT_EQ(grey.size(), 1) << "one line between the two sides";
    // value(0) gives 0 for an empty list where an index would assert, so a missing line fails the
    // test without stopping the program.
    EXPECT_EQ(grey.value(0), split.widget(1)->x() - 1);
}

TEST(LoadingIndicator, BarsAndTextRectangle)
{
    const QRectF bounds(0, 0, 200, 160);
    const QPointF centre(100, 80);
    struct Case
    {
        const char* name;
        int step;
        int bar;
        QRectF expected; // the bar's bounding rectangle
    };
    // Ten bars stand 36 degrees apart, and bar b at step s is turned clockwise by (s - b) * 36. A
    // bar reaches from 10 to 20 from the centre at y 80, so it spans 60 to 70 when it points up
    // and 90 to 100 when it points down.
    const Case cases[] = {
        {"step 0: bar 0 straight above the centre", 0, 0, QRectF(97.5, 60, 5, 10)},
        {"step 0: bar 5 straight below", 0, 5, QRectF(97.5, 90, 5, 10)},
        {"step 1: bar 1 where bar 0 was", 1, 1, QRectF(97.5, 60, 5, 10)},
        {"step 5: bar 0 straight below", 5, 0, QRectF(97.5, 90, 5, 10)},
        {"step 9: bar 9 straight up", 9, 9, QRectF(97.5, 60, 5, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bars = VTRLLoadingIndicator::bars(bounds, c.step);
        ASSERT_EQ(bars.size(), 10);
        const QRectF box = bars[c.bar].polygon.boundingRect();
        EXPECT_NEAR(box.x(), c.expected.x(), 1e-3);
        EXPECT_NEAR(box.y(), c.expected.y(), 1e-3);
        EXPECT_NEAR(box.width(), c.expected.width(), 1e-3);
        EXPECT_NEAR(box.height(), c.expected.height(), 1e-3);
        // The alpha belongs to the bar and not to its position: bar 0 is opaque and bar 9 has 0.28
        // at whatever step.
        EXPECT_NEAR(bars[c.bar].alpha, 1.0 - 0.08 * c.bar, 1e-9);
    }
    // Step 1 turns bar 0 clockwise on screen: its outer end moves right of the centre.
    const QRectF turned = VTRLLoadingIndicator::bars(bounds, 1)[0].polygon.boundingRect();
    // y grows downwards, so a larger x and a smaller y mean up and to the right, which is
    // clockwise from the top.
    EXPECT_GT(turned.center().x(), centre.x());
    EXPECT_LT(turned.center().y(), centre.y());

    EXPECT_EQ(VTRLLoadingIndicator::textRect(bounds, QSizeF(80, 20)), QRectF(60, 110, 80, 20))
        << "centred across, its top 30 below the centre";
    EXPECT_EQ(VTRLLoadingIndicator::textRect(bounds, QSizeF(300, 20)), QRectF(0, 110, 200, 20))
        << "no wider than the bounds";
}

TEST(LoadingIndicator, AnimatesExactlyWhileItHasAParent)
{
    // Counts timer objects and not running timers, so one that was stopped but left behind would
    // show up.
    auto timers = [](const VTRLLoadingIndicator& indicator) {
        return indicator.findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size();
    };
    VTRLLoadingIndicator indicator;
    EXPECT_EQ(timers(indicator), 0);
    EXPECT_EQ(indicator.animationTimer(), nullptr);

    // The pane is never shown: having a parent is enough to start the animation.
    QWidget pane;
    indicator.setParent(&pane);
    ASSERT_NE(indicator.animationTimer(), nullptr);
    EXPECT_TRUE(indicator.animationTimer()->isActive());
    EXPECT_EQ(indicator.animationTimer()->interval(), 50);
    EXPECT_EQ(timers(indicator), 1);

    indicator.removeFromSuperview();
    EXPECT_EQ(indicator.parentWidget(), nullptr);
    EXPECT_EQ(timers(indicator), 0);
    indicator.setParent(&pane);
    EXPECT_EQ(timers(indicator), 1) << "put back: one timer again";
    QWidget other;
    indicator.setParent(&other);
    EXPECT_EQ(timers(indicator), 1) << "moved to another parent: still one";
    // Also needed for the end of the test: pane and other are destroyed before indicator, and a
    // widget deletes its children, which must not happen to an object on the stack.
    indicator.setParent(nullptr);
    EXPECT_EQ(timers(indicator), 0) << "parentless by any road";

    // Made with a parent, it runs from the start; the timer steps it.
    auto* child = new VTRLLoadingIndicator(&pane);
    EXPECT_EQ(timers(*child), 1);
    const int start = child->rotation();
    ASSERT_TRUE(waitUntil([&] { return child->rotation() != start; }));

    // The indicator lost its parent before the wait above, so no timer has stepped it and it still
    // starts from 0.
    for (int i = 0; i < 10; ++i)
        indicator.animate();
    EXPECT_EQ(indicator.rotation(), 0) << "ten steps come round";
    indicator.animate();
    EXPECT_EQ(indicator.rotation(), 1);
}

TEST(LoadingIndicator, PixelsOfTheBarsTurnClockwise)
{
    VTRLLoadingIndicator indicator;
    indicator.resize(120, 120);
    indicator.setDrawsBackground(true);
    EXPECT_FALSE(VTRLLoadingIndicator().drawsBackground());
    // 15 from the centre is the middle of a bar, which runs from 10 to 20. Turned by 36 degrees
    // the point moves 9 right and lies 12 up, at (69, 48).
    const QPoint up(60, 60 - 15);
    const double radians = 36.0 * std::numbers::pi / 180.0;
    const QPoint turned(60 + int(std::lround(15 * std::sin(radians))),
                        60 - int(std::lround(15 * std::cos(radians))));

    QImage image = rendered(indicator);
    EXPECT_TRUE(nearColor(image.pixelColor(up), QColor(85, 85, 85), 3))
        << image.pixelColor(up).name().toStdString();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white)) << "the background";

    indicator.animate();
    image = rendered(indicator);
    EXPECT_TRUE(nearColor(image.pixelColor(turned), QColor(85, 85, 85), 3))
        << "the opaque bar one step clockwise: " << image.pixelColor(turned).name().toStdString();
    // Bar 1 has alpha 0.92 and takes the upright place after one step, so the pixel there goes
    // from 85 to 99.
    const int second = greyOverWhite(0.92);
    EXPECT_TRUE(nearColor(image.pixelColor(up), QColor(second, second, second), 3))
        << "bar 1 now stands up: " << image.pixelColor(up).name().toStdString();
}

TEST(LoadingIndicator, ReviewPicture)
{
    QWidget pane;
    pane.resize(320, 220);
    pane.setStyleSheet(QStringLiteral("background: white"));
    auto* indicator = new VTRLLoadingIndicator(&pane);
    indicator->setGeometry(pane.rect());
    indicator->setText(QStringLiteral("Searching for related files…"));
    for (int i = 0; i < 3; ++i)
        indicator->animate();
    QImage image = transparentImage(320, 220);
    image.fill(Qt::white);
    pane.render(&image);
    // The text's grey lies 30 under the centre.
    bool textFound = false;
    // The text starts at 110 + 30 = 140 while the bars end at 110 + 20 = 130, so a dark pixel in
    // rows 142 to 159 belongs to the text. The search ends at the first one.
    for (int x = 0; x < 320 && !textFound; ++x) {
        for (int y = 142; y < 160 && !textFound; ++y)
            textFound = image.pixelColor(x, y).red() < 160;
    }
    EXPECT_TRUE(textFound);
    EXPECT_TRUE(image.save(reviewFolder() + QStringLiteral("/loading-indicator.png")));
}
