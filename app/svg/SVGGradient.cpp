/*
 * Keeps a gradient's stops in the order they were added and answers for them by index, with
 * fallback values for an index out of range.
 */
#include "app/svg/SVGGradient.h"

#include "app/svg/SVGStop.h"

SVGGradient::SVGGradient() = default;

SVGGradient::~SVGGradient() = default;

bool SVGGradient::addStopElement(const std::shared_ptr<SVGStop>& stop)
{
    // Null is refused here because the two lookups below check only the index before they
    // dereference a stop.
    if (!stop)
        return false;
    m_stopElements.append(stop);
    return true;
}

double SVGGradient::offsetForStopAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_stopElements.size() ? m_stopElements[index]->offset() : 0;
}

std::optional<QColor> SVGGradient::colorForStopAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_stopElements.size() ? m_stopElements[index]->color() : std::nullopt;
}

bool SVGGradient::parseNameAndUnits(const SVGAttributeMap& attributes)
{
    const std::optional<QString> id = SVGAttributes::nonEmpty(attributes, QStringLiteral("id"));
    if (!id)
        return false;
    m_name = *id;
    // Any other value, or none, selects fractions of the box.
    m_userSpaceOnUse = attributes.value(QStringLiteral("gradientUnits")) == u"userSpaceOnUse";
    return true;
}
