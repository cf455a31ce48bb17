/*
 * Turns attribute text into numbers, coordinate pairs, alpha values and merged style entries.
 * Numeric values all pass through number(), so its rules for odd text hold for coordinates and
 * alpha alike. Keys are looked up by presentNumber, which accepts an empty value, or by nonEmpty,
 * which does not. Nothing here keeps state between calls.
 */
#include "app/svg/SVGAttributes.h"

#include <charconv>
#include <cmath>
#include <string>

namespace SVGAttributes {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

double number(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    // The sign is taken off here because from_chars accepts no leading plus; a second sign, as in
    // "+-5", then fails the test below and reads 0.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Only a digit or a point may start the number: this keeps out the words "inf" and
    // "nan", which the conversion below would otherwise accept.
    if (i >= text.size() || !(isAsciiDigit(text[i]) || text[i] == u'.'))
        return 0;
    std::string ascii;
    // Stops at the first character that no decimal number can hold. "12em" copies "12e", and
    // from_chars reads 12, since an exponent without digits is left out.
    for (qsizetype j = i; j < text.size(); ++j) {
        const QChar c = text[j];
        if (!(isAsciiDigit(c) || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-'))
            break;
        ascii.push_back(char(c.unicode()));
    }
    float value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    (void)end;
    if (error != std::errc() || !std::isfinite(value))
        return 0;
    return negative ? -double(value) : double(value);
}

QList<QStringView> splitAtCommasAndSpaces(QStringView text)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    // Runs one step past the last character, so that the last piece is closed like the others; an
    // empty text gives one empty piece. The pieces are views and must not outlive the text.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u',' || text[i] == u' ') {
            pieces.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

std::optional<double> presentNumber(const SVGAttributeMap& attributes, const QString& key)
{
    const auto it = attributes.constFind(key);
    if (it == attributes.constEnd())
        return std::nullopt;
    return number(*it);
}

std::optional<QString> nonEmpty(const SVGAttributeMap& attributes, const QString& key)
{
    const auto it = attributes.constFind(key);
    if (it == attributes.constEnd() || it->isEmpty())
        return std::nullopt;
    return *it;
}

void readAlpha(std::optional<QColor>& color, const SVGAttributeMap& attributes, const QString& key)
{
    const std::optional<QString> text = nonEmpty(attributes, key);
    if (!text || !color)
        return;
    const double alpha = number(*text);
    if (alpha >= 0 && alpha <= 1)
        color->setAlphaF(float(alpha));
}

SVGAttributeMap mergingStyle(const SVGAttributeMap& attributes)
{
    const std::optional<QString> style = nonEmpty(attributes, QStringLiteral("style"));
    if (!style)
        return attributes;
    SVGAttributeMap merged = attributes;
    for (const QString& entry : style->split(u';')) {
        const QStringList pieces = entry.split(u':');
        // An entry with a second colon, such as one holding a full URL, gives three pieces and is
        // passed over.
        if (pieces.size() == 2 && !pieces[0].isEmpty() && !pieces[1].isEmpty())
            merged.insert(pieces[0], pieces[1]);
    }
    return merged;
}

std::optional<PointList> points(const QString& text)
{
    const QList<QStringView> pieces = splitAtCommasAndSpaces(text);
    // The count includes empty pieces: "5" gives nothing, while "5 " gives an empty list with
    // loneX set.
    if (pieces.size() < 2)
        return std::nullopt;
    PointList list;
    std::optional<double> x;
    for (QStringView piece : pieces) {
        if (piece.isEmpty())
            continue;
        if (!x) {
            x = number(piece);
        } else {
            list.points.append(QPointF(*x, number(piece)));
            x.reset();
        }
    }
    list.loneX = x.has_value();
    return list;
}

} // namespace SVGAttributes
