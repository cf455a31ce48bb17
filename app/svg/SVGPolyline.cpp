#include "app/svg/SVGPolyline.h"

SVGPolyline::SVGPolyline() = default;

SVGPolyline::~SVGPolyline() = default;

std::shared_ptr<SVGStandardElement> SVGPolyline::copy() const
{
    return std::make_shared<SVGPolyline>(*this);
}

bool SVGPolyline::parseSVGElement(const SVGAttributeMap& attributes)
{
    const std::optional<QString> points = SVGAttributes::nonEmpty(attributes, QStringLiteral("points"));
    std::optional<SVGPathBuilder> path = points ? copyPathFromPointsString(*points) : std::nullopt;
    if (!path)
        return false;
    setPrivatePath(path);
    return SVGStandardElement::parseSVGElement(attributes);
}

std::optional<SVGPathBuilder> SVGPolyline::copyPathFromPointsString(const QString& text)
{
    const std::optional<SVGAttributes::PointList> list = SVGAttributes::points(text);
    if (!list || list->loneX || list->points.isEmpty())
        return std::nullopt;
    SVGPathBuilder path;
    path.addLines(list->points);
    return path;
}
