#pragma once

#include "app/svg/SVGStandardElement.h"

#include <optional>

// What the shapes whose geometry is a path they read (path, polyline, polygon) have in
// common: the path, shared by copies, is also the cached path; and, for polylines and
// polygons, the reading of their points.
class SVGPathShape : public SVGStandardElement
{
public:
    ~SVGPathShape() override;

    // The path's box without its control points; the zero rectangle without a path.
    QRectF boundingBox() const override;
    // The cached path is the path itself.
    void newCachedPath() override;

    const std::optional<SVGPathBuilder>& path() const { return m_path; }
    // Stores the path and makes it the cached path.
    void setPrivatePath(const std::optional<SVGPathBuilder>& path);

protected:
    SVGPathShape();
    SVGPathShape(const SVGPathShape& other);

    // Polylines and polygons: the path through the points of a "points" text, closed or
    // not; nothing when the text has fewer than two pieces or no point, and, for an open
    // path, when an x has no y (a closed one ignores it).
    static std::optional<SVGPathBuilder> pathFromPoints(const QString& text, bool closed);
    // Reads a non-empty "points" into the path, then the presentation attributes; false
    // when it gives no path.
    bool parsePoints(const SVGAttributeMap& attributes, bool closed);

private:
    std::optional<SVGPathBuilder> m_path;
};
