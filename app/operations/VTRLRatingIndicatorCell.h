#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVariant>

// The gauge of a rating between 0 and 1 (how sure a search is that an item belongs to an
// application): a 270-degree arch open at the bottom, outlined, and filled from its lower
// left end in proportion to the rating. A painter class, so the indicator widget and the
// rows of tables draw it alike.
//
// The arch is built in the frame's own y-up coordinates (angles counter-clockwise from the
// positive x axis, the frame's bottom edge at 0) and turned into Qt's coordinates once.
class VTRLRatingIndicatorCell
{
public:
    // Stroke and fill of the gauge.
    static QColor strokeColor();
    static QColor fillColor();

    // What the cell draws: a rating as a number (anything else counts as 0). Ratings outside
    // 0...1 are drawn as the nearer end.
    QVariant objectValue() const { return m_objectValue; }
    void setObjectValue(const QVariant& value) { m_objectValue = value; }
    double rating() const;

    // Draws the gauge of the object value into the frame.
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame) const;

    // The point at that angle (degrees) and radius around the centre, computed in single
    // precision as the gauge's corners are.
    static QPointF pointOnCircle(float angleDegrees, float radius, float centreX, float centreY);

    // The paths as drawn into the frame, in Qt's coordinates: the outline of the whole arch,
    // and the part filled for the rating (empty of area at 0, the whole arch at 1).
    static QPainterPath outlinePath(const QRectF& frame);
    static QPainterPath filledPath(const QRectF& frame, double rating);

private:
    QVariant m_objectValue;
};
