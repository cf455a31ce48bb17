#pragma once

#include "app/svg/SVGAttributes.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class SVGStop;

// A "linearGradient" paint server with its stops. Copies of a document share it.
class SVGLinearGradient
{
public:
    SVGLinearGradient();
    ~SVGLinearGradient();

    // False without a non-empty "id". Otherwise the name, the units ("gradientUnits" of
    // exactly "userSpaceOnUse", else fractions of the painted element's box) and the
    // vector from ("x1", "y1") to ("x2", "y2"), read as plain numbers ("100%" is 100),
    // (0, 0) to (1, 0) where absent.
    bool parseSVGElement(const SVGAttributeMap& attributes);

    // Appends a stop; false for null.
    bool addStopElement(const std::shared_ptr<SVGStop>& stop);
    qsizetype countOfStops() const { return m_stopElements.size(); }
    // The stop's offset, 0 out of range.
    double offsetForStopAtIndex(qsizetype index) const;
    // The stop's colour, nothing out of range.
    std::optional<QColor> colorForStopAtIndex(qsizetype index) const;
    const QList<std::shared_ptr<SVGStop>>& stopElements() const { return m_stopElements; }

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QPointF p1() const { return m_p1; }
    void setP1(QPointF p) { m_p1 = p; }
    QPointF p2() const { return m_p2; }
    void setP2(QPointF p) { m_p2 = p; }
    bool userSpaceOnUse() const { return m_userSpaceOnUse; }
    void setUserSpaceOnUse(bool userSpace) { m_userSpaceOnUse = userSpace; }

private:
    QString m_name;
    QPointF m_p1{0, 0};
    QPointF m_p2{1, 0};
    bool m_userSpaceOnUse = false;
    QList<std::shared_ptr<SVGStop>> m_stopElements;
};
