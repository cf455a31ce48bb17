/*
 * Reads colour text into QColor and gives SVG elements their base class. copyColorFromString looks
 * at how the text begins and passes it to the hexadecimal, rgb() or name reader; each of these
 * works out fractions and hands them to SVGCreateDeviceRGBColor, which holds them in 0..1. An
 * empty optional means that there is no colour to use, whether because the text says so or because
 * it cannot be read. The readers are static and keep no state; the name reader depends on the
 * sorted table below.
 */
#include "app/svg/SVGBasisElement.h"

#include "platform/system/SystemLog.h"

#include <algorithm>
#include <iterator>

namespace {

// One keyword and its colour, with components of 0..255. The table is built at compile time and
// the lookup points straight into it, so nothing is allocated for it.
struct NamedColor
{
    const char* name;
    int red;
    int green;
    int blue;
    // The components given as 128 stand for exactly one half.
    bool halves;
};

// The SVG 1.1 colour keywords less cyan, gray, darkgrey, darkslategrey, dimgrey,
// lightgray, lightslategrey, slategrey, springgreen, lightgoldenrodyellow and
// cornflowerblue, plus "cornflower" and "lightgoldenrod"; sorted by name.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 240, 248, 255, false},
    {"antiquewhite", 250, 235, 215, false},
    {"aqua", 0, 255, 255, false},
    {"aquamarine", 127, 255, 212, false},
    {"azure", 240, 255, 255, false},
    {"beige", 245, 245, 220, false},
    {"bisque", 255, 228, 196, false},
    {"black", 0, 0, 0, false},
    {"blanchedalmond", 255, 235, 205, false},
    {"blue", 0, 0, 255, false},
    {"blueviolet", 138, 43, 226, false},
    {"brown", 165, 42, 42, false},
    {"burlywood", 222, 184, 135, false},
    {"cadetblue", 95, 158, 160, false},
    {"chartreuse", 127, 255, 0, false},
    {"chocolate", 210, 105, 30, false},
    {"coral", 255, 127, 80, false},
    {"cornflower", 100, 149, 237, false},
    {"cornsilk", 255, 248, 220, false},
    {"crimson", 220, 20, 60, false},
    {"darkblue", 0, 0, 139, false},
    {"darkcyan", 0, 139, 139, false},
    {"darkgoldenrod", 184, 134, 11, false},
    {"darkgray", 169, 169, 169, false},
    {"darkgreen", 0, 100, 0, false},
    {"darkkhaki", 189, 183, 107, false},
    {"darkmagenta", 139, 0, 139, false},
    {"darkolivegreen", 85, 107, 47, false},
    {"darkorange", 255, 140, 0, false},
    {"darkorchid", 153, 50, 204, false},
    {"darkred", 139, 0, 0, false},
    {"darksalmon", 233, 150, 122, false},
    {"darkseagreen", 143, 188, 143, false},
    {"darkslateblue", 72, 61, 139, false},
    {"darkslategray", 47, 79, 79, false},
    {"darkturquoise", 0, 206, 209, false},
    {"darkviolet", 148, 0, 211, false},
    {"deeppink", 255, 20, 147, false},
    {"deepskyblue", 0, 191, 255, false},
    {"dimgray", 105, 105, 105, false},
    {"dodgerblue", 30, 144, 255, false},
    {"firebrick", 178, 34, 34, false},
    {"floralwhite", 255, 250, 240, false},
    {"forestgreen", 34, 139, 34, false},
    {"fuchsia", 255, 0, 255, false},
    {"gainsboro", 220, 220, 220, false},
    {"ghostwhite", 248, 248, 255, false},
    {"gold", 255, 215, 0, false},
    {"goldenrod", 218, 165, 32, false},
    {"green", 0, 128, 0, true},
    {"greenyellow", 173, 255, 47, false},
    {"grey", 128, 128, 128, true},
    {"honeydew", 240, 255, 240, false},
    {"hotpink", 255, 105, 180, false},
    {"indianred", 205, 92, 92, false},
    {"indigo", 75, 0, 130, false},
    {"ivory", 255, 255, 240, false},
    {"khaki", 240, 230, 140, false},
    {"lavender", 230, 230, 250, false},
    {"lavenderblush", 255, 240, 245, false},
    {"lawngreen", 124, 252, 0, false},
    {"lemonchiffon", 255, 250, 205, false},
    {"lightblue", 173, 216, 230, false},
    {"lightcoral", 240, 128, 128, false},
    {"lightcyan", 224, 255, 255, false},
    {"lightgoldenrod", 250, 250, 210, false},
    {"lightgreen", 144, 238, 144, false},
    {"lightgrey", 211, 211, 211, false},
    {"lightpink", 255, 182, 193, false},
    {"lightsalmon", 255, 160, 122, false},
    {"lightseagreen", 32, 178, 170, false},
    {"lightskyblue", 135, 206, 250, false},
    {"lightslategray", 119, 136, 153, false},
    {"lightsteelblue", 176, 196, 222, false},
    {"lightyellow", 255, 255, 224, false},
    {"lime", 0, 255, 0, false},
    {"limegreen", 50, 205, 50, false},
    {"linen", 250, 240, 230, false},
    {"magenta", 255, 0, 255, false},
    {"maroon", 128, 0, 0, true},
    {"mediumaquamarine", 102, 205, 170, false},
    {"mediumblue", 0, 0, 205, false},
    {"mediumorchid", 186, 85, 211, false},
    {"mediumpurple", 147, 112, 219, false},
    {"mediumseagreen", 60, 179, 113, false},
    {"mediumslateblue", 123, 104, 238, false},
    {"mediumspringgreen", 0, 250, 154, false},
    {"mediumturquoise", 72, 209, 204, false},
    {"mediumvioletred", 199, 21, 133, false},
    {"midnightblue", 25, 25, 112, false},
    {"mintcream", 245, 255, 250, false},
    {"mistyrose", 255, 228, 225, false},
    {"moccasin", 255, 228, 181, false},
    {"navajowhite", 255, 222, 173, false},
    {"navy", 0, 0, 128, true},
    {"oldlace", 253, 245, 230, false},
    {"olive", 128, 128, 0, true},
    {"olivedrab", 107, 142, 35, false},
    {"orange", 255, 165, 0, false},
    {"orangered", 255, 69, 0, false},
    {"orchid", 218, 112, 214, false},
    {"palegoldenrod", 238, 232, 170, false},
    {"palegreen", 152, 251, 152, false},
    {"paleturquoise", 175, 238, 238, false},
    {"palevioletred", 219, 112, 147, false},
    {"papayawhip", 255, 239, 213, false},
    {"peachpuff", 255, 218, 185, false},
    {"peru", 205, 133, 63, false},
    {"pink", 255, 192, 203, false},
    {"plum", 221, 160, 221, false},
    {"powderblue", 176, 224, 230, false},
    {"purple", 128, 0, 128, true},
    {"red", 255, 0, 0, false},
    {"rosybrown", 188, 143, 143, false},
    {"royalblue", 65, 105, 225, false},
    {"saddlebrown", 139, 69, 19, false},
    {"salmon", 250, 128, 114, false},
    {"sandybrown", 244, 164, 96, false},
    {"seagreen", 46, 139, 87, false},
    {"seashell", 255, 245, 238, false},
    {"sienna", 160, 82, 45, false},
    {"silver", 192, 192, 192, false},
    {"skyblue", 135, 206, 235, false},
    {"slateblue", 106, 90, 205, false},
    {"slategray", 112, 128, 144, false},
    {"snow", 255, 250, 250, false},
    {"steelblue", 70, 130, 180, false},
    {"tan", 210, 180, 140, false},
    {"teal", 0, 128, 128, true},
    {"thistle", 216, 191, 216, false},
    {"tomato", 255, 99, 71, false},
    {"turquoise", 64, 224, 208, false},
    {"violet", 238, 130, 238, false},
    {"wheat", 245, 222, 179, false},
    {"white", 255, 255, 255, false},
    {"whitesmoke", 245, 245, 245, false},
    {"yellow", 255, 255, 0, false},
    {"yellowgreen", 154, 205, 50, false},
};
// Catches an entry lost or added by mistake when the table is edited. It does not check the order,
// which the binary search in copyColorWithColorNameString relies on: a misplaced entry may never
// be found.
static_assert(std::size(kNamedColors) == 138);

// Holds a component in 0..1: 300 / 255, about 1.18, becomes 1, and a negative value becomes 0.
double unitInterval(double value)
{
    return value >= 0 ? std::min(value, 1.0) : 0.0; // not a number gives 0
}

// Both cases of letter are taken, though copyColorWithHexString passes upper case, as
// colorComponentFrom is public and may be given either.
int hexDigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return 0;
}

} // namespace

QColor SVGCreateDeviceRGBColor(double red, double green, double blue, double alpha)
{
    // The clamping comes before fromRgbF, which would make an extended-RGB colour of a component
    // beyond 0..1 and an invalid colour of such an alpha.
    return QColor::fromRgbF(float(unitInterval(red)), float(unitInterval(green)), float(unitInterval(blue)),
                            float(unitInterval(alpha)));
}

SVGBasisElement::~SVGBasisElement() = default;

bool SVGBasisElement::parseSVGElement(const SVGAttributeMap&)
{
    return false;
}

std::optional<QColor> SVGBasisElement::copyColorFromString(const QString& text)
{
    // A missing attribute looked up with the hash's value() arrives as a null string. An empty
    // string that is not null goes on to the name table and finds nothing there.
    if (text.isNull() || text == u"none" || text == u"inherit")
        return std::nullopt;
    // The beginning is tested without trimming or folding case: " #fff" and "RGB(1,2,3)" go to the
    // name reader, which finds no such name.
    if (text.startsWith(u'#'))
        return copyColorWithHexString(text);
    if (text.startsWith(u"rgb("))
        return copyColorWithRGBColorString(text);
    return copyColorWithColorNameString(text);
}

double SVGBasisElement::colorComponentFrom(const QString& text, qsizetype start, qsizetype length)
{
    QString digits = text.mid(start, length);
    // One digit is doubled, so "8" reads as 0x88: 136 / 255, about 0.533. Two digits are taken as
    // they are: "80" gives 128 / 255, about 0.502.
    if (length != 2)
        digits += digits;
    double value = 0; // in floating point: no length of text can make it overflow
    for (QChar c : std::as_const(digits))
        value = value * 16 + hexDigitValue(c);
    return value / 255.0;
}

std::optional<QColor> SVGBasisElement::copyColorWithHexString(const QString& text)
{
    // The length is judged after this cleaning, so the number of digits alone picks the form.
    const QString hex = text.trimmed().remove(u'#').toUpper();
    auto at = [&hex](qsizetype start, qsizetype length) { return colorComponentFrom(hex, start, length); };
    switch (hex.size()) {
    case 3:
        return SVGCreateDeviceRGBColor(at(0, 1), at(1, 1), at(2, 1), 1);
    // Alpha leads in the forms that have it: "#8F00" is red (1, 0, 0) with an alpha of 0x88 / 255,
    // about 0.533.
    case 4:
        return SVGCreateDeviceRGBColor(at(1, 1), at(2, 1), at(3, 1), at(0, 1));
    case 6:
        return SVGCreateDeviceRGBColor(at(0, 2), at(2, 2), at(4, 2), 1);
    case 8:
        return SVGCreateDeviceRGBColor(at(2, 2), at(4, 2), at(6, 2), at(0, 2));
    default:
        platform::systemLog(
            QStringLiteral("Invalid color value: Color value %1 is invalid.  It should be a hex value "
                           "of the form #RBG, #ARGB, #RRGGBB, or #AARRGGBB")
                .arg(text));
        return std::nullopt;
    }
}

std::optional<QColor> SVGBasisElement::copyColorWithRGBColorString(const QString& text)
{
    // Tested again because this method is public and may be called without copyColorFromString;
    // the cut at 4 below needs the prefix to be there.
    if (!text.startsWith(u"rgb("))
        return std::nullopt;
    const QStringView rest = QStringView(text).mid(4);
    // Each search begins after the last hit and is given up once one fails, so close is negative
    // if a comma or the bracket is missing. For "rgb(10, 20, 30)" the rest is "10, 20, 30)", with
    // commas at 2 and 6 and the bracket at 10; the parts are "10", "20" and "30". Text after the
    // bracket is ignored.
    const qsizetype firstComma = rest.indexOf(u',');
    const qsizetype secondComma = firstComma < 0 ? -1 : rest.indexOf(u',', firstComma + 1);
    const qsizetype close = secondComma < 0 ? -1 : rest.indexOf(u')', secondComma + 1);
    if (close < 0)
        return std::nullopt;
    const QStringView parts[3] = {rest.first(firstComma).trimmed(),
                                  rest.sliced(firstComma + 1, secondComma - firstComma - 1).trimmed(),
                                  rest.sliced(secondComma + 1, close - secondComma - 1).trimmed()};
    // An empty part must be caught here, since number() would read it as 0 and give a colour for
    // "rgb(1,,3)".
    for (QStringView part : parts) {
        if (part.isEmpty())
            return std::nullopt;
    }
    return SVGCreateDeviceRGBColor(SVGAttributes::number(parts[0]) / 255,
                                   SVGAttributes::number(parts[1]) / 255,
                                   SVGAttributes::number(parts[2]) / 255, 1);
}

std::optional<QColor> SVGBasisElement::copyColorWithColorNameString(const QString& text)
{
    const QString name = text.toLower();
    const auto* end = std::end(kNamedColors);
    // Finds the first entry that does not sort before the name, which need not be the name itself:
    // "cyan" is not in the table and lands on "darkblue". Hence the test for equality after it.
    const auto* found =
        std::lower_bound(std::begin(kNamedColors), end, name, [](const NamedColor& e, const QString& n) {
            return QString::compare(QLatin1StringView(e.name), n) < 0;
        });
    if (found == end || QLatin1StringView(found->name) != name)
        return std::nullopt;
    // With halves set, 128 becomes exactly 0.5 instead of 128 / 255, about 0.502: "green" is (0,
    // 0.5, 0). Other values, and entries without the flag, are divided by 255.
    auto component = [found](int value) { return found->halves && value == 128 ? 0.5 : value / 255.0; };
    return SVGCreateDeviceRGBColor(component(found->red), component(found->green), component(found->blue), 1);
}
