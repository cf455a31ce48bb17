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
    m_cachedPath = m_path;
}

void SVGPathShape::setPrivatePath(const std::optional<SVGPathBuilder>& path)
{
    m_path = path;
    newCachedPath();
}
