#pragma once

#include "app/svg/SVGAttributes.h"

#include <QColor>
#include <QString>

#include <optional>

// A device-RGB colour from components 0..1; components outside that range are held at its
// ends, as a device-RGB colour is when it is drawn.
QColor SVGCreateDeviceRGBColor(double red, double green, double blue, double alpha);

// The root of every element of an SVG document, and the reading of colour text.
class SVGBasisElement
{
public:
    SVGBasisElement() = default;
    virtual ~SVGBasisElement();

    // Reads the element from its attributes; false when it cannot be used. The base reads
    // nothing and answers false.
    virtual bool parseSVGElement(const SVGAttributeMap& attributes);

    // The colour that paint text names, or nothing: nothing for "none" and "inherit";
    // "#..." in hexadecimal, "rgb(...)" by components, anything else by name.
    static std::optional<QColor> copyColorFromString(const QString& text);
    // #RGB, #ARGB, #RRGGBB or #AARRGGBB (alpha first), surrounding white space and every
    // "#" ignored, a digit that is not hexadecimal read as 0. Any other length gives
    // nothing and a log line.
    static std::optional<QColor> copyColorWithHexString(const QString& text);
    // The hexadecimal component of the given length at start, a single digit doubled
    // ("F" reads as "FF"), as a fraction of 255.
    static double colorComponentFrom(const QString& text, qsizetype start, qsizetype length);
    // "rgb(" red "," green "," blue ")", each part a number of 0..255 around which white
    // space is skipped. Nothing when a part or the ")" is missing.
    static std::optional<QColor> copyColorWithRGBColorString(const QString& text);
    // One of the 138 colour names, compared in lower case without trimming.
    static std::optional<QColor> copyColorWithColorNameString(const QString& text);

protected:
    SVGBasisElement(const SVGBasisElement&) = default;
    SVGBasisElement& operator=(const SVGBasisElement&) = delete;
};
