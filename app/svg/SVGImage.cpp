#include "app/svg/SVGImage.h"

SVGImage::SVGImage() = default;

SVGImage::~SVGImage() = default;

std::shared_ptr<SVGStandardElement> SVGImage::copy() const
{
    return std::make_shared<SVGImage>(*this);
}

bool SVGImage::parseSVGElement(const SVGAttributeMap& attributes, const QUrl& fileURL)
{
    using SVGAttributes::presentNumber;
    m_originalURL = fileURL;
    m_x = presentNumber(attributes, QStringLiteral("x")).value_or(0);
    m_y = presentNumber(attributes, QStringLiteral("y")).value_or(0);
    m_width = presentNumber(attributes, QStringLiteral("width")).value_or(100);
    m_height = presentNumber(attributes, QStringLiteral("height")).value_or(100);
    const auto href = attributes.constFind(QStringLiteral("xlink:href"));
    m_xlinkHref = href == attributes.constEnd() ? QString() : *href;
    return SVGStandardElement::parseSVGElement(attributes);
}
