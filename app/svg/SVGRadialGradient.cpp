/*
 * Reads the geometry of a radial gradient; the numbers are kept as given and meet the element's
 * box only when a path is filled.
 */
#include "app/svg/SVGRadialGradient.h"

SVGRadialGradient::SVGRadialGradient() = default;

SVGRadialGradient::~SVGRadialGradient() = default;

bool SVGRadialGradient::parseSVGElement(const SVGAttributeMap& attributes)
{
    auto present = [&attributes](const QString& key) {
        return SVGAttributes::presentNumber(attributes, key);
    };
    const std::optional<double> r = present(QStringLiteral("r"));
    if ((r && *r < 0) || !parseNameAndUnits(attributes))
        return false;
    m_middle =
        QPointF(present(QStringLiteral("cx")).value_or(0.5), present(QStringLiteral("cy")).value_or(0.5));
    m_radius = r.value_or(0.5);
    // The middle has to be set before this: "cx" 0.3 with "fy" 0.2 gives (0.3, 0.2).
    m_focalPoint = QPointF(present(QStringLiteral("fx")).value_or(m_middle.x()),
                           present(QStringLiteral("fy")).value_or(m_middle.y()));
    return true;
}
