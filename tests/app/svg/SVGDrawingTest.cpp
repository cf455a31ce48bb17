// What the renderer draws, probed at computed points well inside or outside each shape.
// These are the places where this renderer draws differently from standard SVG, so no
// reference rasteriser can check them.
#include "tests/app/svg/SVGTestDocuments.h"

#include "tests/support/ImageFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/svg/SVGImage.h"
#include "app/svg/SVGText.h"

#include "platform/system/Fonts.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);
const QString kNothing = QStringLiteral("#00000000");

std::shared_ptr<SVGData> document(const QByteArray& body)
{
    const auto read = documentWithBody(body);
    EXPECT_TRUE(read && read->svgRootGroup()) << body.constData();
    return read;
}

bool samePixel(const QString& actual, const QString& expected)
{
    return closePixels(actual, expected);
}

#define EXPECT_PIXEL(image, x, y, expected)                                                                  \
    EXPECT_PRED2(samePixel, pixelAt(image, x, y), expected) << "at (" << (x) << ", " << (y) << ")"

} // namespace

TEST(SVGDrawing, AlphaOfColoursAndOpacities)
{
    const struct
    {
        const char* body;
        QString expected; // at (20, 20), inside the one shape
    } cases[] = {
        // The alpha comes first in eight hex digits.
        {R"svg(<rect x="10" y="10" width="20" height="20" fill="#80FF0000"/>)svg",
         premultiplied(kRed, 128 / 255.0)},
        // A fill or stroke opacity replaces a colour's own alpha instead of multiplying it.
        {R"svg(<defs><solidColor xml:id="c" solid-color="#80000000"/></defs>
            <rect x="10" y="10" width="20" height="20" fill="url(#c)"/>)svg",
         premultiplied(kBlack, 128 / 255.0)},
        {R"svg(<defs><solidColor xml:id="c" solid-color="#80000000"/></defs>
            <rect x="10" y="10" width="20" height="20" fill="url(#c)" fill-opacity="0.5"/>)svg",
         premultiplied(kBlack, 0.5)},
        {R"svg(<rect x="10" y="10" width="20" height="20" fill="red" fill-opacity="0"/>)svg", kNothing},
        {R"svg(<rect x="10" y="10" width="20" height="20" fill="red" opacity="0.5" fill-opacity="0.5"/>)svg",
         premultiplied(kRed, 0.25)},
        // Gradients ignore every opacity of the element.
        {R"svg(<defs><linearGradient id="g"><stop offset="0" stop-color="#0000FF"/>
            <stop offset="1" stop-color="#0000FF"/></linearGradient></defs>
            <rect x="10" y="10" width="20" height="20" fill="url(#g)" opacity="0.5" fill-opacity="0.5"/>)svg",
         premultiplied(kBlue)},
        // A reference that resolves to nothing, or to a gradient without stops, falls back to
        // the plain colour.
        {R"svg(<rect x="10" y="10" width="20" height="20" fill="url(#missing)"/>)svg", premultiplied(kBlack)},
        {R"svg(<defs><linearGradient id="g"/></defs>
            <g fill="blue"><rect x="10" y="10" width="20" height="20" fill="url(#g)"/></g>)svg",
         premultiplied(kBlue)},
        // "fill: red" with a space is no colour: the inherited black.
        {R"svg(<rect x="10" y="10" width="20" height="20" style="fill: red"/>)svg", premultiplied(kBlack)},
        {R"svg(<rect x="10" y="10" width="20" height="20" style="fill:red"/>)svg", premultiplied(kRed)},
        // "12px" reads as 12 (the rectangle reaches x 22, not 112, and is drawn at all).
        {R"svg(<rect x="10" y="10" width="12px" height="20" fill="red"/>)svg", premultiplied(kRed)},
    };
    for (const auto& c : cases) {
        const auto svg = document(c.body);
        const QImage image = drawn(*svg);
        EXPECT_PIXEL(image, 20, 20, c.expected) << c.body;
    }
    const QImage measured =
        drawn(*document(R"svg(<rect x="10" y="10" width="12px" height="20" fill="red"/>)svg"));
    EXPECT_PIXEL(measured, 21, 20, premultiplied(kRed));
    EXPECT_PIXEL(measured, 23, 20, kNothing);
}

TEST(SVGDrawing, GroupOpacityReachesEachPaintInstead)
{
    // A standard renderer composites the group first (the overlap would be plain red at
    // alpha 0.5); here each shape is drawn with the group's opacity.
    const auto svg = document(R"svg(<g opacity="0.5">
        <rect x="0" y="0" width="60" height="40" fill="blue"/>
        <rect x="30" y="0" width="60" height="40" fill="red"/></g>)svg");
    const QImage image = drawn(*svg);
    EXPECT_PIXEL(image, 10, 20, premultiplied(kBlue, 0.5));
    EXPECT_PIXEL(image, 80, 20, premultiplied(kRed, 0.5));
    // red·0.5 + blue·0.25 at alpha 0.75
    EXPECT_PIXEL(image, 45, 20, QStringLiteral("#BF800040"));
}

TEST(SVGDrawing, Strokes)
{
    const struct
    {
        const char* body;
        QString onStroke; // at (20, 10), on the top edge of the square
        QString inside;   // at (20, 20)
    } cases[] = {
        // Without a stroke on the root nothing is stroked that has no stroke of its own.
        {R"svg(<rect x="10" y="10" width="20" height="20" fill="none" stroke-width="4"/>)svg", kNothing,
         kNothing},
        {R"svg(<rect x="10" y="10" width="20" height="20" fill="none" stroke="red" stroke-width="4"/>)svg",
         premultiplied(kRed), kNothing},
        // A stroke referring to a gradient is not drawn...
        {R"svg(<defs><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient></defs>
            <rect x="10" y="10" width="20" height="20" fill="none" stroke="url(#g)" stroke-width="4"/>)svg",
         kNothing, kNothing},
        // ...unless a group gives a stroke colour, which it then takes.
        {R"svg(<defs><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient></defs>
            <g stroke="blue"><rect x="10" y="10" width="20" height="20" fill="none" stroke="url(#g)"
            stroke-width="4"/></g>)svg",
         premultiplied(kBlue), kNothing},
        {R"svg(<defs><solidColor xml:id="c" solid-color="blue"/></defs>
            <rect x="10" y="10" width="20" height="20" fill="none" stroke="url(#c)" stroke-width="4"
            stroke-opacity="0.5"/>)svg",
         premultiplied(kBlue, 0.5), kNothing},
        {R"svg(<rect x="10" y="10" width="20" height="20" fill="red" stroke="blue" stroke-width="4"
            stroke-opacity="0"/>)svg",
         premultiplied(kRed), premultiplied(kRed)},
        // The stroke lies over the fill.
        {R"svg(<rect x="10" y="10" width="20" height="20" fill="red" stroke="blue" stroke-width="4"/>)svg",
         premultiplied(kBlue), premultiplied(kRed)},
    };
    for (const auto& c : cases) {
        const QImage image = drawn(*document(c.body));
        EXPECT_PIXEL(image, 20, 10, c.onStroke) << c.body;
        EXPECT_PIXEL(image, 20, 20, c.inside) << c.body;
    }

    // A line without stroke attributes is black and one unit wide.
    const QImage line = drawn(*document(R"svg(<line x1="10" y1="20.5" x2="50" y2="20.5"/>)svg"));
    EXPECT_PIXEL(line, 30, 20, premultiplied(kBlack));
    EXPECT_PIXEL(line, 30, 19, kNothing);
    EXPECT_PIXEL(line, 30, 21, kNothing);
    EXPECT_PIXEL(line, 9, 20, kNothing) << "butt caps";

    // Caps: 2 square, 1 round, else butt; joins with the miter limit of 10.
    const QImage capped = drawn(*document(R"svg(
        <line x1="20" y1="10" x2="40" y2="10" stroke="red" stroke-width="8" stroke-linecap="square"/>
        <line x1="20" y1="30" x2="40" y2="30" stroke="red" stroke-width="8" stroke-linecap="round"/>
        <line x1="20" y1="50" x2="40" y2="50" stroke="red" stroke-width="8"/>
        <polyline points="71.57 100 80 40 88.43 100" fill="none" stroke="red" stroke-width="4"/>)svg"));
    EXPECT_PIXEL(capped, 16, 6, premultiplied(kRed)) << "a square cap covers its corner";
    EXPECT_PIXEL(capped, 16, 26, kNothing) << "a round cap leaves the corner";
    EXPECT_PIXEL(capped, 17, 30, premultiplied(kRed)) << "a round cap reaches out on the axis";
    EXPECT_PIXEL(capped, 18, 50, kNothing) << "a butt cap ends at the end point";
    // The miter of a 16° corner is 7.2 widths long: within the limit of 10, so the stroke
    // comes to a point 14 units above the corner (a limit of 4, or Qt's default, would bevel it).
    EXPECT_PIXEL(capped, 79, 34, premultiplied(kRed));
}

TEST(SVGDrawing, BoundingBoxGradients)
{
    // Stops black at 0 and white at 1 over x 0.25 .. 0.75 of the box (10, 10)-(110, 60): the
    // ramp runs from x 35 to x 85.
    const auto svg = document(R"svg(<defs>
        <linearGradient id="ramp" x1="0.25" y1="0" x2="0.75" y2="0">
        <stop offset="0" stop-color="#000000"/><stop offset="1" stop-color="#FFFFFF"/></linearGradient>
        <linearGradient id="far" x1="0" y1="0" x2="100%" y2="0">
        <stop offset="0" stop-color="#000000"/><stop offset="1" stop-color="#FFFFFF"/></linearGradient>
        <linearGradient id="down" x1="0" y1="0.5" x2="0" y2="1">
        <stop offset="0" stop-color="#000000"/><stop offset="1" stop-color="#FFFFFF"/></linearGradient>
        <radialGradient id="glow" cx="0.5" cy="0.5" r="0.5">
        <stop offset="0" stop-color="#FF0000"/><stop offset="1" stop-color="#0000FF"/></radialGradient>
        </defs>
        <rect x="10" y="10" width="100" height="50" fill="url(#ramp)"/>
        <rect x="10" y="70" width="100" height="10" fill="url(#far)"/>
        <rect x="130" y="10" width="20" height="100" fill="url(#down)"/>
        <rect x="10" y="100" width="100" height="50" fill="url(#glow)"/>)svg");
    const QImage image = drawn(*svg, QSize(160, 160));
    // (Probes within 4/255: a pixel's colour is the ramp's at its centre.)
    EXPECT_PIXEL(image, 30, 35, premultiplied(kBlack)) << "the first stop before the ramp";
    EXPECT_PRED3(closePixels, pixelAt(image, 60, 35), premultiplied(QColor(128, 128, 128)), 4);
    EXPECT_PIXEL(image, 90, 35, premultiplied(Qt::white)) << "the last stop after it";
    // "100%" reads as 100 box widths: only the first hundredth of the ramp shows.
    EXPECT_PIXEL(image, 100, 75, premultiplied(QColor(2, 2, 2)));
    // Vertical: black down to half the box, white at its bottom.
    EXPECT_PIXEL(image, 140, 40, premultiplied(kBlack));
    EXPECT_PRED3(closePixels, pixelAt(image, 140, 85), premultiplied(QColor(128, 128, 128)), 4);
    // Radial in box units on a box twice as wide as high: an ellipse, red at the centre,
    // blue at the ends of both axes (50 and 25 from the centre) and beyond, half way at 25
    // along the long axis.
    EXPECT_PRED3(closePixels, pixelAt(image, 60, 125), premultiplied(kRed), 8);
    EXPECT_PRED3(closePixels, pixelAt(image, 60, 100), premultiplied(kBlue), 8);
    EXPECT_PRED3(closePixels, pixelAt(image, 11, 125), premultiplied(kBlue), 8);
    EXPECT_PRED3(closePixels, pixelAt(image, 35, 125), premultiplied(QColor(128, 0, 128)), 8);
    EXPECT_PIXEL(image, 12, 102, premultiplied(kBlue));
}

TEST(SVGDrawing, GradientStopsAndUserSpace)
{
    const struct
    {
        const char* gradient;
        QString at20;
        QString at100;
    } cases[] = {
        // Stops are held in 0..1 and sorted; equal offsets keep their order (the later one
        // wins beyond the edge).
        {R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="10" y1="0" x2="110" y2="0">
            <stop offset="1.5" stop-color="#FFFFFF"/><stop offset="-1" stop-color="#000000"/></linearGradient>)svg",
         premultiplied(QColor(26, 26, 26)), premultiplied(QColor(230, 230, 230))},
        // Right to left in user space.
        {R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="110" y1="0" x2="10" y2="0">
            <stop offset="0" stop-color="#000000"/><stop offset="1" stop-color="#FFFFFF"/></linearGradient>)svg",
         premultiplied(QColor(230, 230, 230)), premultiplied(QColor(26, 26, 26))},
        // A stop without a colour is opaque black.
        {R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="10" y1="0" x2="110" y2="0">
            <stop offset="0"/><stop offset="1" stop-color="#FFFFFF"/></linearGradient>)svg",
         premultiplied(QColor(26, 26, 26)), premultiplied(QColor(230, 230, 230))},
        // Two points that coincide: the last stop's colour.
        {R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="50" y1="0" x2="50" y2="0">
            <stop offset="0" stop-color="#FF0000"/><stop offset="1" stop-color="#0000FF"/></linearGradient>)svg",
         premultiplied(kBlue), premultiplied(kBlue)},
    };
    for (const auto& c : cases) {
        const auto svg =
            document(QByteArray("<defs>") + c.gradient +
                     R"svg(</defs><rect x="0" y="0" width="120" height="40" fill="url(#g)"/>)svg");
        const QImage image = drawn(*svg);
        EXPECT_PRED3(closePixels, pixelAt(image, 20, 20), c.at20, 3) << c.gradient;
        EXPECT_PRED3(closePixels, pixelAt(image, 100, 20), c.at100, 3) << c.gradient;
    }
}

TEST(SVGDrawing, TransformsAndNesting)
{
    // A "ref" transform sets the element's offset whatever its groups do.
    const QImage referred = drawn(*document(R"svg(<g transform="translate(50,50)">
        <rect x="0" y="0" width="4" height="4" fill="red" transform="translate(5,5) ref(svg, 2, 3)"/></g>)svg"));
    EXPECT_PIXEL(referred, 9, 10, premultiplied(kRed));
    EXPECT_PIXEL(referred, 6, 10, kNothing);
    EXPECT_PIXEL(referred, 59, 60, kNothing);

    // Group transforms apply to their children; a translated, scaled square.
    const QImage grouped = drawn(*document(R"svg(<g transform="translate(20,10)"><g transform="scale(2)">
        <rect x="5" y="5" width="10" height="10" fill="red"/></g></g>)svg"));
    EXPECT_PIXEL(grouped, 31, 21, premultiplied(kRed));
    EXPECT_PIXEL(grouped, 49, 39, premultiplied(kRed));
    EXPECT_PIXEL(grouped, 51, 41, kNothing);

    // A nested "svg" replaces the root: only its own content is drawn.
    const QImage nested = drawn(*documentFromText(R"svg(<svg viewBox="0 0 24 24">
        <rect x="0" y="0" width="10" height="10" fill="red"/>
        <svg viewBox="0 0 24 24"><rect x="20" y="0" width="10" height="10" fill="blue"/></svg></svg>)svg"));
    EXPECT_PIXEL(nested, 5, 5, kNothing);
    EXPECT_PIXEL(nested, 25, 5, premultiplied(kBlue));
}

TEST(SVGDrawing, Recolouring)
{
    const auto svg =
        document(R"svg(<defs><solidColor id="main_color" xml:id="main_color" solid-color="#000000"/>
        </defs><rect x="0" y="0" width="20" height="20" fill="url(#main_color)"/>
        <g><circle cx="40" cy="10" r="8" fill="none" stroke="url(#main_color)" stroke-width="4"/></g>)svg");
    const auto copy = svg->copy();
    svg->setMainColor(kBlue);
    const QImage image = drawn(*svg);
    EXPECT_PIXEL(image, 10, 10, premultiplied(kBlue));
    EXPECT_PIXEL(image, 40, 2, premultiplied(kBlue));
    const QImage untouched = drawn(*copy);
    EXPECT_PIXEL(untouched, 10, 10, premultiplied(kBlack));
    EXPECT_PIXEL(untouched, 40, 2, premultiplied(kBlack));
}

TEST(SVGDrawing, TextPlacement)
{
    // The line's top-left lies at (x, y - font size): no ink above y 10, the first ink
    // within the line below it.
    const QImage placed = drawn(*document(R"svg(<text x="10" y="20" font-size="10">Hello</text>)svg"));
    const QRect ink = placed.isNull() ? QRect() : inkBounds(placed);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.top(), 10);
    EXPECT_LT(ink.top(), 20);
    EXPECT_GE(ink.left(), 10);
    EXPECT_LT(ink.left(), 14);

    // Only x given: the position stays (0, 0), so the line's top-left is (0, -12).
    const QImage onlyX =
        drawn(*document(R"svg(<text x="50">H</text>)svg"), QSize(120, 80), QTransform::fromTranslate(40, 40));
    const QRect inkX = inkBounds(onlyX);
    ASSERT_FALSE(inkX.isEmpty());
    EXPECT_GE(inkX.left(), 40);
    EXPECT_LT(inkX.left(), 44);
    EXPECT_GE(inkX.top(), 28);
    EXPECT_LT(inkX.top(), 40);

    // Lines break at "\n".
    const QImage twoLines = drawn(*document("<text x=\"10\" y=\"20\" font-size=\"10\">H\nH</text>"));
    EXPECT_GT(inkBounds(twoLines).height(), 15);

    // A span without x and y starts at (0, -size) of the text, not after its characters,
    // and is drawn although the text's own fill is "none".
    const QImage spanned = drawn(*document(R"svg(<text x="30" y="40" font-size="10" fill="none">AAAA<tspan
        font-size="10">H</tspan></text>)svg"),
                                 QSize(120, 80), QTransform::fromTranslate(40, 40));
    const QRect inkSpan = inkBounds(spanned);
    ASSERT_FALSE(inkSpan.isEmpty()) << "the span is drawn";
    EXPECT_GE(inkSpan.left(), 40);
    EXPECT_LT(inkSpan.left(), 44);
    EXPECT_LT(inkSpan.right(), 50) << "only the span's one letter: the text's own are not drawn";
    EXPECT_GE(inkSpan.top(), 30);
    EXPECT_LT(inkSpan.top(), 40);
}

TEST(SVGDrawing, TextUnderFlatOrHugeTransformsIsLeftOut)
{
    const struct
    {
        const char* name;
        QTransform toDevice;
        int pixelSize;
        bool drawn;
    } cases[] = {
        {"no transform", {}, 12, true},
        {"rotated and stretched", QTransform().rotate(30).scale(3, 0.5), 12, true},
        {"squeezed to a five-hundredth", QTransform::fromScale(1, 0.002), 12, true},
        {"squeezed to a two-thousandth", QTransform::fromScale(1, 0.0005), 12, false},
        {"flattened onto a slanted line", QTransform(600, 1400, 0, 0, 0, 0), 12, false},
        {"nearly flattened, columns almost parallel", QTransform(600, 1400, 300, 700.001, 0, 0), 12, false},
        {"glyphs 4080 pixels large", QTransform::fromScale(340, 340), 12, true},
        {"glyphs 4800 pixels large", QTransform::fromScale(400, 400), 12, false},
        {"a huge font under no transform", {}, 5000, false},
        {"not a number", QTransform(qQNaN(), 0, 0, 1, 0, 0), 12, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SVGText::canDrawGlyphs(c.toDevice, c.pixelSize), c.drawn) << c.name;

    // As drawn: the text and its span each decide under their own whole transform.
    const QImage ordinary = drawn(*document(R"svg(<text x="10" y="30" font-size="20"
        transform="rotate(10) scale(1.5 0.8)">Hg</text>)svg"));
    EXPECT_FALSE(inkBounds(ordinary).isEmpty());
    const QImage flat = drawn(*document(R"svg(<g transform="matrix(600 1400 0 0 0 0)"><text>Hg</text></g>
        <text x="10" y="40" font-size="20" transform="scale(1 0.0001)">Hg<tspan
        x="10" y="40" transform="scale(1 10000)">H</tspan></text>)svg"));
    const QRect ink = inkBounds(flat);
    ASSERT_FALSE(ink.isEmpty()) << "the span, back to an ordinary transform, is drawn";
    EXPECT_LT(ink.width(), 20) << "only the span's one letter";
}

TEST(SVGDrawing, TextColour)
{
    const auto svg =
        document(R"svg(<defs><solidColor id="main_color" xml:id="main_color" solid-color="#000000"/>
        <linearGradient id="g"><stop offset="0" stop-color="#00FF00"/><stop offset="1" stop-color="#0000FF"/>
        </linearGradient></defs>
        <text x="5" y="30" font-size="30" fill="url(#main_color)">H</text>
        <text x="60" y="30" font-size="30" fill="url(#g)">H</text>)svg");
    const QImage left = drawn(*svg, QSize(50, 40));
    EXPECT_EQ(strongestInk(left), kBlack);
    svg->setMainColor(kRed);
    EXPECT_EQ(strongestInk(drawn(*svg, QSize(50, 40))), kRed) << "the colour follows a recolouring";
    const QImage right = drawn(*svg, QSize(60, 40), QTransform::fromTranslate(-55, 0));
    EXPECT_EQ(strongestInk(right), QColor(0, 255, 0)) << "a gradient gives its first stop's colour";
}

TEST(SVGDrawing, TextFonts)
{
    const auto svg = document(R"svg(<text x="0" y="20" font-size="14" font-family="No Such Family">A</text>
        <text x="0" y="20" font-size="16" font-family="'Helvetica Neue'">A</text>
        <text x="0" y="20">A</text>)svg");
    const auto unknown = rootChild<SVGText>(svg, 0);
    const auto known = rootChild<SVGText>(svg, 1);
    const auto unnamed = rootChild<SVGText>(svg, 2);
    ASSERT_TRUE(unknown && known && unnamed);
    EXPECT_EQ(unknown->attributesToDraw().font, platform::systemFont(14))
        << "an unknown family: the system font";
    EXPECT_EQ(known->attributesToDraw().font, *platform::fontNamed(QStringLiteral("Helvetica Neue"), 16));
    EXPECT_EQ(unnamed->attributesToDraw().font, platform::systemFont(SVGText::kDefaultFontSize));
}

TEST(SVGDrawing, Images)
{
    QTemporaryDir dir;
    const QByteArray red = pngOf(kRed);
    const QByteArray dataURI = "data:image/png;base64," + red.toBase64();
    // Characters outside Base64 are skipped.
    const QByteArray brokenUp = "data:image/png;base64," + red.toBase64().insert(8, "\n \t");
    const struct
    {
        QByteArray element;
        QString expected; // at (20, 20), inside the box (10, 10, 20, 20)
    } cases[] = {
        {R"svg(<image x="10" y="10" width="20" height="20" xlink:href="missing.png"/>)svg",
         premultiplied(kBlack)},
        {R"svg(<image x="10" y="10" width="20" height="20" xlink:href="missing.png" fill="none"/>)svg",
         kNothing},
        {R"svg(<image x="10" y="10" width="20" height="20" xlink:href="missing.png" fill="blue"/>)svg",
         premultiplied(kBlue)},
        {R"svg(<image x="10" y="10" width="20" height="20"/>)svg", premultiplied(kBlack)},
        {R"svg(<image x="10" y="10" width="20" height="20" xlink:href=")svg" + dataURI + R"svg("/>)svg",
         premultiplied(kRed)},
        {R"svg(<image x="10" y="10" width="20" height="20" xlink:href=")svg" + brokenUp + R"svg("/>)svg",
         premultiplied(kRed)},
        // Web references are never read: the box is filled.
        {R"svg(<image x="10" y="10" width="20" height="20" xlink:href="http://127.0.0.1:9/a.png"/>)svg",
         premultiplied(kBlack)},
        // Data of another type than PNG is not read.
        {R"svg(<image x="10" y="10" width="20" height="20" xlink:href="data:image/jpeg;base64,)svg" +
             red.toBase64() + R"svg("/>)svg",
         premultiplied(kBlack)},
    };
    for (const auto& c : cases) {
        const QImage image = drawn(*document(c.element));
        EXPECT_PIXEL(image, 20, 20, c.expected) << c.element.left(120).constData();
        EXPECT_PIXEL(image, 35, 20, kNothing) << "nothing beyond the box";
    }

    // Stretched to the box; a file beside the document, read once it is there.
    const QString svgPath = dir.filePath(QStringLiteral("icon.svg"));
    QFile svgFile(svgPath);
    ASSERT_TRUE(svgFile.open(QIODevice::WriteOnly));
    svgFile.write(R"svg(<svg xmlns:xlink="http://www.w3.org/1999/xlink">
        <image x="10" y="10" width="60" height="20" xlink:href="logo.png"/></svg>)svg");
    svgFile.close();
    SVGData fromFile(QUrl::fromLocalFile(svgPath));
    fromFile.convertPathesFromXmlDoc();
    EXPECT_PIXEL(drawn(fromFile), 60, 25, premultiplied(kBlack)) << "missing at first";
    QFile png(dir.filePath(QStringLiteral("logo.png")));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(pngOf(kBlue, QSize(2, 1)));
    png.close();
    const QImage found = drawn(fromFile);
    EXPECT_PIXEL(found, 60, 25, premultiplied(kBlue)) << "tried again at the next draw";
    EXPECT_PIXEL(found, 12, 12, premultiplied(kBlue));
    EXPECT_PIXEL(found, 68, 28, premultiplied(kBlue));
    EXPECT_PIXEL(found, 72, 20, kNothing);
}

TEST(SVGDrawing, ImagesTooLargeToDecodeAreNotRead)
{
    // A PNG whose header promises 20000 × 20000 pixels (1.6 GB decoded) in a few bytes.
    QByteArray png = pngOf(kRed, QSize(1, 1));
    const auto bigEndian = [](quint32 value) {
        const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return QByteArray(bytes, 4);
    };
    png.replace(16, 8, bigEndian(20000) + bigEndian(20000));
    // The header chunk's checksum (CRC-32 over its type and data).
    quint32 crc = 0xFFFFFFFF;
    for (char byte : png.mid(12, 17)) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    png.replace(29, 4, bigEndian(~crc));

    EXPECT_TRUE(SVGImage::readImage(png).isNull());
    EXPECT_FALSE(SVGImage::readImage(pngOf(kRed)).isNull());
    EXPECT_FALSE(SVGImage::readImage(pngOf(kRed), {"jpeg", "png"}).isNull());
    EXPECT_TRUE(SVGImage::readImage(pngOf(kRed), {"jpeg"}).isNull());
    EXPECT_TRUE(SVGImage::readImage("not an image").isNull());
}
