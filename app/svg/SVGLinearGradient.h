#pragma once

#include "app/svg/SVGGradient.h"

#include <QPointF>

// A "linearGradient" paint server: along the vector from p1 to p2.
class SVGLinearGradient : public SVGGradient
{
public:
    SVGLinearGradient();
    ~SVGLinearGradient() override;

    // False without a non-empty "id". Otherwise the name, the units and the vector from
    // ("x1", "y1") to ("x2", "y2"), read as plain numbers ("100%" is 100), (0, 0) to
    // (1, 0) where absent.
    bool parseSVGElement(const SVGAttributeMap& attributes);

    QPointF p1() const { return m_p1; }
    void setP1(QPointF p) { m_p1 = p; }
    QPointF p2() const { return m_p2; }
    void setP2(QPointF p) { m_p2 = p; }

private:
    QPointF m_p1{0, 0};
    QPointF m_p2{1, 0};
};
