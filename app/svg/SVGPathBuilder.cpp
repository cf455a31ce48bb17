#include "app/svg/SVGPathBuilder.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double kTwoPi = 2 * M_PI;

bool isFinite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Equal but for the rounding of the sines and cosines that placed one of them.
bool nearlyEqual(QPointF a, QPointF b)
{
    auto near = [](double u, double v) {
        return std::abs(u - v) <= 1e-9 * std::max({1.0, std::abs(u), std::abs(v)});
    };
    return near(a.x(), b.x()) && near(a.y(), b.y());
}

// The cosine and sine of an angle, exact where they are 0 or 1 up to rounding, so that
// arcs between multiples of a right angle end exactly where they should.
QPointF unitVector(double angle)
{
    auto snapped = [](double v) {
        if (std::abs(v) < 1e-12)
            return 0.0;
        if (std::abs(v) > 1 - 1e-12)
            return v > 0 ? 1.0 : -1.0;
        return v;
    };
    return QPointF(snapped(std::cos(angle)), snapped(std::sin(angle)));
}

// The shortest text that reads back as the same number; zero without a sign.
void appendNumber(QString& out, double value)
{
    if (value == 0)
        value = 0;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(QLatin1StringView(buffer, result.ptr - buffer));
}

} // namespace

SVGPathBuilder::SVGPathBuilder()
{
    m_path.setFillRule(Qt::WindingFill);
}

void SVGPathBuilder::moveTo(QPointF point)
{
    if (!isFinite(point))
        return;
    if (!m_segments.isEmpty() && m_segments.last().kind == SegmentKind::Move)
        m_segments.last().points[0] = point;
    else
        m_segments.append({SegmentKind::Move, {point}});
    m_path.moveTo(point);
    m_current = point;
    m_subpathStart = point;
    m_closed = false;
}

void SVGPathBuilder::startPendingSubpath()
{
    if (!m_closed)
        return;
    m_segments.append({SegmentKind::Move, {*m_current}});
    m_subpathStart = *m_current;
    m_closed = false;
}

void SVGPathBuilder::lineTo(QPointF point)
{
    if (!m_current || !isFinite(point))
        return;
    startPendingSubpath();
    if (point == *m_current)
        return;
    m_segments.append({SegmentKind::Line, {point}});
    m_path.lineTo(point);
    m_current = point;
}

void SVGPathBuilder::curveTo(QPointF control1, QPointF control2, QPointF end)
{
    if (!m_current || !isFinite(control1) || !isFinite(control2) || !isFinite(end))
        return;
    startPendingSubpath();
    if (control1 == *m_current && control2 == *m_current && end == *m_current)
        return;
    m_segments.append({SegmentKind::Curve, {control1, control2, end}});
    m_path.cubicTo(control1, control2, end);
    m_current = end;
}

void SVGPathBuilder::closeSubpath()
{
    // A lone move is no subpath to close (QPainterPath ignores it as well); closing twice
    // changes nothing.
    if (!m_current || m_closed || (m_segments.size() == 1 && m_segments.first().kind == SegmentKind::Move))
        return;
    m_segments.append({SegmentKind::Close, {m_subpathStart}});
    m_path.closeSubpath();
    m_current = m_subpathStart;
    m_closed = true;
}

void SVGPathBuilder::addArc(QPointF centre, double radius, double startAngle, double endAngle, bool clockwise,
                            const QTransform& transform)
{
    if (!isFinite(centre) || !std::isfinite(radius) || !std::isfinite(startAngle) || !std::isfinite(endAngle))
        return;
    double sweep = endAngle - startAngle;
    if (!clockwise) {
        if (sweep < 0)
            sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
        sweep = std::min(sweep, kTwoPi);
    } else {
        if (sweep > 0)
            sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
        sweep = std::max(sweep, -kTwoPi);
    }
    auto place = [&](QPointF unit) { return transform.map(centre + radius * unit); };
    const QPointF start = place(unitVector(startAngle));
    if (!m_current)
        moveTo(start);
    else if (!nearlyEqual(start, *m_current))
        lineTo(start);
    // Quarter turns at most per cubic: a quarter circle is within 0.03 % of its curve. The
    // small allowance keeps a quarter given in rounded radians one piece.
    const int pieces = int(std::ceil(std::abs(sweep) / M_PI_2 - 1e-9));
    const double step = pieces > 0 ? sweep / pieces : 0;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < pieces; ++i) {
        const double a0 = startAngle + i * step;
        const double a1 = i + 1 == pieces ? startAngle + sweep : a0 + step;
        const QPointF p0 = unitVector(a0);
        const QPointF p1 = unitVector(a1);
        const QPointF c1 = p0 + k * QPointF(-p0.y(), p0.x());
        const QPointF c2 = p1 - k * QPointF(-p1.y(), p1.x());
        curveTo(place(c1), place(c2), place(p1));
    }
}

void SVGPathBuilder::addArcToPoint(QPointF tangentPoint1, QPointF tangentPoint2, double radius)
{
    if (!m_current || !isFinite(tangentPoint1) || !isFinite(tangentPoint2))
        return;
    const QPointF p0 = *m_current;
    const QPointF in = p0 - tangentPoint1;
    const QPointF out = tangentPoint2 - tangentPoint1;
    const double inLength = std::hypot(in.x(), in.y());
    const double outLength = std::hypot(out.x(), out.y());
    const double cross = in.x() * out.y() - in.y() * out.x();
    if (!(radius > 0) || !std::isfinite(radius) || inLength == 0 || outLength == 0 ||
        std::abs(cross) <= 1e-12 * inLength * outLength) {
        lineTo(tangentPoint1);
        return;
    }
    // The angle at tangentPoint1 between the two lines; the arc touches each line at the
    // distance radius / tan(angle / 2) from it.
    const double cosine =
        std::clamp((in.x() * out.x() + in.y() * out.y()) / (inLength * outLength), -1.0, 1.0);
    const double angle = std::acos(cosine);
    const double distance = radius / std::tan(angle / 2);
    const QPointF inUnit = in / inLength;
    const QPointF outUnit = out / outLength;
    const QPointF t1 = tangentPoint1 + inUnit * distance;
    const QPointF t2 = tangentPoint1 + outUnit * distance;
    QPointF bisector = inUnit + outUnit;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = tangentPoint1 + bisector * (radius / std::sin(angle / 2));
    // Turning towards growing angles (from the first line to the second) is the arc with
    // clockwise false.
    const bool clockwise = cross > 0;
    lineTo(t1);
    addArc(centre, radius, std::atan2(t1.y() - centre.y(), t1.x() - centre.x()),
           std::atan2(t2.y() - centre.y(), t2.x() - centre.x()), clockwise);
}

void SVGPathBuilder::addLines(const QList<QPointF>& points)
{
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i == 0)
            moveTo(points[i]);
        else
            lineTo(points[i]);
    }
}

void SVGPathBuilder::addEllipseInRect(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    if (!isFinite(r.topLeft()) || !isFinite(r.bottomRight()))
        return;
    const QPointF centre = r.center();
    const double rx = r.width() / 2;
    const double ry = r.height() / 2;
    // A unit circle stretched onto the rectangle, starting at its right end.
    moveTo(QPointF(centre.x() + rx, centre.y()));
    addArc(QPointF(0, 0), 1, 0, kTwoPi, false, QTransform(rx, 0, 0, ry, centre.x(), centre.y()));
    closeSubpath();
}

void SVGPathBuilder::addRect(const QRectF& rect)
{
    moveTo(rect.topLeft());
    lineTo(QPointF(rect.right(), rect.top()));
    lineTo(rect.bottomRight());
    lineTo(QPointF(rect.left(), rect.bottom()));
    closeSubpath();
}

QRectF SVGPathBuilder::boundingBox() const
{
    if (m_segments.isEmpty())
        return QRectF();
    return m_path.boundingRect();
}

QString SVGPathBuilder::segmentsString() const
{
    QString out;
    for (const Segment& s : m_segments) {
        if (!out.isEmpty())
            out.append(u' ');
        int count = 1;
        switch (s.kind) {
        case SegmentKind::Move:
            out.append(u'M');
            break;
        case SegmentKind::Line:
            out.append(u'L');
            break;
        case SegmentKind::Curve:
            out.append(u'C');
            count = 3;
            break;
        case SegmentKind::Close:
            out.append(u'Z');
            count = 0;
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                out.append(u' ');
            appendNumber(out, s.points[i].x());
            out.append(u' ');
            appendNumber(out, s.points[i].y());
        }
    }
    return out;
}
