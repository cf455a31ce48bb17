#pragma once

#include "app/svg/SVGStandardElement.h"

#include <QPointF>

// An "ellipse" element.
class SVGEllipse : public SVGStandardElement
{
public:
    SVGEllipse();
    ~SVGEllipse() override;

    // False unless "cx", "cy", "rx" and "ry" are all present. Then the presentation
    // attributes.
    bool parseSVGElement(const SVGAttributeMap& attributes) override;
    std::shared_ptr<SVGStandardElement> copy() const override;
    // (cx - rx, cy - ry, 2rx, 2ry)
    QRectF boundingBox() const override;
    // The ellipse inscribed in the bounding box.
    void newCachedPath() override;

    QPointF middle() const { return m_middle; }
    double radius_x() const { return m_radiusX; }
    double radius_y() const { return m_radiusY; }
    void setPrivateMiddle(QPointF middle) { m_middle = middle; }
    void setPrivateRadius_x(double rx) { m_radiusX = rx; }
    void setPrivateRadius_y(double ry) { m_radiusY = ry; }

private:
    QPointF m_middle;
    double m_radiusX = 0;
    double m_radiusY = 0;
};
