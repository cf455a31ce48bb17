/*
 * Turns a list of points, or a path handed in, into the outline such a shape draws. The points are
 * read first and the presentation attributes only once they have given a path. Each new path goes
 * through setPrivatePath, so that the stored path and the cached one used for drawing stay equal.
 */
#include "app/svg/SVGPathShape.h"

SVGPathShape::SVGPathShape() = default;

SVGPathShape::SVGPathShape(const SVGPathShape& other) = default;

SVGPathShape::~SVGPathShape() = default;

QRectF SVGPathShape::boundingBox() const
{
    return m_path ? m_path->boundingBox() : QRectF();
}

void SVGPathShape::newCachedPath()
{
    // Without a path the cache becomes empty as well, and drawing then stops before it paints.
    m_cachedPath = m_path;
}

void SVGPathShape::setPrivatePath(const std::optional<SVGPathBuilder>& path)
{
    m_path = path;
    newCachedPath();
}

std::optional<SVGPathBuilder> SVGPathShape::pathFromPoints(const QString& text, bool closed)
{
    const std::optional<SVGAttributes::PointList> list = SVGAttributes::points(text);
    if (!list || list->points.isEmpty() || (list->loneX && !closed))
        return std::nullopt;
    SVGPathBuilder path;
    path.addLines(list->points);
    if (closed)
        path.closeSubpath();
    return path;
}

bool SVGPathShape::parsePoints(const SVGAttributeMap& attributes, bool closed)
{
    const std::optional<QString> points = SVGAttributes::nonEmpty(attributes, QStringLiteral("points"));
    std::optional<SVGPathBuilder> path = points ? pathFromPoints(*points, closed) : std::nullopt;
    if (!path)
        return false;
    setPrivatePath(path);
    return SVGStandardElement::parseSVGElement(attributes);
}
