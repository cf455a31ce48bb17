/*
 * Turns the attributes of one gradient stop into an offset and an optional colour, with the alpha
 * applied once the colour is known.
 */
#include "app/svg/SVGStop.h"

#include "app/svg/SVGBasisElement.h"

SVGStop::SVGStop() = default;

SVGStop::~SVGStop() = default;

bool SVGStop::parseSVGElement(const SVGAttributeMap& own)
{
    using SVGAttributes::nonEmpty;
    const SVGAttributeMap attributes = SVGAttributes::mergingStyle(own);
    // Unlike the offset, a colour left from an earlier parse is dropped.
    m_color.reset();
    if (const auto offset = nonEmpty(attributes, QStringLiteral("offset"))) {
        m_offset = SVGAttributes::number(*offset);
        if (offset->endsWith(u'%'))
            m_offset /= 100;
    }
    if (const auto color = nonEmpty(attributes, QStringLiteral("stop-color")))
        m_color = SVGBasisElement::copyColorFromString(*color);
    SVGAttributes::readAlpha(m_color, attributes, QStringLiteral("stop-opacity"));
    return true;
}
