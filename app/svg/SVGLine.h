#pragma once

#include "app/svg/SVGStandardElement.h"

#include <QPainterPath>
#include <QPointF>

#include <optional>

// A "line" element. Unlike the other shapes it is stroked black when it has no stroke
// colour of its own, and it is never filled.
class SVGLine : public SVGStandardElement
{
public:
    SVGLine();
    ~SVGLine() override;

    // "x1", "y1", "x2", "y2" (0 when absent), the presentation attributes, and an opaque
    // black stroke colour when it has none of its own. Always true.
    bool parseSVGElement(const SVGAttributeMap& attributes) override;
    std::shared_ptr<SVGStandardElement> copy() const override;
    // Strokes the line from the start to the end point under the element's transform,
    // in the colour of the solid colour its stroke refers to, else its stroke colour;
    // nothing when its stroke is "none".
    void drawInCGContext(QPainter& painter) override;

    QPointF startPoint() const { return m_startPoint; }
    QPointF endPoint() const { return m_endPoint; }
    void setPrivateStartPoint(QPointF point)
    {
        m_startPoint = point;
        m_line.reset();
    }
    void setPrivateEndPoint(QPointF point)
    {
        m_endPoint = point;
        m_line.reset();
    }

private:
    QPointF m_startPoint;
    QPointF m_endPoint;
    std::optional<QPainterPath> m_line; // built at the first draw
};
