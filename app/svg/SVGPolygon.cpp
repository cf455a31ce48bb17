/*
 * Reads an element whose points are joined into a closed outline, by handing the base class's
 * point reading the flag that closes it.
 */
#include "app/svg/SVGPolygon.h"

SVGPolygon::SVGPolygon() = default;

SVGPolygon::~SVGPolygon() = default;

std::shared_ptr<SVGStandardElement> SVGPolygon::copy() const
{
    return std::make_shared<SVGPolygon>(*this);
}

bool SVGPolygon::parseSVGElement(const SVGAttributeMap& attributes)
{
    return parsePoints(attributes, true);
}

std::optional<SVGPathBuilder> SVGPolygon::copyPathFromPointsString(const QString& text)
{
    return pathFromPoints(text, true);
}
