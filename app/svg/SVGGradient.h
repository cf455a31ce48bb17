#pragma once

#include "app/svg/SVGAttributes.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class SVGStop;

// What the linear and the radial gradient have in common: a name, the units of their
// geometry and the stops, in document order. Copies of a document share gradients.
class SVGGradient
{
public:
    virtual ~SVGGradient();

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
    // False: the geometry is in fractions of the painted element's box.
    bool userSpaceOnUse() const { return m_userSpaceOnUse; }
    void setUserSpaceOnUse(bool userSpace) { m_userSpaceOnUse = userSpace; }

protected:
    SVGGradient();
    SVGGradient(const SVGGradient&) = delete;
    SVGGradient& operator=(const SVGGradient&) = delete;

    // The name from a non-empty "id" (false without one) and the units ("gradientUnits"
    // of exactly "userSpaceOnUse").
    bool parseNameAndUnits(const SVGAttributeMap& attributes);

private:
    QString m_name;
    bool m_userSpaceOnUse = false;
    QList<std::shared_ptr<SVGStop>> m_stopElements;
};
