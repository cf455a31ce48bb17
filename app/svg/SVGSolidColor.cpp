/*
 * Reads a named colour and its alpha. Both fields are emptied first, so that parsing again keeps
 * nothing from before, and the colour is read ahead of the opacity because readAlpha works on the
 * colour already stored.
 */
#include "app/svg/SVGSolidColor.h"

#include "app/svg/SVGBasisElement.h"

SVGSolidColor::SVGSolidColor() = default;

SVGSolidColor::~SVGSolidColor() = default;

bool SVGSolidColor::parseSVGElement(const SVGAttributeMap& attributes)
{
    using SVGAttributes::nonEmpty;
    m_color.reset();
    m_name.clear();
    if (const auto name = nonEmpty(attributes, QStringLiteral("xml:id")))
        m_name = *name;
    if (const auto color = nonEmpty(attributes, QStringLiteral("solid-color")))
        m_color = SVGBasisElement::copyColorFromString(*color);
    SVGAttributes::readAlpha(m_color, attributes, QStringLiteral("solid-opacity"));
    return true;
}

std::shared_ptr<SVGSolidColor> SVGSolidColor::copy() const
{
    return std::make_shared<SVGSolidColor>(*this);
}
