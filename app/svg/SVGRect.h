#pragma once

#include "app/svg/SVGStandardElement.h"

#include <QRectF>

// A "rect" element, with corners rounded by the radii rx and ry.
class SVGRect : public SVGStandardElement
{
public:
    SVGRect();
    ~SVGRect() override;

    // "x", "y", "width", "height" (0 when absent); usable when one side is positive. The
    // radii: each given one's magnitude, at most half its side; when only one of them is
    // not 0 and not both were given, the other takes its value, at most half its own
    // side. Then the presentation attributes. False when not usable.
    bool parseSVGElement(const SVGAttributeMap& attributes) override;
    std::shared_ptr<SVGStandardElement> copy() const override;
    QRectF boundingBox() const override { return m_rect; }
    // The rectangle, or with both radii the rounded outline: from (x + rx, y) clockwise on
    // screen round to where it began, not closed.
    void newCachedPath() override;

    QRectF rect() const { return m_rect; }
    double radiusX() const { return m_rx; }
    double radiusY() const { return m_ry; }
    void setPrivateRect(const QRectF& rect) { m_rect = rect; }
    void setPrivateRadiusX(double rx) { m_rx = rx; }
    void setPrivateRadiusY(double ry) { m_ry = ry; }

private:
    QRectF m_rect;
    double m_rx = 0;
    double m_ry = 0;
};
