/*
 * Pins down which segments path data turns into, and where reading stops when the data is broken.
 * Most tests compare text: read() runs a data string through SVGPath::copyPathFromDString() and
 * returns either the segments or the error with its index, and rounded() does the same for arcs,
 * whose control points are not round numbers. Two tests go through a whole document to see that a
 * broken path is logged and left out. The last ones drive SVGPathBuilder directly, with the
 * current point as the state that decides what each call adds.
 */
#include "tests/app/svg/SVGTestDocuments.h"

#include "tests/support/QtPrinters.h"

#include "app/svg/SVGPath.h"
#include "app/svg/SVGPathBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The segments the data gives, or "error C at N".
QString read(const QString& d)
{
    // Filled in when reading fails, and used only then.
    SVGPath::DStringError error;
    const std::optional<SVGPathBuilder> path = SVGPath::copyPathFromDString(d, &error);
    if (!path)
        return QStringLiteral("error %1 at %2").arg(error.character).arg(error.index);
    return path->segmentsString();
}

// Points rounded to thousandths, for arcs.
QString rounded(const SVGPathBuilder& path)
{
    QStringList out;
    for (const SVGPathBuilder::Segment& s : path.segments()) {
        // A curve holds two control points and its end, a close holds none, and a move or line
        // holds its one point. Reading further would print points the segment does not use.
        const int count = s.kind == SVGPathBuilder::SegmentKind::Curve   ? 3
                          : s.kind == SVGPathBuilder::SegmentKind::Close ? 0
                                                                         : 1;
        // The letters are picked by the enum's value, so its order must stay move, line, curve,
        // close.
        QString text = QString(u"MLCZ"[int(s.kind)]);
        for (int i = 0; i < count; ++i) {
            for (double v : {s.points[i].x(), s.points[i].y()}) {
                const double r = std::round(v * 1000) / 1000;
                // A tiny negative such as -0.0001 rounds to minus zero; it is replaced by 0 so
                // that the text does not depend on the sign.
                text += u' ' + QString::number(r == 0 ? 0 : r);
            }
        }
        out.append(text);
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

// A smooth curve mirrors the last control point about the current point: after C ... 10 10 10 0
// the next one starts with (10, -10). After a Z there is nothing to mirror, so the current point
// is used. A relative command after Z counts from the point before the close: l5 0 ends at (10 +
// 5, 10), though the path itself restarts at (0, 0).
TEST(SVGPathData, PathDataGivesItsSegmentsOrWhereItBreaks)
{
    const struct
    {
        const char* d;
        // The index counts from 0 and names the character that could not be read. In
        // "M10,20,30,40" the comma at 3 parts x from y, but the one at 6 stands between two sets,
        // where a single space is accepted and a comma is not.
        const char* result;
    } cases[] = {
        {"M10 20 30 40", "M10 20 L30 40"},
        {"M10,20,30,40", "error , at 6"},
        {"M10 20  30 40", "error 3 at 8"}, // two spaces before a further set
        {"M0 0L10-5", "M0 0 L10 -5"},
        {"M0,0 L10,10", "M0 0 L10 10"},
        {"M0 0 L 10 10", "M0 0 L10 10"},
        {"M0 0 L10 10 -5 5", "M0 0 L10 10 L-5 5"},
        {"M0 0 L10 10,5 5", "error , at 11"},
        {"M0 0 L10 10 +5 5", "error + at 12"},
        {"M0 0\tL1 1", "error \t at 4"},
        {"M0 0 Q5 5 10 0", "error Q at 5"},
        {"M0 0 T5 5", "error T at 5"},
        {"M0 0 q5 5 10 0", "error q at 5"},
        {"M0 0 t5 5", "error t at 5"},
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", "M0 0 C0 10 10 10 10 0 C10 -10 20 -10 20 0"},
        {"M10 10 c0 10 10 10 10 0 s10 -10 10 0", "M10 10 C10 20 20 20 20 10 C20 0 30 0 30 10"},
        {"M0 0 c1 1 2 2 3 3 1 1 2 2 3 3", "M0 0 C1 1 2 2 3 3 C4 4 5 5 6 6"},
        {"M0 0 A5 5 10 10 l5 0", "M0 0 L10 10 L5 0"}, // relative after A: from before the A
        {"M0 0 L10 0 L10 10 Z l5 0", "M0 0 L10 0 L10 10 Z M0 0 L15 10"},
        {"M0 0 L10 0 L10 10 Z H5", "M0 0 L10 0 L10 10 Z M0 0 L5 0"}, // H keeps the path's own y
        {"M0 0 C0 5 5 5 5 0 Z S10 5 10 0", "M0 0 C0 5 5 5 5 0 Z M0 0 C0 0 10 5 10 0"},
        {"M0 0 H10 V5 h-5 v-5 Z", "M0 0 L10 0 L10 5 L5 5 L5 0 Z"},
        {"L10 10 M0 0 L5 5", "M0 0 L5 5"}, // no current point for the first line
        {"m5 5 5 5", "M5 5 L10 10"},
        {"M0 0 a5 5 5 5", "M0 0 L5 5 L10 10"},
        {"M-.5 -.5", "M-0.5 -0.5"},
        {"M0 0 L1e2 0", "M0 0 L100 0"},
        {"M0 0 L1.5e-1 0", "M0 0 L0.15 0"},
        {"M0 0 L1E2 0", "error E at 7"}, // "E" ends the number
        {"M1.5.5 2", "M0 2"},
        {"M10", "M10 0"}, // a number missing at the end reads 0
        {"M0 0 L5", "M0 0 L5 0"},
        {"M1e400 5", "M0 5"},
        {"M1e308 0 l1e308 0 L1 1", "M1e+308 0 L1 1"}, // a point that is not finite is left out
        {"M0 0 Z Z", "M0 0"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(QString::fromUtf8(c.d)), QString::fromUtf8(c.result)) << c.d;
}

// Spaces and commas before a number are skipped, those after it are left: " ,12 " ends at 4,
// before the last space. A minus also ends a number, so "1-2" reads 1 and leaves "-2" for the next
// call. A malformed number reads 0 but is still consumed, as "1.5.5" is up to 5.
TEST(SVGPathData, NumbersOfPathData)
{
    const struct
    {
        const char* text;
        double value;
        // Where the offset stands after the call. For "x" it does not move, so a loop that relies
        // on parseNum() to advance would never end there.
        qsizetype end;
    } cases[] = {
        {"12", 12, 2},   {" ,12 ", 12, 4}, {"-3", -3, 2},     {"--3", 0, 1},  {"-", 0, 1},
        {"1.5.5", 0, 5}, {"1e2", 100, 3},  {"1e-2", 0.01, 4}, {"1e+2", 0, 2}, {"1E2", 1, 1},
        {".5", 0.5, 2},  {"5.", 5, 2},     {"1-2", 1, 1},     {"", 0, 0},     {"x", 0, 0},
    };
    for (const auto& c : cases) {
        qsizetype offset = 0;
        EXPECT_EQ(SVGPath::parseNum(QString::fromUtf8(c.text), offset), c.value) << c.text;
        EXPECT_EQ(offset, c.end) << c.text;
    }
}

TEST(SVGPathData, ABrokenPathIsDroppedWithItsError)
{
    // Must exist before the document is parsed, as the error is logged during parsing.
    CapturedLog log;
    const auto document =
        documentWithBody(R"svg(<path d="M10,20,30,40"/><path d="M0 0 L5 5"/><path d=""/>)svg");
    // One line only: the path with empty data is left out as well, but without an error.
    EXPECT_EQ(log.lines(),
              QStringList{"error = Error Domain=dStringParseError Code=1 \"could not parse , at index 6\""});
    ASSERT_EQ(document->svgRootGroup()->groupObjects().size(), 1);
    // The broken path before it is gone, so the good one is now the first child.
    const auto path = rootChild<SVGPath>(document);
    ASSERT_TRUE(path && path->path());
    EXPECT_EQ(path->path()->segmentsString(), "M0 0 L5 5");
    EXPECT_EQ(path->cachedPath()->segmentsString(), "M0 0 L5 5") << "the cached path is the path";
}

TEST(SVGPathData, ALineBreakInPathDataIsASpace)
{
    CapturedLog log;
    // The XML reader turns the line break into one space: a command after it reads, a
    // further set on an indented line meets several spaces.
    const auto document =
        documentWithBody("<path d=\"M0 0\nL10 10\"/>\n<path d=\"M0 0 L10 10\n    20 20\"/>");
    ASSERT_EQ(document->svgRootGroup()->groupObjects().size(), 1);
    EXPECT_EQ(rootChild<SVGPath>(document)->path()->segmentsString(), "M0 0 L10 10");
    // The line break and the four spaces fill 11 to 15. One space is allowed before a further set,
    // and the error names the first character after the run, the 2 at 16.
    EXPECT_EQ(log.lines(),
              QStringList{"error = Error Domain=dStringParseError Code=1 \"could not parse 2 at index 16\""});
}

// Without a current point each of these calls adds nothing, and the path stays empty instead of
// starting at a made-up origin.
TEST(SVGPathBuilder, LinesAndCurvesNeedACurrentPoint)
{
    SVGPathBuilder path;
    path.lineTo(QPointF(1, 1));
    path.curveTo(QPointF(1, 1), QPointF(2, 2), QPointF(3, 3));
    path.addArcToPoint(QPointF(1, 1), QPointF(2, 0), 1);
    path.closeSubpath();
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FALSE(path.currentPoint());
    EXPECT_TRUE(path.painterPath().isEmpty()) << "QPainterPath would have started at (0, 0)";
    EXPECT_EQ(path.boundingBox(), QRectF());
    // The winding rule is set even on an empty path; QPainterPath alone would have even-odd.
    EXPECT_EQ(path.painterPath().fillRule(), Qt::WindingFill);

    path.moveTo(QPointF(2, 2));
    path.lineTo(QPointF(5, 2));
    path.closeSubpath();
    EXPECT_EQ(path.currentPoint(), QPointF(2, 2)) << "after a close: the subpath's start";
    path.lineTo(QPointF(2, 9));
    // The line after the close starts a new subpath, so a move to (2, 2) is written out before it.
    EXPECT_EQ(path.segmentsString(), "M2 2 L5 2 Z M2 2 L2 9");
    // Two for the first move and line, one for the closing line, two for the second subpath.
    EXPECT_EQ(path.painterPath().elementCount(), 5) << "the close added the line back to the start";
}

TEST(SVGPathBuilder, ArcsFollowTheirDirection)
{
    SVGPathBuilder quarter;
    // Angles are in radians from the positive x axis, so this runs from (0, -10) to (10, 0). With
    // false the angle grows, a quarter turn here; with true it falls, and the same ends take three
    // quarters, one curve for each.
    quarter.addArc(QPointF(0, 0), 10, -M_PI_2, 0, false);
    EXPECT_EQ(rounded(quarter), "M 0 -10, C 5.523 -10 10 -5.523 10 0");

    SVGPathBuilder longWay;
    longWay.addArc(QPointF(0, 0), 10, -M_PI_2, 0, true);
    EXPECT_EQ(rounded(longWay), "M 0 -10, C -5.523 -10 -10 -5.523 -10 0, C -10 5.523 -5.523 10 0 10, "
                                "C 5.523 10 10 5.523 10 0");

    // Through a transform, after a line from the current point.
    SVGPathBuilder squeezed;
    squeezed.moveTo(QPointF(0, 0));
    // The scale applies before the shift: the arc's start (10, 0) goes to (110, 100) and its end
    // (0, 10) to (100, 105). The current point is not transformed, so the joining line starts at
    // (0, 0).
    squeezed.addArc(QPointF(0, 0), 10, 0, M_PI_2, false,
                    QTransform::fromScale(1, 0.5) * QTransform::fromTranslate(100, 100));
    EXPECT_EQ(rounded(squeezed), "M 0 0, L 110 100, C 110 102.761 105.523 105 100 105");
}

TEST(SVGPathBuilder, ArcToPointRoundsTheCornerOrDrawsALine)
{
    SVGPathBuilder corner;
    corner.moveTo(QPointF(0, 0));
    // The arc touches both sides 5 away from the corner (10, 0): a line leads to (5, 0) and the
    // curve ends at (10, 5), not at the second point.
    corner.addArcToPoint(QPointF(10, 0), QPointF(10, 10), 5);
    EXPECT_EQ(rounded(corner), "M 0 0, L 5 0, C 7.761 0 10 2.239 10 5");

    // No arc fits in these cases, so a plain line to the first point is left; the second point is
    // not reached, as the row with (20, 0) shows.
    const struct
    {
        QPointF p1;
        QPointF p2;
        double radius;
    } degenerate[] = {
        {QPointF(10, 0), QPointF(20, 0), 5},  // on one line
        {QPointF(10, 0), QPointF(10, 10), 0}, // no radius
        {QPointF(10, 0), QPointF(10, 0), 5},  // the second point is the first
    };
    for (const auto& d : degenerate) {
        SVGPathBuilder path;
        path.moveTo(QPointF(0, 0));
        path.addArcToPoint(d.p1, d.p2, d.radius);
        EXPECT_EQ(path.segmentsString(), "M0 0 L10 0");
    }
    SVGPathBuilder atTangent;
    atTangent.moveTo(QPointF(0, 0));
    atTangent.lineTo(QPointF(10, 10));
    // The corner is the current point itself, so not even a line is added.
    atTangent.addArcToPoint(QPointF(10, 10), QPointF(5, 5), 5);
    EXPECT_EQ(atTangent.segmentsString(), "M0 0 L10 10") << "the first tangent point is the current point";
}
