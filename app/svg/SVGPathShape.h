#pragma once

#include "app/svg/SVGStandardElement.h"

#include <optional>

// What the shapes whose geometry is a path they read (path, polyline, polygon) have in
// common: the path, shared by copies, is also the cached path.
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

private:
    std::optional<SVGPathBuilder> m_path;
};
