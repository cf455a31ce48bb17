#include "app/svg/SVGPolygon.h"

SVGPolygon::SVGPolygon() = default;

SVGPolygon::~SVGPolygon() = default;

std::shared_ptr<SVGStandardElement> SVGPolygon::copy() const
{
    return std::make_shared<SVGPolygon>(*this);
}

bool SVGPolygon::parseSVGElement(const SVGAttributeMap& attributes)
{
    const std::optional<QString> points = SVGAttributes::nonEmpty(attributes, QStringLiteral("points"));
    std::optional<SVGPathBuilder> path = points ? copyPathFromPointsString(*points) : std::nullopt;
    if (!path)
        return false;
    setPrivatePath(path);
    return SVGStandardElement::parseSVGElement(attributes);
}

std::optional<SVGPathBuilder> SVGPolygon::copyPathFromPointsString(const QString& text)
{
    const std::optional<SVGAttributes::PointList> list = SVGAttributes::points(text);
    if (!list || list->points.isEmpty())
        return std::nullopt;
    SVGPathBuilder path;
    path.addLines(list->points);
    path.closeSubpath();
    return path;
}
