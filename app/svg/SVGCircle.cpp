/*
 * Reads a circle from its attributes and makes its path from its bounding box, so a change of
 * centre or radius shows in the next path built.
 */
#include "app/svg/SVGCircle.h"

SVGCircle::SVGCircle() = default;

SVGCircle::~SVGCircle() = default;

std::shared_ptr<SVGStandardElement> SVGCircle::copy() const
{
    return std::make_shared<SVGCircle>(*this);
}

bool SVGCircle::parseSVGElement(const SVGAttributeMap& attributes)
{
    // An empty "r" counts as present and reads 0; without the key the fields stay untouched and
    // the base class reads nothing.
    const std::optional<double> r = SVGAttributes::presentNumber(attributes, QStringLiteral("r"));
    if (!r)
        return false;
    m_radius = *r;
    m_middle = QPointF(SVGAttributes::number(attributes.value(QStringLiteral("cx"))),
                       SVGAttributes::number(attributes.value(QStringLiteral("cy"))));
    return SVGStandardElement::parseSVGElement(attributes);
}

QRectF SVGCircle::boundingBox() const
{
    return QRectF(m_middle.x() - m_radius, m_middle.y() - m_radius, 2 * m_radius, 2 * m_radius);
}

void SVGCircle::newCachedPath()
{
    SVGPathBuilder path;
    path.addEllipseInRect(boundingBox());
    m_cachedPath = path;
}
