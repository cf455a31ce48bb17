#include "tests/app/svg/SVGTestDocuments.h"

#include "tests/support/QtPrinters.h"

#include "app/svg/SVGView.h"

#include <QCoreApplication>
#include <QPainter>

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

// A document whose view box is filled with red, so that the ink shows where it lies.
std::shared_ptr<SVGData> filledBox(const char* viewBox, const char* rect)
{
    return documentFromText(QByteArray("<svg viewBox=\"") + viewBox + "\"><rect " + rect +
                            " fill=\"red\"/></svg>");
}

QImage viewImage(QWidget& view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class CountingView : public SVGView
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        SVGView::paintEvent(event);
    }
};

} // namespace

TEST(SVGView, PlacesTheViewBoxInTheBounds)
{
    const struct
    {
        const char* viewBox;
        const char* rect;
        QSize viewSize;
        bool useViewPortScale;
        QRect ink;
    } cases[] = {
        // Scaled by 0.5 to fit the width, centred: 6 pixels free above and below.
        {"0 0 48 24", R"(x="0" y="0" width="48" height="24")", QSize(24, 24), true, QRect(0, 6, 24, 12)},
        // Scaled up by 2 to fit the height, centred across.
        {"0 0 24 24", R"(x="0" y="0" width="24" height="24")", QSize(64, 48), true, QRect(8, 0, 48, 48)},
        // The view box's origin is its top-left corner.
        {"10 10 24 24", R"(x="10" y="10" width="24" height="24")", QSize(48, 48), true, QRect(0, 0, 48, 48)},
        // At the document's own size, centred.
        {"0 0 24 24", R"(x="0" y="0" width="24" height="24")", QSize(48, 48), false, QRect(12, 12, 24, 24)},
        // Comma and space: no view box, so unscaled at the view's origin either way.
        {"0, 0, 24, 24", R"(x="0" y="0" width="10" height="10")", QSize(48, 48), true, QRect(0, 0, 10, 10)},
        {"0, 0, 24, 24", R"(x="0" y="0" width="10" height="10")", QSize(48, 48), false, QRect(0, 0, 10, 10)},
    };
    for (const auto& c : cases) {
        const auto document = filledBox(c.viewBox, c.rect);
        ASSERT_TRUE(document->svgRootGroup());
        SVGView view;
        view.resize(c.viewSize);
        view.setUseViewPortScale(c.useViewPortScale);
        view.setSvgData(document);
        const QImage image = viewImage(view);
        EXPECT_EQ(inkBounds(image), c.ink) << c.viewBox << (c.useViewPortScale ? " scaled" : " unscaled");
        // Opaque inside: the edges fall on whole pixels.
        EXPECT_EQ(qAlpha(image.pixel(c.ink.center())), 255) << c.viewBox;

        // What the view draws is what its drawing function draws into the bounds.
        QImage direct(c.viewSize, QImage::Format_ARGB32_Premultiplied);
        direct.fill(Qt::transparent);
        QPainter painter(&direct);
        SVGView::drawDocument(painter, document.get(), QRectF(QPointF(0, 0), c.viewSize), c.useViewPortScale);
        painter.end();
        EXPECT_EQ(direct, image) << c.viewBox;

        // Bounds away from the origin (an element of a cell view) get the same picture there.
        const QPoint shift(10, 6);
        QImage shifted(c.viewSize + QSize(shift.x(), shift.y()), QImage::Format_ARGB32_Premultiplied);
        shifted.fill(Qt::transparent);
        QPainter shiftedPainter(&shifted);
        SVGView::drawDocument(shiftedPainter, document.get(), QRectF(QPointF(shift), c.viewSize),
                              c.useViewPortScale);
        shiftedPainter.end();
        EXPECT_EQ(inkBounds(shifted), c.ink.translated(shift))
            << c.viewBox << (c.useViewPortScale ? " scaled" : " unscaled") << " at an offset";
    }

    SVGView empty;
    empty.resize(24, 24);
    EXPECT_TRUE(inkBounds(viewImage(empty)).isEmpty()) << "nothing without a document";
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SVGView::drawDocument(painter, filledBox("0 0 24 24", R"(x="0" y="0" width="24" height="24")").get(),
                          QRectF(0, 0, 0, 24), true);
    painter.end();
    EXPECT_TRUE(inkBounds(image).isEmpty()) << "bounds without a width leave no room";
}

TEST(SVGView, RepaintsWhenWhatItShowsChanges)
{
    CountingView view;
    EXPECT_TRUE(view.useViewPortScale()) << "a view made in code scales to its bounds";
    view.resize(24, 24);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.paints > 0; }));
    // Each step below posts its repaint (or not); delivering what is posted shows it.
    const auto repaintsOf = [&view](const std::function<void()>& change) {
        QCoreApplication::sendPostedEvents();
        const int before = view.paints;
        change();
        QCoreApplication::sendPostedEvents();
        return view.paints - before;
    };
    EXPECT_EQ(repaintsOf([&] { view.setUseViewPortScale(true); }), 0) << "the same flag again";
    EXPECT_EQ(repaintsOf([&] { view.setUseViewPortScale(false); }), 1);
    EXPECT_EQ(repaintsOf([&] { view.setUseViewPortScale(false); }), 0);
    EXPECT_EQ(
        repaintsOf([&] { view.setSvgData(filledBox("0 0 24 24", R"(x="0" y="0" width="1" height="1")")); }),
        1);
    EXPECT_EQ(repaintsOf([&] { view.setSvgData(view.svgData()); }), 1)
        << "setting a document always repaints";
}

TEST(SVGView, DrawSVGInRectStretchesTheViewBoxIntoTheRectangle)
{
    const struct
    {
        const char* viewBox;
        const char* rect;
        QRectF target;
        QRect ink;
    } cases[] = {
        // Stretched: x by 24 / 48, y by 24 / 24, moved to the rectangle's origin.
        {"0 0 48 24", R"(x="0" y="0" width="48" height="24")", QRectF(10, 20, 24, 24), QRect(10, 20, 24, 24)},
        // The view box's own origin is not taken off: its content lies where the scale puts it.
        {"10 10 24 24", R"(x="10" y="10" width="4" height="4")", QRectF(0, 0, 48, 48), QRect(20, 20, 8, 8)},
        // Nothing without a view box, or into a rectangle without area.
        {"0, 0, 24, 24", R"(x="0" y="0" width="10" height="10")", QRectF(0, 0, 48, 48), QRect()},
        {"0 0 24 24", R"(x="0" y="0" width="24" height="24")", QRectF(0, 0, 0, 48), QRect()},
        {"0 0 24 24", R"(x="0" y="0" width="24" height="24")", QRectF(48, 0, -24, 24), QRect()},
    };
    for (const auto& c : cases) {
        const auto document = filledBox(c.viewBox, c.rect);
        ASSERT_TRUE(document->svgRootGroup());
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawSVGInRect(painter, *document, c.target);
        painter.end();
        EXPECT_EQ(inkBounds(image), c.ink) << c.viewBox;
    }
}
