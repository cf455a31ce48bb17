#include "app/svg/SVGRadialGradient.h"

#include "app/svg/SVGStop.h"

SVGRadialGradient::SVGRadialGradient() = default;

SVGRadialGradient::~SVGRadialGradient() = default;

bool SVGRadialGradient::parseSVGElement(const SVGAttributeMap& attributes)
{
    const std::optional<QString> id = SVGAttributes::nonEmpty(attributes, QStringLiteral("id"));
    if (!id)
        return false;
    auto present = [&attributes](const QString& key) {
        return SVGAttributes::presentNumber(attributes, key);
    };
    const std::optional<double> r = present(QStringLiteral("r"));
    if (r && *r < 0)
        return false;
    m_name = *id;
    m_userSpaceOnUse = attributes.value(QStringLiteral("gradientUnits")) == u"userSpaceOnUse";
    m_middle =
        QPointF(present(QStringLiteral("cx")).value_or(0.5), present(QStringLiteral("cy")).value_or(0.5));
    m_radius = r.value_or(0.5);
    m_focalPoint = QPointF(present(QStringLiteral("fx")).value_or(m_middle.x()),
                           present(QStringLiteral("fy")).value_or(m_middle.y()));
    return true;
}

bool SVGRadialGradient::addStopElement(const std::shared_ptr<SVGStop>& stop)
{
    if (!stop)
        return false;
    m_stopElements.append(stop);
    return true;
}

double SVGRadialGradient::offsetForStopAtIndex(qsizetype index) const
{
    return SVGStops::offsetAt(m_stopElements, index);
}

std::optional<QColor> SVGRadialGradient::colorForStopAtIndex(qsizetype index) const
{
    return SVGStops::colorAt(m_stopElements, index);
}
