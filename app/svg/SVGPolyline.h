#pragma once

#include "app/svg/SVGPathShape.h"

#include <QString>

#include <optional>

// A "polyline" element: lines through its points, left open.
class SVGPolyline : public SVGPathShape
{
public:
    SVGPolyline();
    ~SVGPolyline() override;

    // False without a non-empty "points" that gives a path; then the presentation
    // attributes.
    bool parseSVGElement(const SVGAttributeMap& attributes) override;
    // Shares the path with the original.
    std::shared_ptr<SVGStandardElement> copy() const override;

    // The path through the points of a "points" text; nothing when the text has fewer
    // than two pieces, no point, or an x without a y.
    static std::optional<SVGPathBuilder> copyPathFromPointsString(const QString& text);
};
