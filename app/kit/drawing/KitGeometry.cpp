/*
 * Converts between y-up and y-down coordinates and names the roundings used in layout; flipping
 * twice with the same height gives the first value back.
 */
#include "app/kit/drawing/KitGeometry.h"

#include <cmath>

namespace KitGeometry {

// In a height of 100, a rectangle at y 10, 20 high, lands at 70.
QRectF flipRect(const QRectF& rect, qreal height)
{
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

QPointF flipPoint(const QPointF& point, qreal height)
{
    return QPointF(point.x(), height - point.y());
}

qreal flipAngle(qreal degrees)
{
    return -degrees;
}

qreal roundedUp(qreal value)
{
    return std::ceil(value);
}

qreal roundedDown(qreal value)
{
    return std::floor(value);
}

qreal roundedToNearest(qreal value)
{
    return std::round(value);
}

} // namespace KitGeometry
