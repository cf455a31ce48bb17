#pragma once

#include "app/svg/SVGAttributes.h"

#include <QColor>
#include <QString>

#include <memory>
#include <optional>

// A "solidColor" paint server. The solid colours named "main_color" and "border_color" are
// how a document's icon is recoloured.
class SVGSolidColor
{
public:
    SVGSolidColor();
    ~SVGSolidColor();

    // "xml:id" gives the name, "solid-color" the colour and "solid-opacity" in 0..1 its
    // alpha; a "style" attribute is not read. Always true.
    bool parseSVGElement(const SVGAttributeMap& attributes);
    // A new solid colour with the same name and colour.
    std::shared_ptr<SVGSolidColor> copy() const;

    std::optional<QColor> color() const { return m_color; }
    void setColor(const std::optional<QColor>& color) { m_color = color; }
    QString name() const { return m_name; }
    void setPrivateName(const QString& name) { m_name = name; }

private:
    QString m_name;
    std::optional<QColor> m_color;
};
