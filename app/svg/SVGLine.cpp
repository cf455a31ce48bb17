#include "app/svg/SVGLine.h"

SVGLine::SVGLine() = default;

SVGLine::~SVGLine() = default;

std::shared_ptr<SVGStandardElement> SVGLine::copy() const
{
    return std::make_shared<SVGLine>(*this);
}

bool SVGLine::parseSVGElement(const SVGAttributeMap& attributes)
{
    using SVGAttributes::number;
    m_startPoint = QPointF(number(attributes.value(QStringLiteral("x1"))),
                           number(attributes.value(QStringLiteral("y1"))));
    m_endPoint = QPointF(number(attributes.value(QStringLiteral("x2"))),
                         number(attributes.value(QStringLiteral("y2"))));
    SVGStandardElement::parseSVGElement(attributes);
    if (!m_strokeColor)
        m_strokeColor = SVGCreateDeviceRGBColor(0, 0, 0, 1);
    return true;
}
