#pragma once

#include "app/svg/SVGText.h"

// A "tspan" element. Inside a text it takes its fill colour, reference and opacity from
// that text (its parent); everything else is its own or follows its group, as for any
// element. A span directly in a group is a text of its own.
class SVGTextTSpan : public SVGText
{
public:
    SVGTextTSpan();
    ~SVGTextTSpan() override;

    std::shared_ptr<SVGStandardElement> copy() const override;

    // The text or span that holds this span (it owns the span), or null.
    SVGText* super_SVGText() const { return m_superText; }
    void setSuper_SVGText(SVGText* text) { m_superText = text; }

protected:
    // The copy belongs to no text until one adds it.
    SVGTextTSpan(const SVGTextTSpan& other);
    const SVGText* parentText() const override { return m_superText; }
    // The parent text, else the group.
    const SVGStandardElement* fillParent() const override;

private:
    SVGText* m_superText = nullptr;
};
