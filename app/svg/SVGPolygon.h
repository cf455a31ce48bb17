#pragma once

#include "app/svg/SVGPathShape.h"

#include <QString>

#include <optional>

// A "polygon" element: lines through its points, closed.
class SVGPolygon : public SVGPathShape
{
public:
    SVGPolygon();
    ~SVGPolygon() override;

    // False without a non-empty "points" that gives a path; then the presentation
    // attributes.
    bool parseSVGElement(const SVGAttributeMap& attributes) override;
    // Shares the path with the original.
    std::shared_ptr<SVGStandardElement> copy() const override;

    // The closed path through the points of a "points" text (an x without a y is
    // ignored); nothing when the text has fewer than two pieces or no point.
    static std::optional<SVGPathBuilder> copyPathFromPointsString(const QString& text);
};
