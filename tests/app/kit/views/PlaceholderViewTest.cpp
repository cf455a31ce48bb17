// The placeholder that stands in for an empty table: layout by height, and presses that
// reach nothing.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLPlaceholderView.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/svg/SVGData.h"
#include "app/svg/SVGView.h"

#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace KitCellFixtures;

namespace {

// Checks the placeholder's layout first as a pure function of size, presence of text and a
// measuring callback, then on live widgets, where the picture and label are attached or detached
// to match. TestPlaceholder overrides the image and text that the base view asks for, and keeps
// them in public members so a test can change them and lay out again. PressRecorder counts the
// presses that get past the placeholder. The live test takes the pure function's result as the
// expected geometry.
class TestPlaceholder : public VTRLPlaceholderView
{
public:
    using VTRLPlaceholderView::VTRLPlaceholderView;
    std::shared_ptr<SVGData> image() const override { return m_image; }
    QString info() const override { return m_info; }

    std::shared_ptr<SVGData> m_image = resourceIcon(QStringLiteral("ApplicationsPaneIcon.svg"));
    QString m_info = QStringLiteral("No applications were found in the selected folders.");
};

class PressRecorder : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    // Accepting the event stops Qt from passing it on to the parent widget, so one press is
    // counted in one recorder at most.
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

// Ignores the offered width and reports a fixed label size, so the result depends on the bounds
// alone.
VTRLPlaceholderView::Layout layoutWithLabel(const QSizeF& bounds, const QSizeF& label)
{
    return VTRLPlaceholderView::layout(bounds, true, [label](qreal) { return label; });
}

// Asks for parentage, not visibility, since a part without room is taken out of the placeholder,
// and this also works in a window that is never shown.
bool isChild(const QWidget* child, const QWidget* parent)
{
    return child->parentWidget() == parent;
}

} // namespace

TEST(PlaceholderLayout, PictureAndLabelByHeight)
{
    struct Case
    {
        const char* name;
        QSizeF bounds;
        bool hasInfo;
        QRectF picture;
        bool showsPicture;
        QRectF label;
    };
    const QSizeF label(100, 30);
    // With text the label's top is at most the height less 50, and the picture must end 20 above
    // it. At 240 the centred picture would end at 184 but has to end at 170, so each side gives up
    // 14 and 100 remain. At 204 it gives up 166 - 134 = 32; at 202 it would need 33, so it is
    // dropped and its rectangle stays the unshrunk centred one.
    const Case cases[] = {
        {"400 high: picture centred, label 20 below it", QSizeF(400, 400), true, QRectF(136, 136, 128, 128),
         true, QRectF(150, 284, 100, 30)},
        {"100 high: picture dropped, label centred", QSizeF(400, 100), true, QRectF(136, -14, 128, 128),
         false, QRectF(150, 35, 100, 30)},
        {"240 high: picture shrunk by 14 on every side, label 20 from the bottom", QSizeF(400, 240), true,
         QRectF(150, 70, 100, 100), true, QRectF(150, 190, 100, 30)},
        {"204 high: the largest shrink, 32", QSizeF(400, 204), true, QRectF(168, 70, 64, 64), true,
         QRectF(150, 154, 100, 30)},
        {"202 high: one more and the picture goes", QSizeF(400, 202), true, QRectF(136, 37, 128, 128), false,
         QRectF(150, 86, 100, 30)},
        {"no text: the picture alone, centred", QSizeF(400, 400), false, QRectF(136, 136, 128, 128), true,
         QRectF()},
        {"odd sizes round the picture up, the label down", QSizeF(301, 401), true, QRectF(87, 136, 128, 128),
         true, QRectF(100, 284, 100, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = VTRLPlaceholderView::layout(c.bounds, c.hasInfo, [&](qreal width) {
            EXPECT_EQ(width, c.bounds.width() - 40) << "the label is measured 20 in from each side";
            return label;
        });
        EXPECT_EQ(placed.picture, c.picture);
        EXPECT_EQ(placed.showsPicture, c.showsPicture);
        EXPECT_EQ(placed.showsLabel, c.hasInfo);
        if (c.hasInfo) {
            EXPECT_EQ(placed.label, c.label);
        }
    }
    // The picture's bottom and the label's top are 20 apart wherever both show.
    for (qreal height : {204.0, 240.0, 300.0, 800.0}) {
        // At 204 the picture ends at 134 and the label starts at 154; at 800 they are at 464 and
        // 484.
        const auto placed = layoutWithLabel(QSizeF(400, height), label);
        EXPECT_EQ(placed.label.top() - placed.picture.bottom(), 20) << height;
    }
}

TEST(PlaceholderView, ChildrenComeAndGoWithTheRoom)
{
    QWidget window;
    window.resize(400, 400);
    auto* placeholder = new TestPlaceholder(&window);
    placeholder->setFrame(QRect(0, 0, 400, 400));
    // These pointers are used to the end of the test, also after a part has been detached, so
    // detaching must not delete the widget.
    SVGView* picture = placeholder->pictureView();
    VTRLTextField* label = placeholder->infoLabel();
    ASSERT_TRUE(isChild(picture, placeholder));
    ASSERT_TRUE(isChild(label, placeholder));
    EXPECT_EQ(label->stringValue(), placeholder->m_info);
    EXPECT_EQ(picture->svgData(), placeholder->m_image);
    EXPECT_EQ(placeholder->m_image->mainColor(), QColor::fromRgbF(0.25f, 0.25f, 0.25f));
    // 360 is the width of 400 less 20 on each side, and the height of 10000 leaves the text free
    // to wrap.
    const QSizeF labelSize = label->cell()->cellSizeForBounds(QRectF(0, 0, 360, 10000));
    const auto expected = layoutWithLabel(QSizeF(400, 400), labelSize);
    EXPECT_EQ(picture->geometry(), expected.picture.toRect());
    EXPECT_EQ(label->geometry(), expected.label.toRect());
    // QRect::bottom() is the last row inside the rectangle, hence the further 1: 284 - 263 - 1 =
    // 20.
    EXPECT_EQ(label->geometry().top() - picture->geometry().bottom() - 1, 20);

    placeholder->setFrame(QRect(0, 0, 400, 100));
    EXPECT_FALSE(isChild(picture, placeholder)) << "no room for the picture";
    EXPECT_TRUE(isChild(label, placeholder));
    EXPECT_NEAR(label->geometry().center().y(), 50, 1) << "the label centred";

    placeholder->setFrame(QRect(0, 0, 400, 400));
    EXPECT_TRUE(isChild(picture, placeholder)) << "room again";

    placeholder->m_info.clear();
    // Changing the member tells the view nothing, so the layout has to be asked for by hand.
    placeholder->layoutSubviews();
    EXPECT_FALSE(isChild(label, placeholder)) << "no text, no label";
    EXPECT_TRUE(isChild(picture, placeholder));
    EXPECT_EQ(picture->geometry(), QRect(136, 136, 128, 128));
    // The same height dropped the picture earlier, when there was a label to make room for.
    placeholder->setFrame(QRect(0, 0, 400, 100));
    EXPECT_TRUE(isChild(picture, placeholder)) << "without a text the picture stays";

    // The base class on its own supplies neither picture nor text, and its label exists without
    // being attached.
    VTRLPlaceholderView plain;
    plain.setFrame(QRect(0, 0, 300, 300));
    EXPECT_EQ(plain.image(), nullptr);
    EXPECT_TRUE(plain.info().isNull());
    EXPECT_FALSE(isChild(plain.infoLabel(), &plain));
}

TEST(PlaceholderView, PressesReachNothingBeneath)
{
    QWidget window;
    window.resize(400, 400);
    auto* parent = new PressRecorder(&window);
    parent->setGeometry(window.rect());
    auto* beneath = new PressRecorder(parent);
    beneath->setGeometry(0, 0, 400, 400);
    // Created after its sibling, so it is stacked above it and covers it completely.
    auto* placeholder = new TestPlaceholder(parent);
    placeholder->setFrame(QRect(0, 0, 400, 400));
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));
    // Events go to the window handle so that Qt picks the receiving widget by position; sent
    // straight to a widget, they would skip the very choice under test.
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);

    const QPoint onLabel = placeholder->infoLabel()->geometry().center();
    const QPoint onPicture = placeholder->pictureView()->geometry().center();
    // One point on the bare area, one on the label and one on the picture. They serve as window
    // coordinates because the placeholder and its parent both sit at the origin.
    for (const QPoint& at : {QPoint(10, 10), onLabel, onPicture}) {
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            QTest::mousePress(handle, button, {}, at);
            QTest::mouseRelease(handle, button, {}, at);
        }
    }
    // QWidget's default double click handler calls mousePressEvent(), so a double click that got
    // through would be counted too.
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(parent->presses, 0);
    EXPECT_EQ(beneath->presses, 0);
}

TEST(PlaceholderView, ReviewPictures)
{
    for (int height : {400, 100}) {
        TestPlaceholder placeholder;
        placeholder.setFrame(QRect(0, 0, 420, height));
        QImage image = transparentImage(420, height);
        placeholder.render(&image);
        // The image starts out transparent, so a white corner shows that the placeholder paints
        // its own background.
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
        EXPECT_TRUE(image.save(reviewFolder() + QStringLiteral("/placeholder-%1.png").arg(height)));
    }
}
