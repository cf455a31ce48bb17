/*
 * Checks how the shape classes turn SVG attributes into geometry: which input is accepted, and
 * what radii, outlines and bounding boxes come of it. Rectangles, polylines, polygons and paths
 * get an attribute map straight through parseSVGElement, whose result decides whether their
 * geometry is looked at. Circles, ellipses and lines are read from a whole document instead, so
 * that dropped elements and a group's stroke count as well. Rectangle, circle and ellipse outlines
 * are built with newCachedPath before cachedPath is read.
 */
#include "tests/app/svg/SVGTestDocuments.h"

#include "tests/support/QtPrinters.h"

#include "app/svg/SVGCircle.h"
#include "app/svg/SVGEllipse.h"
#include "app/svg/SVGGroup.h"
#include "app/svg/SVGLine.h"
#include "app/svg/SVGPath.h"
#include "app/svg/SVGPolygon.h"
#include "app/svg/SVGPolyline.h"
#include "app/svg/SVGRect.h"

#include <gtest/gtest.h>

namespace {

// The attributes written as name=value pairs separated by spaces ("width=10 rx=3").
SVGAttributeMap attributes(const char* text)
{
    SVGAttributeMap map;
    // Pairs are cut at spaces, so a value here cannot hold one; a points list is therefore put
    // into its map directly further down.
    for (const QString& pair : QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts)) {
        // Cut at the first equals sign: "rx=3" gives rx the value 3, and "rx=" gives rx an empty
        // value, which is not the same input as leaving rx out.
        const qsizetype equals = pair.indexOf(u'=');
        map.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return map;
}

} // namespace

TEST(SVGShapes, RectangleRadii)
{
    const struct
    {
        const char* attributes;
        // The expected result of parseSVGElement. One positive side is enough: "width=5" is kept,
        // while two sides of zero are not.
        bool usable;
        // The radii after defaults and limits. For width 10, height 4 and rx=8, rx is held to 10 /
        // 2 = 5, and ry, taken from rx, to 4 / 2 = 2.
        double rx;
        double ry;
    } cases[] = {
        {"width=10 height=4 rx=3", true, 3, 2}, // ry takes rx, held to half the height
        {"width=10 height=4 ry=1", true, 1, 1},
        {"width=10 height=4 rx=3 ry=0", true, 3, 0}, // both given: each keeps its own
        {"width=10 height=4 rx=0 ry=0", true, 0, 0},
        {"width=10 height=4 rx=3 ry=1", true, 3, 1},
        {"width=10 height=4 rx=8", true, 5, 2}, // at most half the width
        {"width=10 height=4 rx=-3", true, 3, 2},
        {"width=10 height=4 rx= ry=1", true, 1, 1}, // an empty radius is not given
        {"width=0 height=5", true, 0, 0},
        {"width=5", true, 0, 0},
        {"width=0 height=0", false, 0, 0},
        {"width=-5 height=0", false, 0, 0},
        {"x=5 y=5", false, 0, 0},
        {"width=1e39 height=nan", false, 0, 0},
    };
    for (const auto& c : cases) {
        SVGRect rect;
        EXPECT_EQ(rect.parseSVGElement(attributes(c.attributes)), c.usable) << c.attributes;
        // The radii of a rejected rectangle are not compared; the zeros in those rows are fillers.
        if (!c.usable)
            continue;
        EXPECT_EQ(rect.radiusX(), c.rx) << c.attributes;
        EXPECT_EQ(rect.radiusY(), c.ry) << c.attributes;
    }
}

TEST(SVGShapes, RectangleOutlines)
{
    SVGRect square;
    // An explicit ry=0 turns the rounding off although rx is 3, so the outline has four plain
    // corners, from (1, 2) to (1 + 10, 2 + 4).
    ASSERT_TRUE(square.parseSVGElement(attributes("x=1 y=2 width=10 height=4 rx=3 ry=0")));
    square.newCachedPath();
    EXPECT_EQ(square.cachedPath()->segmentsString(), "M1 2 L11 2 L11 6 L1 6 Z");
    EXPECT_EQ(square.boundingBox(), QRectF(1, 2, 10, 4));

    SVGRect thin;
    // Without a width the corners coincide in pairs, and a side of no length leaves no segment:
    // one line remains before the close.
    ASSERT_TRUE(thin.parseSVGElement(attributes("width=0 height=5")));
    thin.newCachedPath();
    EXPECT_EQ(thin.cachedPath()->segmentsString(), "M0 0 L0 5 Z");

    // Rounded: from (x + rx, y) round the corners back to where it began, not closed.
    // (With ry at half the height the sides between the corners would have no length.)
    SVGRect rounded;
    ASSERT_TRUE(rounded.parseSVGElement(attributes("x=1 y=2 width=10 height=10 rx=3 ry=2")));
    rounded.newCachedPath();
    const QList<SVGPathBuilder::Segment> segments = rounded.cachedPath()->segments();
    using Kind = SVGPathBuilder::SegmentKind;
    // One move, then each of the four sides followed by its corner curve: nine segments and no
    // Close.
    const QList<Kind> kinds = {Kind::Move, Kind::Line,  Kind::Curve, Kind::Line, Kind::Curve,
                               Kind::Line, Kind::Curve, Kind::Line,  Kind::Curve};
    // Fatal on a mismatch, because the loop and the checks below index the segments by position.
    ASSERT_EQ(segments.size(), kinds.size()) << qPrintable(rounded.cachedPath()->segmentsString());
    for (qsizetype i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(segments[i].kind, kinds[i]) << i;
    // The start is (x + rx, y) = (1 + 3, 2).
    EXPECT_EQ(segments.first().points[0], QPointF(4, 2));
    // A curve keeps its end point in points[2], after its two control points; a move has its point
    // in points[0].
    const QPointF end = segments.last().points[2];
    EXPECT_NEAR(end.x(), 4, 1e-9);
    EXPECT_NEAR(end.y(), 2, 1e-9);
    // The corners are squeezed to ry = 2: the top right one ends 2 below the top.
    EXPECT_NEAR(segments[2].points[2].x(), 11, 1e-9);
    EXPECT_NEAR(segments[2].points[2].y(), 4, 1e-9);
    const QRectF box = rounded.cachedPath()->boundingBox();
    EXPECT_NEAR(box.left(), 1, 1e-9);
    EXPECT_NEAR(box.bottom(), 12, 1e-9);
}

TEST(SVGShapes, CirclesEllipsesAndLines)
{
    // Has to exist before the document is read, or lines logged during parsing would be missed.
    CapturedLog log;
    const auto document = documentWithBody(R"svg(
        <circle cx="5" cy="5"/>
        <circle r="2"/>
        <circle cx="10" cy="20" r="5"/>
        <ellipse cx="5" cy="5" rx="2"/>
        <ellipse cx="10" cy="20" rx="4" ry="2"/>
        <g stroke="#0F0"><line x2="10" y2="10"/><line stroke="none"/><line stroke="#F00" x1="1" y1="2"/></g>
    )svg");
    EXPECT_TRUE(log.lines().isEmpty()) << "shapes without their geometry are dropped silently";
    // Six elements go in and four stay: the circle without r and the ellipse without ry are
    // dropped, so the indexes below count the survivors.
    ASSERT_EQ(document->svgRootGroup()->groupObjects().size(), 4);

    const auto origin = rootChild<SVGCircle>(document, 0);
    ASSERT_TRUE(origin);
    // Missing cx and cy count as 0, so radius 2 reaches from -2 to 2 both ways.
    EXPECT_EQ(origin->boundingBox(), QRectF(-2, -2, 4, 4));
    const auto circle = rootChild<SVGCircle>(document, 1);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->boundingBox(), QRectF(5, 15, 10, 10));
    circle->newCachedPath();
    EXPECT_EQ(circle->cachedPath()->segments().first().points[0], QPointF(15, 20))
        << "starts at the right end";
    // Unlike the rounded rectangle, which ends on its last curve, a circle is closed explicitly.
    EXPECT_EQ(circle->cachedPath()->segments().last().kind, SVGPathBuilder::SegmentKind::Close);
    EXPECT_EQ(circle->cachedPath()->boundingBox(), QRectF(5, 15, 10, 10));

    const auto ellipse = rootChild<SVGEllipse>(document, 2);
    ASSERT_TRUE(ellipse);
    EXPECT_EQ(ellipse->boundingBox(), QRectF(6, 18, 8, 4));
    ellipse->newCachedPath();
    EXPECT_EQ(ellipse->cachedPath()->boundingBox(), QRectF(6, 18, 8, 4));

    const auto group = rootChild<SVGGroup>(document, 3);
    ASSERT_TRUE(group);
    const auto line = std::dynamic_pointer_cast<SVGLine>(group->groupObjects()[0]);
    ASSERT_TRUE(line);
    EXPECT_EQ(components(line->strokeColor()), components(0, 0, 0)) << "black, whatever the group's stroke";
    EXPECT_FALSE(line->strokeForbidden());
    EXPECT_FALSE(line->strokeWidth()) << "the painter's default width";
    EXPECT_EQ(line->startPoint(), QPointF(0, 0));
    EXPECT_EQ(line->endPoint(), QPointF(10, 10));
    // A line reports an empty box even though its end points are 10 apart both ways, so its extent
    // cannot be taken from boundingBox().
    EXPECT_EQ(line->boundingBox(), QRectF());
    // This line has no coordinates at all and is still kept, where a circle without r is not.
    EXPECT_TRUE(group->groupObjects()[1]->strokeForbidden());
    EXPECT_EQ(components(group->groupObjects()[2]->strokeColor()), components(1, 0, 0));
}

TEST(SVGShapes, PolylinesAndPolygons)
{
    const struct
    {
        const char* points;
        // What segmentsString() gives for a polyline. An odd number of coordinates drops the
        // polyline, while the polygon keeps the whole points before the lone x.
        const char* polyline; // "" for dropped
        const char* polygon;
    } cases[] = {
        {"0,0 10,0 10", "", "M0 0 L10 0 Z"}, // a lone x
        {"0,0,10,10", "M0 0 L10 10", "M0 0 L10 10 Z"},
        {"0 0  10 10 ", "M0 0 L10 10", "M0 0 L10 10 Z"},
        {"0 0", "M0 0", "M0 0"}, // one point: nothing to close
        {"5", "", ""},           // one piece
        {" 5", "", ""},          // two pieces, no point
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SVGAttributeMap map{{QStringLiteral("points"), QString::fromUtf8(c.points)}};
        SVGPolyline polyline;
        const bool lineKept = polyline.parseSVGElement(map);
        // The path is read only from a shape that was kept. A dropped one gives a null QString,
        // which equals the empty expected text.
        EXPECT_EQ(lineKept ? polyline.path()->segmentsString() : QString(), QString::fromUtf8(c.polyline))
            << c.points;
        SVGPolygon polygon;
        const bool gonKept = polygon.parseSVGElement(map);
        EXPECT_EQ(gonKept ? polygon.path()->segmentsString() : QString(), QString::fromUtf8(c.polygon))
            << c.points;
    }
    SVGPolygon triangle;
    ASSERT_TRUE(triangle.parseSVGElement({{QStringLiteral("points"), QStringLiteral("0,0 10,0 5,8")}}));
    EXPECT_EQ(triangle.boundingBox(), QRectF(0, 0, 10, 8));
    // No newCachedPath() call is needed here: a polygon has its cached path once it is parsed.
    EXPECT_EQ(triangle.cachedPath()->segmentsString(), "M0 0 L10 0 L5 8 Z");
}

TEST(SVGShapes, ABoundingBoxLeavesOutControlPoints)
{
    SVGPath path;
    ASSERT_TRUE(path.parseSVGElement({{QStringLiteral("d"), QStringLiteral("M0 0 C0 10 10 10 10 0")}}));
    // At the middle of the curve y is 3/8 of 10 plus 3/8 of 10, so 7.5; a box around the control
    // points would be 10 high.
    EXPECT_EQ(path.boundingBox(), QRectF(0, 0, 10, 7.5));
    EXPECT_EQ(SVGPath().boundingBox(), QRectF());
}
