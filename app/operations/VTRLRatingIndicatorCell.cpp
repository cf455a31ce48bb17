#include "app/operations/VTRLRatingIndicatorCell.h"

#include "app/kit/drawing/KitGeometry.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// The arch runs from its right end at -45° counter-clockwise to its left end at 225°.
constexpr double kRightEnd = -45.0;
constexpr double kLeftEnd = 225.0;
constexpr double kSpan = 270.0;

// The frame inset by half a point, in y-up coordinates whose origin is the frame's
// bottom-left corner shifted to x = frame.x: what the arch is measured from.
struct Geometry
{
    double x, y, w, h;
    double outerRadius, innerRadius;
    double centreX, centreY;
};

Geometry geometryOf(const QRectF& frame)
{
    Geometry g;
    g.x = frame.x() + 0.5;
    g.y = 0.5;
    g.w = frame.width() - 1.0;
    g.h = frame.height() - 1.0;
    g.outerRadius = g.h * 0.5;
    g.innerRadius = g.h * 0.5 - g.h / 5.0;
    g.centreX = g.x + g.w * 0.5;
    g.centreY = g.y + g.h * 0.5;
    return g;
}

QRectF circle(const Geometry& g, double radius)
{
    return QRectF(g.centreX - radius, g.centreY - radius, 2 * radius, 2 * radius);
}

// Adds an arc drawn in y-up coordinates: Qt's arcs turn the other way, so the angles
// change sign.
void addArc(QPainterPath& path, const QRectF& rect, double startDegrees, double endDegrees)
{
    if (path.elementCount() == 0)
        path.arcMoveTo(rect, KitGeometry::flipAngle(startDegrees));
    path.arcTo(rect, KitGeometry::flipAngle(startDegrees), KitGeometry::flipAngle(endDegrees - startDegrees));
}

QPointF corner(const Geometry& g, double angle, double radius)
{
    return VTRLRatingIndicatorCell::pointOnCircle(float(angle), float(radius), float(g.centreX),
                                                  float(g.centreY));
}

// From the y-up coordinates of the frame to Qt's, with the shift that centres the arch
// vertically: half the height of its right end's lowest point.
QTransform drawingTransform(const QRectF& frame, const Geometry& g)
{
    const double shift = -0.5 * corner(g, kRightEnd, g.outerRadius).y();
    // y' = frame.bottom - (y + shift)
    return QTransform(1, 0, 0, -1, 0, frame.y() + frame.height() - shift);
}

} // namespace

QColor VTRLRatingIndicatorCell::strokeColor()
{
    return QColor(104, 160, 207);
}

QColor VTRLRatingIndicatorCell::fillColor()
{
    return QColor(90, 136, 231);
}

double VTRLRatingIndicatorCell::rating() const
{
    bool ok = false;
    const double value = m_objectValue.toDouble(&ok);
    if (!ok || std::isnan(value))
        return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

QPointF VTRLRatingIndicatorCell::pointOnCircle(float angleDegrees, float radius, float centreX, float centreY)
{
    const float radians = angleDegrees * (float(M_PI) / 180.0f);
    return QPointF(centreX + radius * cosf(radians), centreY + radius * sinf(radians));
}

QPainterPath VTRLRatingIndicatorCell::outlinePath(const QRectF& frame)
{
    const Geometry g = geometryOf(frame);
    QPainterPath path;
    addArc(path, circle(g, g.outerRadius), kRightEnd, kLeftEnd);
    path.lineTo(corner(g, kLeftEnd, g.innerRadius));
    addArc(path, circle(g, g.innerRadius), kLeftEnd, kRightEnd);
    path.lineTo(corner(g, kRightEnd, g.outerRadius));
    return drawingTransform(frame, g).map(path);
}

QPainterPath VTRLRatingIndicatorCell::filledPath(const QRectF& frame, double rating)
{
    const Geometry g = geometryOf(frame);
    const double start = kSpan - std::clamp(std::isnan(rating) ? 0.0 : rating, 0.0, 1.0) * kSpan + kRightEnd;
    QPainterPath path;
    addArc(path, circle(g, g.outerRadius), start, kLeftEnd);
    path.lineTo(corner(g, kLeftEnd, g.innerRadius));
    addArc(path, circle(g, g.innerRadius), kLeftEnd, start);
    return drawingTransform(frame, g).map(path);
}

void VTRLRatingIndicatorCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame) const
{
    if (frame.width() <= 1.0 || frame.height() <= 1.0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(filledPath(frame, rating()), fillColor());
    painter.strokePath(outlinePath(frame), QPen(strokeColor(), 1.0));
    painter.restore();
}
