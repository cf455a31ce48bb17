#pragma once

#include "app/svg/SVGStandardElement.h"

#include <QPointF>

// A "circle" element.
class SVGCircle : public SVGStandardElement
{
public:
    SVGCircle();
    ~SVGCircle() override;

    // False without "r"; "cx" and "cy" are 0 when absent. Then the presentation attributes.
    bool parseSVGElement(const SVGAttributeMap& attributes) override;
    std::shared_ptr<SVGStandardElement> copy() const override;
    // (cx - r, cy - r, 2r, 2r)
    QRectF boundingBox() const override;
    // The circle inscribed in the bounding box.
    void newCachedPath() override;

    QPointF middle() const { return m_middle; }
    double radius() const { return m_radius; }
    void setPrivateMiddle(QPointF middle) { m_middle = middle; }
    void setPrivateRadius(double radius) { m_radius = radius; }

private:
    QPointF m_middle;
    double m_radius = 0;
};
