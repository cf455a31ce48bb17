/*
 * Reads an element whose points stay an open line; the false handed to the base class makes a last
 * x without a y fail.
 */
#include "app/svg/SVGPolyline.h"

SVGPolyline::SVGPolyline() = default;

SVGPolyline::~SVGPolyline() = default;

std::shared_ptr<SVGStandardElement> SVGPolyline::copy() const
{
    return std::make_shared<SVGPolyline>(*this);
}

bool SVGPolyline::parseSVGElement(const SVGAttributeMap& attributes)
{
    return parsePoints(attributes, false);
}

std::optional<SVGPathBuilder> SVGPolyline::copyPathFromPointsString(const QString& text)
{
    return pathFromPoints(text, false);
}
