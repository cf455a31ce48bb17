#include "app/svg/SVGLinearGradient.h"

#include "app/svg/SVGStop.h"

SVGLinearGradient::SVGLinearGradient() = default;

SVGLinearGradient::~SVGLinearGradient() = default;

bool SVGLinearGradient::parseSVGElement(const SVGAttributeMap& attributes)
{
    const std::optional<QString> id = SVGAttributes::nonEmpty(attributes, QStringLiteral("id"));
    if (!id)
        return false;
    m_name = *id;
    m_userSpaceOnUse = attributes.value(QStringLiteral("gradientUnits")) == u"userSpaceOnUse";
    auto coordinate = [&attributes](const QString& key, double absent) {
        return SVGAttributes::presentNumber(attributes, key).value_or(absent);
    };
    m_p1 = QPointF(coordinate(QStringLiteral("x1"), 0), coordinate(QStringLiteral("y1"), 0));
    m_p2 = QPointF(coordinate(QStringLiteral("x2"), 1), coordinate(QStringLiteral("y2"), 0));
    return true;
}

bool SVGLinearGradient::addStopElement(const std::shared_ptr<SVGStop>& stop)
{
    if (!stop)
        return false;
    m_stopElements.append(stop);
    return true;
}

double SVGLinearGradient::offsetForStopAtIndex(qsizetype index) const
{
    return SVGStops::offsetAt(m_stopElements, index);
}

std::optional<QColor> SVGLinearGradient::colorForStopAtIndex(qsizetype index) const
{
    return SVGStops::colorAt(m_stopElements, index);
}
