/*
 * Turns the four geometry attributes of an ellipse into a centre and two radii, from which the
 * bounding box and then the cached path are derived.
 */
#include "app/svg/SVGEllipse.h"

SVGEllipse::SVGEllipse() = default;

SVGEllipse::~SVGEllipse() = default;

std::shared_ptr<SVGStandardElement> SVGEllipse::copy() const
{
    return std::make_shared<SVGEllipse>(*this);
}

bool SVGEllipse::parseSVGElement(const SVGAttributeMap& attributes)
{
    using SVGAttributes::presentNumber;
    const auto cx = presentNumber(attributes, QStringLiteral("cx"));
    const auto cy = presentNumber(attributes, QStringLiteral("cy"));
    const auto rx = presentNumber(attributes, QStringLiteral("rx"));
    const auto ry = presentNumber(attributes, QStringLiteral("ry"));
    // Nothing is stored until all four numbers are there, so a failed parse leaves the earlier
    // geometry as it was.
    if (!cx || !cy || !rx || !ry)
        return false;
    m_middle = QPointF(*cx, *cy);
    m_radiusX = *rx;
    m_radiusY = *ry;
    return SVGStandardElement::parseSVGElement(attributes);
}

QRectF SVGEllipse::boundingBox() const
{
    // Centre (10, 20) with radii 4 and 3 gives (6, 17, 8, 6).
    return QRectF(m_middle.x() - m_radiusX, m_middle.y() - m_radiusY, 2 * m_radiusX, 2 * m_radiusY);
}

void SVGEllipse::newCachedPath()
{
    SVGPathBuilder path;
    path.addEllipseInRect(boundingBox());
    m_cachedPath = path;
}
