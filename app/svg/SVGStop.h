#pragma once

#include "app/svg/SVGAttributes.h"

#include <QColor>

#include <optional>

// A "stop" of a gradient.
class SVGStop
{
public:
    SVGStop();
    ~SVGStop();

    // The "style" attribute merged over the others; "offset" (a number, divided by 100
    // when it ends with "%"; unchanged when absent), "stop-color", and "stop-opacity" in
    // 0..1 as the colour's alpha. Always true.
    bool parseSVGElement(const SVGAttributeMap& attributes);

    // Where the stop lies along the gradient, 0..1 in normal use; not clamped.
    double offset() const { return m_offset; }
    void setOffset(double offset) { m_offset = offset; }
    std::optional<QColor> color() const { return m_color; }

private:
    double m_offset = 0;
    std::optional<QColor> m_color;
};
