#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <optional>

// The attributes of one element, keyed by their qualified names as written ("xlink:href",
// "xml:id"), with the values the XML reader delivers.
using SVGAttributeMap = QHash<QString, QString>;

// Reading attribute text; shared by every element class.
namespace SVGAttributes {

// The number at the start of an attribute's text, read in single precision: leading white
// space skipped, an optional sign, digits with an optional fraction and exponent, the rest
// ignored ("12px" reads 12, "50%" reads 50). Text without a number, and a number that is
// not finite in single precision ("1e39"), read 0. The locale plays no part, and "inf",
// "nan" and hexadecimal are not numbers here.
double number(QStringView text);

// The pieces between the commas and spaces of the text, empty pieces included ("0, 0"
// gives three).
QList<QStringView> splitAtCommasAndSpaces(QStringView text);

// The number of the value under key when the key is present (an empty value reads 0).
std::optional<double> presentNumber(const SVGAttributeMap& attributes, const QString& key);

// The value under key when it is present and not empty.
std::optional<QString> nonEmpty(const SVGAttributeMap& attributes, const QString& key);

// Gives the colour the alpha under key when that is a number in 0..1; leaves it as it is
// otherwise, and when there is no colour.
void readAlpha(std::optional<QColor>& color, const SVGAttributeMap& attributes, const QString& key);

// A copy of the attributes with the entries of the "style" attribute set over them: the
// style text is split at every ";" and each entry at every ":", and an entry of exactly
// two non-empty pieces sets its first piece to its second; later entries win. Nothing is
// trimmed, so "fill: red" sets the key "fill" to " red".
SVGAttributeMap mergingStyle(const SVGAttributeMap& attributes);

// The coordinate pairs of a "points" attribute: the text is split at every comma and
// space, empty pieces skipped, and the pieces are read as x, y, x, y... . loneX tells that
// the last x had no y (it is not among the points). Nothing when the text gives fewer than
// two pieces, empty ones included.
struct PointList
{
    QList<QPointF> points;
    bool loneX = false;
};
std::optional<PointList> points(const QString& text);

} // namespace SVGAttributes
