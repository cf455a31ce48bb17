/*
 * Parses small documents and checks the tree that comes out: sizes, text, parent links, and what
 * remains after nested roots or broken input. Elements join their group in the order they are
 * read, and the tests address them by that index. Groups and texts own their children through
 * shared pointers, while children point back with plain ones. The last tests therefore check that
 * copying rewires those back pointers and that destroying a group clears them.
 */
#include "tests/app/svg/SVGTestDocuments.h"

#include "tests/support/QtPrinters.h"

#include "app/svg/SVGCircle.h"
#include "app/svg/SVGGroup.h"
#include "app/svg/SVGImage.h"
#include "app/svg/SVGLinearGradient.h"
#include "app/svg/SVGPath.h"
#include "app/svg/SVGRect.h"
#include "app/svg/SVGSolidColor.h"
#include "app/svg/SVGText.h"
#include "app/svg/SVGTextTSpan.h"

#include <gtest/gtest.h>

// A view box needs exactly four pieces, otherwise it stays an empty rectangle. Width and height
// are independent of it: "24px" reads 24, and a missing size is 0, not the size of the view box.
TEST(SVGDocument, ViewBoxAndSize)
{
    const struct
    {
        const char* attributes;
        QRectF viewBox;
        double width;
        double height;
    } cases[] = {
        {R"a(viewBox="0 0 24 24")a", QRectF(0, 0, 24, 24), 0, 0},
        {R"a(viewBox="0,0,24,24")a", QRectF(0, 0, 24, 24), 0, 0},
        {R"a(viewBox="1 2 48 24" width="24px" height="12")a", QRectF(1, 2, 48, 24), 24, 12},
        {R"a(viewBox="0, 0, 24, 24")a", QRectF(), 0, 0}, // comma and space make empty pieces
        {R"a(viewBox="0 0 24")a", QRectF(), 0, 0},
        {R"a(viewBox="")a", QRectF(), 0, 0},
        {"", QRectF(), 0, 0},
    };
    for (const auto& c : cases) {
        const auto document = documentFromText(QByteArray("<svg ") + c.attributes + "/>");
        ASSERT_TRUE(document->svgRootGroup()) << c.attributes;
        EXPECT_EQ(document->viewBox(), c.viewBox) << c.attributes;
        EXPECT_EQ(document->svgRootGroup()->width(), c.width) << c.attributes;
        EXPECT_EQ(document->svgRootGroup()->height(), c.height) << c.attributes;
    }
    // Converting a file that cannot be opened leaves no root, and the document's getters must
    // still answer with empty values.
    SVGData unread(QUrl::fromLocalFile("/nonexistent/icon.svg"));
    unread.convertPathesFromXmlDoc();
    EXPECT_FALSE(unread.svgRootGroup());
    EXPECT_EQ(unread.viewBox(), QRectF());
    EXPECT_TRUE(unread.title().isNull());
}

// Characters go to the innermost open element that takes text, so the span's "A" is kept apart
// from the "Hi there!" of the text around it.
TEST(SVGDocument, CharacterDataGoesToTitlesAndTexts)
{
    // Titles and descriptions take no index among the root's objects. The path inside the text
    // does take one, right after that text: inner group 0, text 1, path 2, group with the lone
    // span 3, CDATA text 4.
    const auto document = documentWithBody(R"svg(<title>Sort</title><desc>A</desc><title>Icon</title>
        <g><title>Inner</title></g>
        <text x="1" y="2">Hi<tspan>A</tspan> there<path d="M0 0 L1 1"/>!</text>
        <g><tspan>alone</tspan></g>
        <text><![CDATA[<raw>]]></text>)svg");
    EXPECT_EQ(document->title(), "SortIcon") << "two titles of one group are concatenated";
    EXPECT_EQ(document->svgRootGroup()->desc(), "A");
    const auto inner = rootChild<SVGGroup>(document, 0);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->title(), "Inner");

    const auto text = rootChild<SVGText>(document, 1);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "Hi there!") << "the path inside the text leaves it the top of the stack";
    ASSERT_EQ(text->tSpanObjects().size(), 1);
    EXPECT_EQ(text->tSpanObjects()[0]->text(), "A");
    EXPECT_EQ(text->tSpanObjects()[0]->super_SVGText(), text.get());
    EXPECT_TRUE(rootChild<SVGPath>(document, 2)) << "the path belongs to the group around the text";

    const auto group = rootChild<SVGGroup>(document, 3);
    ASSERT_TRUE(group && group->groupObjects().size() == 1);
    const auto alone = std::dynamic_pointer_cast<SVGTextTSpan>(group->groupObjects()[0]);
    ASSERT_TRUE(alone) << "a span directly in a group is a text of that group";
    EXPECT_EQ(alone->text(), "alone");
    EXPECT_FALSE(alone->super_SVGText());

    const auto cdata = rootChild<SVGText>(document, 4);
    ASSERT_TRUE(cdata);
    EXPECT_EQ(cdata->text(), "<raw>");
}

// Texts, spans and images each have their own defaults and their own rules on what they take from
// the element around them.
TEST(SVGDocument, TextsSpansAndImagesReadTheirAttributes)
{
    const auto document = documentWithBody(R"svg(
        <text x="10" font-size="10" font-family="'Helvetica Neue'" fill="#F00" fill-opacity="0.5"
              style="font-size:30">T<tspan x="3" y="4" fill-opacity="0.25">s</tspan><tspan fill="#00F">u</tspan></text>
        <image xlink:href="logo.png"/>
        <image x="1" y="2" width="3" height="4"/>)svg");
    const auto text = rootChild<SVGText>(document, 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->font_size(), 10) << "not the size in the style";
    EXPECT_EQ(text->font_family_name(), "Helvetica Neue");
    // A position needs both coordinates; with y missing the given x = 10 is dropped too.
    EXPECT_EQ(text->position(), QPointF(0, 0)) << "only x given";
    ASSERT_EQ(text->tSpanObjects().size(), 2);
    const auto first = text->tSpanObjects()[0];
    EXPECT_EQ(first->position(), QPointF(3, 4));
    EXPECT_EQ(first->font_size(), SVGText::kDefaultFontSize);
    EXPECT_EQ(components(first->fillColor()), components(1, 0, 0)) << "the fill comes from the text";
    // The span's own value replaces that of the text and is not multiplied with it, which would
    // give 0.125. The second span sets none and gets the text's 0.5.
    EXPECT_EQ(first->fillOpacity(), 0.25);
    EXPECT_EQ(text->tSpanObjects()[1]->fillOpacity(), 0.5);
    EXPECT_EQ(components(text->tSpanObjects()[1]->fillColor()), components(0, 0, 1));
    EXPECT_EQ(first->opacityToDraw(), 1) << "a span's opacity follows its group, and it has none";

    const auto image = rootChild<SVGImage>(document, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->xlink_href(), "logo.png");
    // An image without geometry gets a 100 × 100 box at the origin.
    EXPECT_EQ(QRectF(image->x(), image->y(), image->width(), image->height()), QRectF(0, 0, 100, 100));
    EXPECT_EQ(image->originalURL(), document->fileURL());
    const auto boxed = rootChild<SVGImage>(document, 2);
    ASSERT_TRUE(boxed);
    EXPECT_EQ(QRectF(boxed->x(), boxed->y(), boxed->width(), boxed->height()), QRectF(1, 2, 3, 4));
    // Null, not merely empty, tells that the attribute was absent.
    EXPECT_TRUE(boxed->xlink_href().isNull());
}

TEST(SVGDocument, StructureOfTheTree)
{
    const auto document = documentWithBody(R"svg(
        <defs><rect width="1" height="1"/></defs>
        <svg:rect width="1" height="1"/>
        <rect width="2" height="2" svg:fill="#F00" fill="#00F"/>)svg");
    // Three rects are written but two arrive: the one with the prefixed element name is not taken
    // for a shape, so the last rect has index 1.
    ASSERT_EQ(document->svgRootGroup()->groupObjects().size(), 2);
    EXPECT_TRUE(rootChild<SVGRect>(document, 0)) << "a shape inside defs is drawn like any other";
    const auto rect = rootChild<SVGRect>(document, 1);
    ASSERT_TRUE(rect);
    EXPECT_EQ(components(rect->fillColor()), components(0, 0, 1))
        << "a prefixed attribute is another attribute";
    // The back pointer must be the very group that owns the rect, since inherited values are
    // looked up through it.
    EXPECT_EQ(rect->superGroup(), document->svgRootGroup().get());
}

// The inner svg element starts a new root, and the outer title and first rect go with the old one.
// The rect after the inner element is not added to the new root either, so the circle is the sole
// object.
TEST(SVGDocument, ANestedSvgReplacesTheRoot)
{
    const auto document = documentFromText(R"svg(<svg viewBox="0 0 24 24"><title>Outer</title>
        <rect width="1" height="1"/>
        <svg viewBox="0 0 10 10"><circle r="1"/></svg>
        <rect width="3" height="3"/>
    </svg>)svg");
    ASSERT_TRUE(document->svgRootGroup());
    EXPECT_EQ(document->viewBox(), QRectF(0, 0, 10, 10));
    EXPECT_TRUE(document->title().isNull());
    ASSERT_EQ(document->svgRootGroup()->groupObjects().size(), 1);
    EXPECT_TRUE(rootChild<SVGCircle>(document, 0));
    EXPECT_EQ(document->svgElement().value("viewBox"), "0 0 10 10");
}

// An element joins its parent when its start tag is read, not when it closes. The group is
// therefore in the tree although it never ends, while the rect with the unfinished tag never gets
// that far.
TEST(SVGDocument, AParseErrorKeepsWhatCameBefore)
{
    CapturedLog log;
    const auto document =
        documentFromText(R"svg(<svg><rect width="1" height="1"/><g><rect width="2"</svg>)svg");
    ASSERT_TRUE(document->svgRootGroup());
    ASSERT_EQ(document->svgRootGroup()->groupObjects().size(), 2);
    EXPECT_TRUE(rootChild<SVGRect>(document, 0));
    EXPECT_TRUE(rootChild<SVGGroup>(document, 1));
    ASSERT_EQ(log.lines().size(), 1);
    // The rest of the line is the parser's own wording, so only the prefix is compared.
    EXPECT_TRUE(log.lines()[0].startsWith("parseErrorOccurred: ")) << qPrintable(log.lines()[0]);
}

// Elements and solid colours are duplicated so that recolouring stays within one document, while
// gradients are shared by pointer.
TEST(SVGDocument, ACopyIsRecolouredAloneAndSharesItsGradients)
{
    const auto original = documentWithBody(R"svg(
        <solidColor xml:id="main_color" solid-color="#F00"/>
        <g><solidColor xml:id="border_color" solid-color="#0F0"/>
           <linearGradient id="ramp"><stop offset="0"/></linearGradient>
           <text fill="url(#main_color)">a<tspan>b</tspan></text></g>)svg");
    EXPECT_EQ(components(original->mainColor()), components(1, 0, 0));
    EXPECT_EQ(components(original->borderColor()), components(0, 1, 0));

    const auto copy = original->copy();
    ASSERT_TRUE(copy->svgRootGroup());
    EXPECT_NE(copy->svgRootGroup(), original->svgRootGroup());
    EXPECT_EQ(copy->fileURL(), original->fileURL());
    copy->setMainColor(QColor(Qt::blue));
    // Setting no colour clears the copy's border colour; the original must keep its green.
    copy->setBorderColor(std::nullopt);
    EXPECT_EQ(components(copy->mainColor()), components(0, 0, 1));
    EXPECT_FALSE(copy->borderColor());
    EXPECT_EQ(components(original->mainColor()), components(1, 0, 0));
    EXPECT_EQ(components(original->borderColor()), components(0, 1, 0));

    // The copy's references resolve to its own solid colour, and to the same gradient.
    const auto group = rootChild<SVGGroup>(copy, 0);
    const auto originalGroup = rootChild<SVGGroup>(original, 0);
    ASSERT_TRUE(group && originalGroup);
    const auto text = std::dynamic_pointer_cast<SVGText>(group->groupObjects()[0]);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->superGroup(), group.get());
    ASSERT_EQ(text->tSpanObjects().size(), 1);
    EXPECT_EQ(text->tSpanObjects()[0]->super_SVGText(), text.get());
    // The lookup starts at the span, but main_color is defined outside the group, so it has to
    // climb through the copy's parents. A back pointer still aimed at the original tree would find
    // red here instead of blue.
    const SVGDefinition main = text->tSpanObjects()[0]->defObjectForKey(text->fillURL());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<SVGSolidColor>>(main));
    EXPECT_EQ(components(std::get<std::shared_ptr<SVGSolidColor>>(main)->color()), components(0, 0, 1));
    // This compares the pointers, not the contents: both groups must hold the same gradient
    // object.
    EXPECT_EQ(std::get<std::shared_ptr<SVGLinearGradient>>(group->defObjectForKey("ramp")),
              std::get<std::shared_ptr<SVGLinearGradient>>(originalGroup->defObjectForKey("ramp")));

    // Without such solid colours, setting them does nothing.
    const auto plain = documentWithBody("<rect width=\"1\" height=\"1\"/>");
    plain->setMainColor(QColor(Qt::blue));
    EXPECT_FALSE(plain->mainColor());
    EXPECT_FALSE(plain->copy()->mainColor());
}

// An element may be held longer than the tree it came from. Its plain pointer to the group must
// then be cleared, or resolving a value would follow it into freed memory.
TEST(SVGDocument, AnElementOutlivingItsGroupForgetsIt)
{
    std::shared_ptr<SVGStandardElement> kept;
    {
        const auto document = documentWithBody("<g><rect width=\"1\" height=\"1\"/></g>");
        // Only the rect is kept; the document and the group are released at the end of this block.
        kept = rootChild<SVGGroup>(document)->groupObjects()[0];
        EXPECT_TRUE(kept->superGroup());
    }
    EXPECT_FALSE(kept->superGroup());
    // With no group left to multiply by, the rect's own default opacity remains.
    EXPECT_EQ(kept->opacityToDraw(), 1);
}
