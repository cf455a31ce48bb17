#pragma once

#include "app/svg/SVGAttributes.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class SVGStop;

// A "radialGradient" paint server with its stops: from the focal point out to the circle
// of the radius about the middle. Copies of a document share it.
class SVGRadialGradient
{
public:
    SVGRadialGradient();
    ~SVGRadialGradient();

    // False without a non-empty "id", or with a negative "r". Otherwise the name, the units
    // as for the linear gradient, the middle ("cx", "cy") and radius ("r"), each 0.5 where
    // absent, and the focal point: the middle, with "fx" and "fy" where given.
    bool parseSVGElement(const SVGAttributeMap& attributes);

    bool addStopElement(const std::shared_ptr<SVGStop>& stop);
    qsizetype countOfStops() const { return m_stopElements.size(); }
    double offsetForStopAtIndex(qsizetype index) const;
    std::optional<QColor> colorForStopAtIndex(qsizetype index) const;
    const QList<std::shared_ptr<SVGStop>>& stopElements() const { return m_stopElements; }

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QPointF middle() const { return m_middle; }
    void setMiddle(QPointF middle) { m_middle = middle; }
    QPointF focalPoint() const { return m_focalPoint; }
    void setFocalPoint(QPointF focalPoint) { m_focalPoint = focalPoint; }
    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    bool userSpaceOnUse() const { return m_userSpaceOnUse; }
    void setUserSpaceOnUse(bool userSpace) { m_userSpaceOnUse = userSpace; }

private:
    QString m_name;
    QPointF m_middle{0.5, 0.5};
    QPointF m_focalPoint{0.5, 0.5};
    double m_radius = 0.5;
    bool m_userSpaceOnUse = false;
    QList<std::shared_ptr<SVGStop>> m_stopElements;
};
