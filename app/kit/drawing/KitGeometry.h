#pragma once

#include <QPointF>
#include <QRectF>

// Geometry of the kit. One interface point is one logical pixel. Views that are laid out
// or drawn with the origin at the bottom left (y up) compute their frames that way, with
// their own roundings, and turn them into Qt's top-left coordinates once, here.
namespace KitGeometry {

// A y-up rectangle in a view of that height as a Qt rectangle: y' = height - y - h.
QRectF flipRect(const QRectF& rect, qreal height);
// A y-up point in a view of that height: y' = height - y.
QPointF flipPoint(const QPointF& point, qreal height);
// An angle of a y-up drawing, in degrees counter-clockwise, as Qt turns (clockwise on
// screen for positive angles): its sign changes.
qreal flipAngle(qreal degrees);

// The roundings layout rules name: "rounded up", "rounded down" and "to the nearest
// point" (halves away from zero).
qreal roundedUp(qreal value);
qreal roundedDown(qreal value);
qreal roundedToNearest(qreal value);

} // namespace KitGeometry
