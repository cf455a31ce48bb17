/*
 * Reads a gradient's vector once the base class has accepted its name and units; if that is
 * refused, the points keep the values they had.
 */
#include "app/svg/SVGLinearGradient.h"

SVGLinearGradient::SVGLinearGradient() = default;

SVGLinearGradient::~SVGLinearGradient() = default;

bool SVGLinearGradient::parseSVGElement(const SVGAttributeMap& attributes)
{
    if (!parseNameAndUnits(attributes))
        return false;
    auto coordinate = [&attributes](const QString& key, double absent) {
        return SVGAttributes::presentNumber(attributes, key).value_or(absent);
    };
    m_p1 = QPointF(coordinate(QStringLiteral("x1"), 0), coordinate(QStringLiteral("y1"), 0));
    m_p2 = QPointF(coordinate(QStringLiteral("x2"), 1), coordinate(QStringLiteral("y2"), 0));
    return true;
}
