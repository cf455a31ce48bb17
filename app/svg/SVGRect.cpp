/*
 * Reads a rectangle with its corner radii and builds its outline. Parsing fits the radii to the
 * sides; newCachedPath then makes a plain rectangle or four lines and four arcs from the stored
 * fields. The setters change the fields alone, so an outline already cached stays until
 * newCachedPath runs again.
 */
#include "app/svg/SVGRect.h"

#include <algorithm>
#include <cmath>

SVGRect::SVGRect() = default;

SVGRect::~SVGRect() = default;

std::shared_ptr<SVGStandardElement> SVGRect::copy() const
{
    return std::make_shared<SVGRect>(*this);
}

bool SVGRect::parseSVGElement(const SVGAttributeMap& attributes)
{
    using SVGAttributes::number;
    const double width = number(attributes.value(QStringLiteral("width")));
    const double height = number(attributes.value(QStringLiteral("height")));
    m_rect = QRectF(number(attributes.value(QStringLiteral("x"))),
                    number(attributes.value(QStringLiteral("y"))), width, height);
    const bool usable = width > 0 || height > 0;
    const std::optional<QString> rx = SVGAttributes::nonEmpty(attributes, QStringLiteral("rx"));
    const std::optional<QString> ry = SVGAttributes::nonEmpty(attributes, QStringLiteral("ry"));
    m_rx = rx ? std::min(std::abs(number(*rx)), width * 0.5) : 0;
    m_ry = ry ? std::min(std::abs(number(*ry)), height * 0.5) : 0;
    // With width 100, height 20 and only "rx" = 30, the radii become 30 and min(30, 10) = 10.
    if ((m_rx != 0) != (m_ry != 0) && !(rx && ry)) {
        if (m_rx == 0)
            m_rx = std::min(m_ry, width * 0.5);
        else
            m_ry = std::min(m_rx, height * 0.5);
    }
    return usable && SVGStandardElement::parseSVGElement(attributes);
}

void SVGRect::newCachedPath()
{
    SVGPathBuilder path;
    if (m_rx == 0 || m_ry == 0) {
        path.addRect(m_rect);
    } else {
        const double x = m_rect.x();
        const double y = m_rect.y();
        const double w = m_rect.width();
        const double h = m_rect.height();
        // Each corner is a quarter of the circle of radius rx about the origin, squeezed
        // to ry vertically and moved to the corner's centre.
        const QTransform squeeze = QTransform::fromScale(1, m_ry / m_rx);
        // The squeeze works about the origin, so it comes before the move to the corner's centre.
        auto corner = [&](double cx, double cy, double from, double to) {
            path.addArc(QPointF(0, 0), m_rx, from, to, false, squeeze * QTransform::fromTranslate(cx, cy));
        };
        path.moveTo(QPointF(x + m_rx, y));
        path.lineTo(QPointF(x + w - m_rx, y));
        // Since y points down, -π/2 is the top of the corner and 0 its right side; the arc begins
        // where the line before it ended.
        corner(x + w - m_rx, y + m_ry, -M_PI_2, 0);
        path.lineTo(QPointF(x + w, y + h - m_ry));
        corner(x + w - m_rx, y + h - m_ry, 0, M_PI_2);
        path.lineTo(QPointF(x + m_rx, y + h));
        corner(x + m_rx, y + h - m_ry, M_PI_2, M_PI);
        path.lineTo(QPointF(x, y + m_ry));
        corner(x + m_rx, y + m_ry, M_PI, 4.71238898038469);
    }
    m_cachedPath = path;
}
