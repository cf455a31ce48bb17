/*
 * Reads the two end points of a line and strokes the segment between them. The path is kept in
 * m_line between draws, and the end point setters drop it so that the next draw builds it from the
 * new points.
 */
#include "app/svg/SVGLine.h"

#include "app/svg/SVGPathClipping.h"

#include <QPainter>

SVGLine::SVGLine() = default;

SVGLine::~SVGLine() = default;

std::shared_ptr<SVGStandardElement> SVGLine::copy() const
{
    return std::make_shared<SVGLine>(*this);
}

bool SVGLine::parseSVGElement(const SVGAttributeMap& attributes)
{
    using SVGAttributes::number;
    m_startPoint = QPointF(number(attributes.value(QStringLiteral("x1"))),
                           number(attributes.value(QStringLiteral("y1"))));
    m_endPoint = QPointF(number(attributes.value(QStringLiteral("x2"))),
                         number(attributes.value(QStringLiteral("y2"))));
    SVGStandardElement::parseSVGElement(attributes);
    // Tested after the base class has parsed, so a colour found there is kept.
    if (!m_strokeColor)
        m_strokeColor = SVGCreateDeviceRGBColor(0, 0, 0, 1);
    return true;
}

void SVGLine::drawInCGContext(QPainter& painter)
{
    if (strokeForbidden())
        return;
    const QTransform t = transform();
    if (!isFinite(t))
        return;
    if (!m_line) {
        m_line.emplace(m_startPoint);
        m_line->lineTo(m_endPoint);
    }
    painter.save();
    painter.setTransform(t, true);
    // visibleStroke works from the painter's pen and combined transform, so both must be set
    // before it.
    if (setStrokeStyleForContext(painter, preferredStrokeColor())) {
        if (const std::optional<QPainterPath> visible = SVGPathClipping::visibleStroke(*m_line, painter))
            painter.strokePath(*visible, painter.pen());
    }
    painter.restore();
}
