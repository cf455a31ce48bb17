/*
 * Copies a span without its link to the text that holds it, and looks for inherited fill there
 * before the group.
 */
#include "app/svg/SVGTextTSpan.h"

SVGTextTSpan::SVGTextTSpan() = default;

SVGTextTSpan::~SVGTextTSpan() = default;

SVGTextTSpan::SVGTextTSpan(const SVGTextTSpan& other) : SVGText(other) {}

std::shared_ptr<SVGStandardElement> SVGTextTSpan::copy() const
{
    return std::shared_ptr<SVGTextTSpan>(new SVGTextTSpan(*this));
}

const SVGStandardElement* SVGTextTSpan::fillParent() const
{
    if (m_superText)
        return m_superText;
    return superGroup();
}
