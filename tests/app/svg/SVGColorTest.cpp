/*
 * Pins down which colour a piece of SVG colour text yields, first for single texts, then for the
 * whole list of colour keywords Qt knows, and last inside a parsed document. Expected and actual
 * colours both go through components(), which gives a comparable text, with "none" for no colour.
 * The table of names deliberately differs from Qt's in a few entries, and the tests hold those
 * differences fixed.
 */
#include "tests/app/svg/SVGTestDocuments.h"

#include "tests/support/QtPrinters.h"

#include "app/svg/SVGBasisElement.h"
#include "app/svg/SVGRect.h"

#include <gtest/gtest.h>

namespace {

struct ColorCase
{
    const char* text;
    QString expected; // components(), "none" for no colour
};

} // namespace

// The number of hex digits picks the form. With four or eight digits alpha comes first, and a
// short digit is doubled: "#8F00" has alpha 0x88 and red 0xFF. Names ignore case but must match
// whole, so "red " with its trailing space finds nothing.
TEST(SVGColor, ColourTextGivesTheColourItNames)
{
    const ColorCase cases[] = {
        {"#F00", components(1, 0, 0)},
        {"#FF0000", components(1, 0, 0)},
        {"#FFFF0000", components(1, 0, 0)},
        {"#ff0000", components(1, 0, 0)},
        {"#80FF0000", components(1, 0, 0, 128 / 255.0)}, // alpha first
        {"#8F00", components(1, 0, 0, 0x88 / 255.0)},
        {"#GG0000", components(0, 0, 0)}, // a digit that is not hexadecimal reads 0
        {"##0F0", components(0, 1, 0)},   // every "#" goes
        {" #F00", "none"},                // looked up as a name
        {"rgb(255,128,0)", components(1, 128 / 255.0, 0)},
        {"rgb( 255 , 128 , 0 )", components(1, 128 / 255.0, 0)},
        {"rgb(50%,0,0)", components(50 / 255.0, 0, 0)}, // a percentage is its number
        {"rgb(300,0,0)", components(1, 0, 0)},          // held at the end of the range when made
        {"rgb(255,128)", "none"},
        {"rgb(255,128,0", "none"},
        {"rgb(,128,0)", "none"},
        {"RoyalBlue", components(65 / 255.0, 105 / 255.0, 225 / 255.0)},
        {"RED", components(1, 0, 0)},
        {"cornflower", components(100 / 255.0, 149 / 255.0, 237 / 255.0)},
        {"lightgoldenrod", components(250 / 255.0, 250 / 255.0, 210 / 255.0)},
        {"grey", components(0.5, 0.5, 0.5)},
        {"purple", components(0.5, 0, 0.5)},
        {"lightcoral", components(240 / 255.0, 128 / 255.0, 128 / 255.0)}, // only seven names halve 128
        {"cyan", "none"},
        {"gray", "none"},
        {"cornflowerblue", "none"},
        {"red ", "none"},
        {"none", "none"},
        {"inherit", "none"},
        {"", "none"},
    };
    for (const ColorCase& c : cases)
        EXPECT_EQ(components(SVGBasisElement::copyColorFromString(QString::fromUtf8(c.text))), c.expected)
            << c.text;

    // One half is not 128/255: the two stay apart as QColor holds them.
    EXPECT_NE(components(0.5, 0.5, 0.5), components(128 / 255.0, 128 / 255.0, 128 / 255.0));
}

// Qt's keyword list drives the loop, so a name dropped from or altered in our table is noticed
// without listing each one here.
TEST(SVGColor, NamesAreTheKeywordTableLessTheMissingOnes)
{
    // Names Qt knows but our lookup must not find; each has to return no colour, not a near match.
    const QStringList missing = {
        "cyan",           "gray",      "darkgrey",    "darkslategrey",        "dimgrey",       "lightgray",
        "lightslategrey", "slategrey", "springgreen", "lightgoldenrodyellow", "cornflowerblue"};
    const QStringList halves = {"purple", "olive", "teal", "green", "navy", "maroon", "grey"};
    int found = 0;
    for (const QString& name : QColor::colorNames()) {
        // Qt lists this beside the SVG keywords, although it is not one of them.
        if (name == u"transparent")
            continue;
        const std::optional<QColor> ours = SVGBasisElement::copyColorWithColorNameString(name);
        if (missing.contains(name)) {
            EXPECT_FALSE(ours) << qPrintable(name);
            continue;
        }
        ASSERT_TRUE(ours) << qPrintable(name);
        ++found;
        const QColor keyword = QColor::fromString(name);
        if (halves.contains(name)) {
            // For these names a component of 128 is stored as exactly one half, the others as v /
            // 255. Purple is 128, 0, 128 in Qt and is expected as 0.5, 0, 0.5.
            auto half = [](int v) { return v == 128 ? 0.5 : v / 255.0; };
            EXPECT_EQ(components(ours),
                      components(half(keyword.red()), half(keyword.green()), half(keyword.blue())))
                << qPrintable(name);
        } else {
            EXPECT_EQ(components(ours), components(keyword)) << qPrintable(name);
        }
    }
    // The two added names are not Qt keywords, so the loop never meets them: 136 found plus 2
    // makes 138.
    EXPECT_EQ(found + 2, 138) << "the keywords plus cornflower and lightgoldenrod";
}

TEST(SVGColor, AHexColourOfAnotherLengthIsLoggedAndTheDocumentGoesOn)
{
    // The capture has to exist before the document is parsed, because the message is logged during
    // parsing.
    CapturedLog log;
    const auto document = documentWithBody(R"svg(<rect width="4" height="4" fill="#12345"/>
                                              <rect width="4" height="4" fill="#00F"/>)svg");
    const QStringList expected = {
        "Invalid color value: Color value #12345 is invalid.  It should be a hex value of "
        "the form #RBG, #ARGB, #RRGGBB, or #AARRGGBB"};
    // Comparing the whole list also proves that the valid second fill logs nothing.
    EXPECT_EQ(log.lines(), expected);
    const auto first = rootChild<SVGRect>(document, 0);
    const auto second = rootChild<SVGRect>(document, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(components(first->fillColor()), components(0, 0, 0)) << "the root's black fill is inherited";
    EXPECT_EQ(components(second->fillColor()), components(0, 0, 1));
}
