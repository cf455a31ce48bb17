#pragma once

#include "app/svg/SVGGradient.h"

#include <QPointF>

// A "radialGradient" paint server: from the focal point out to the circle of the radius
// about the middle.
class SVGRadialGradient : public SVGGradient
{
public:
    SVGRadialGradient();
    ~SVGRadialGradient() override;

    // False without a non-empty "id", or with a negative "r". Otherwise the name, the units,
    // the middle ("cx", "cy") and radius ("r"), each 0.5 where absent, and the focal point:
    // the middle, with "fx" and "fy" where given.
    bool parseSVGElement(const SVGAttributeMap& attributes);

    QPointF middle() const { return m_middle; }
    void setMiddle(QPointF middle) { m_middle = middle; }
    QPointF focalPoint() const { return m_focalPoint; }
    void setFocalPoint(QPointF focalPoint) { m_focalPoint = focalPoint; }
    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }

private:
    QPointF m_middle{0.5, 0.5};
    QPointF m_focalPoint{0.5, 0.5};
    double m_radius = 0.5;
};
