// Paths cut down to what a device shows must draw the same pixels there as the whole paths.
// Each case is drawn both ways onto one image size, with the drawing library alone.
#include "app/svg/SVGPathClipping.h"

#include "tests/support/QtPrinters.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// The shapes below are laid out around this size: x = 64 is its middle column and (64, 48) its
// centre. Another size changes which edges cross the device.
const QSize kDevice(128, 96);
// The rectangle the whole device needs, as the renderer clips to it (margins included).
const QRectF kClip = QRectF(QPointF(0, 0), QSizeF(kDevice)).adjusted(-6, -6, 6, 6);

// Gives the image that one way of drawing leaves. Both ways go through here, so they share size,
// format and antialiasing, and a difference can come only from what was drawn.
QImage painted(const std::function<void(QPainter&)>& draw)
{
    QImage image(kDevice, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would otherwise show up as differences.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

// Pixels that differ by more than the tolerance in a channel.
int differingPixels(const QImage& a, const QImage& b, int tolerance = 2)
{
    // The second image is read at the first one's coordinates, so both must have the same size.
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The tests draw black on transparent, so a difference shows in the alpha, the
            // coverage of the pixel. With a tolerance of 2, alphas 128 and 130 match and 128 and
            // 131 do not.
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++differing;
        }
    }
    return differing;
}

// The default rule is winding, whereas a new QPainterPath has even-odd, so the rule is set
// explicitly.
QPainterPath polygon(std::initializer_list<QPointF> points, Qt::FillRule rule = Qt::WindingFill)
{
    QPainterPath path;
    path.setFillRule(rule);
    path.addPolygon(QPolygonF(points));
    // addPolygon() leaves the subpath open. Closing it gives a stroke its last edge and a join at
    // the start instead of two caps.
    path.closeSubpath();
    return path;
}

struct ClipCase
{
    const char* name;
    QPainterPath path;
    // Applied to the path when drawing; {} in the table is the identity, where path units are
    // pixels.
    QTransform toDevice;
    // Curves far larger than the device: the drawing library strokes the whole one through
    // chords up to a quarter pixel off it, the clipped pieces closer to it, which thin
    // strokes show fully and wide ones at their edges.
    bool hugeCurves = false;
};

// Shapes that reach far beyond the device, with edges and curves that cross it.
std::vector<ClipCase> clipCases()
{
    // The top of the circle is at y = 20040 - 20000 = 40, so a nearly flat piece of the outline
    // crosses the device.
    QPainterPath circle;
    circle.addEllipse(QPointF(64, 20040), 20000, 20000);
    QPainterPath ring = circle;
    // The inner top is at y = 20040 - 19990 = 50, which leaves a band 10 pixels thick. Both
    // ellipses run the same way round, so the winding rule would fill the hole; even-odd keeps it.
    ring.addEllipse(QPointF(64, 20040), 19990, 19990);
    ring.setFillRule(Qt::OddEvenFill);
    QPainterPath curves;
    curves.moveTo(-30000, 40);
    curves.cubicTo(60, -90000, 90, 90000, 30000, 50);
    curves.quadTo(64, 40000, -30000, 40);
    // Left open on purpose for both tests: a fill closes it with an implied edge from the last
    // point to (10, 10), a stroke must not draw that edge.
    QPainterPath open;
    open.moveTo(10, 10);
    open.lineTo(60000, 30);
    open.lineTo(20, 80);
    open.lineTo(-50000, -40000);
    // The shape around the device has no edge on it, yet the device must come out filled, so
    // clipping cannot just drop distant edges. In the rotated case the scale applies first: (3,
    // -400) becomes (90, -36000), then is turned and moved. The flattening transform turns the
    // unit square into a sliver from about (-300, -700) to (300, 700), less than half a pixel
    // thick.
    return {
        {"a slanted triangle", polygon({{0, 0}, {128, -40000}, {64, 40000}}), {}},
        {"a self-crossing star, winding",
         polygon({{0, 40}, {128, -40000}, {64, 40000}, {20, -40000}, {100, 40000}}),
         {}},
        {"a self-crossing star, even-odd",
         polygon({{0, 40}, {128, -40000}, {64, 40000}, {20, -40000}, {100, 40000}}, Qt::OddEvenFill),
         {}},
        {"a shape around the whole device", polygon({{-50000, -50000}, {50000, -40000}, {0, 60000}}), {}},
        {"a large circle crossing the device", circle, {}, true},
        {"a ring", ring, {}, true},
        {"curves crossing the device", curves, {}, true},
        {"an open path", open, {}},
        {"under a rotation and stretch", polygon({{0, 0}, {3, -400}, {1, 400}}),
         QTransform().translate(64, 48).rotate(20).scale(30, 90)},
        {"a small path under a flattening transform", polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
         QTransform(600, 1400, 0.5, 0.1, -300, -700)},
    };
}

} // namespace

TEST(SVGPathClipping, AClippedFillDrawsTheSamePixels)
{
    for (const ClipCase& c : clipCases()) {
        // The result is in the path's own coordinates, not the device's, so it is mapped for the
        // check below and filled under the same transform as the whole path.
        const QPainterPath clipped = SVGPathClipping::clippedForFill(c.path, c.toDevice, kClip);
        // The control points are checked, not just the curve, which is the stricter test. The 0.01
        // allows for rounding on the way to the device and back.
        EXPECT_TRUE(
            kClip.adjusted(-0.01, -0.01, 0.01, 0.01).contains(c.toDevice.map(clipped).controlPointRect()))
            << c.name << ": what is left lies near the device";
        const QImage whole = painted([&](QPainter& p) {
            p.setTransform(c.toDevice);
            p.fillPath(c.path, Qt::black);
        });
        const QImage cut = painted([&](QPainter& p) {
            p.setTransform(c.toDevice);
            p.fillPath(clipped, Qt::black);
        });
        EXPECT_EQ(differingPixels(cut, whole), 0) << c.name;
    }
}

TEST(SVGPathClipping, AClippedStrokeDrawsTheSamePixels)
{
    const struct
    {
        const char* name;
        double width;
        Qt::PenCapStyle cap;
        Qt::PenJoinStyle join;
    } pens[] = {
        {"thin, mitred", 0.5, Qt::FlatCap, Qt::SvgMiterJoin},
        {"wide, square caps", 3, Qt::SquareCap, Qt::SvgMiterJoin},
        {"wide, round", 4, Qt::RoundCap, Qt::RoundJoin},
        {"cosmetic", 0, Qt::FlatCap, Qt::BevelJoin},
    };
    for (const ClipCase& c : clipCases()) {
        for (const auto& p : pens) {
            // Leaves the 0.5 and the cosmetic pen out for huge curves, whose two ways of stroking
            // differ visibly in thin lines.
            if (c.hugeCurves && p.width < 1)
                continue;
            QPen pen(Qt::black, p.width, Qt::SolidLine, p.cap, p.join);
            // With this limit sharp corners keep their mitres, whose tips reach further from the
            // path than half the pen width.
            pen.setMiterLimit(10);
            const QImage whole = painted([&](QPainter& painter) {
                painter.setTransform(c.toDevice);
                painter.strokePath(c.path, pen);
            });
            // The renderer's margin: the pen's reach on the device, beyond the drawn pixels.
            const QImage cut = painted([&](QPainter& painter) {
                painter.setTransform(c.toDevice);
                // visibleStroke() gets no pen or transform of its own, so both must be set on the
                // painter before the call.
                painter.setPen(pen);
                const std::optional<QPainterPath> visible = SVGPathClipping::visibleStroke(c.path, painter);
                // No path means nothing is visible. The image then stays transparent and is still
                // compared, so a stroke wrongly left out fails.
                if (visible)
                    painter.strokePath(*visible, pen);
            });
            EXPECT_EQ(differingPixels(cut, whole, c.hugeCurves ? 8 : 2), 0) << c.name << ", " << p.name;
        }
    }
}

TEST(SVGPathClipping, WhatTheDeviceShowsDecidesWhatIsDrawn)
{
    const QPainterPath near = polygon({{10, 10}, {200, 20}, {20, 80}});
    const QPainterPath far = polygon({{10, 10}, {128, -40000}, {64, 40000}});
    // Starts at x = 140, 12 pixels right of the device. A pen of width 1 reaches back to 139.5 and
    // stays outside; one of 150 reaches 75 back, to 65, and is seen.
    const QPainterPath beyond = polygon({{140, 10}, {200, 20}, {160, 80}});
    enum Drawn
    {
        Nothing,
        Whole,
        Clipped
    };
    const struct
    {
        const char* name;
        QPainterPath path;
        double penWidth;
        Drawn expected;
    } cases[] = {
        {"a path that reaches a little beyond the device", near, 1, Whole},
        {"a path that reaches far beyond it", far, 1, Clipped},
        {"a path beside the device", beyond, 1, Nothing},
        {"a path beside the device, whose stroke reaches it", beyond, 150, Whole},
    };
    for (const auto& c : cases) {
        // Not filled, since no pixel is read: the image only gives the painter its size.
        QImage image(kDevice, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, c.penWidth));
        for (const bool stroke : {false, true}) {
            // A fill takes no account of the pen, so the wide-pen row, which expects the path to
            // be seen, holds for strokes only.
            if (!stroke && c.penWidth > 1)
                continue;
            const std::optional<QPainterPath> visible = stroke
                                                            ? SVGPathClipping::visibleStroke(c.path, painter)
                                                            : SVGPathClipping::visibleFill(c.path, painter);
            // The empty result is tested first, as it must not be dereferenced. A path equal to
            // the given one was returned uncut.
            const Drawn what = !visible ? Nothing : *visible == c.path ? Whole : Clipped;
            EXPECT_EQ(what, c.expected) << c.name << (stroke ? ", stroked" : ", filled");
        }
    }
}
