/*
 * Checks how solid colours, stops and gradients read their attributes, and how shapes find them
 * afterwards. The first three tests hand attribute maps straight to parseSVGElement() and compare
 * the accessors, with no document around them. The last one parses a whole document and looks
 * definitions up through its groups, because ids and scope come into play there. Colours are
 * compared as text through components(), where "none" stands for no colour, so a missing colour
 * and a black one stay apart.
 */
#include "tests/app/svg/SVGTestDocuments.h"

#include "tests/support/QtPrinters.h"

#include "app/svg/SVGGroup.h"
#include "app/svg/SVGLinearGradient.h"
#include "app/svg/SVGRadialGradient.h"
#include "app/svg/SVGSolidColor.h"
#include "app/svg/SVGStop.h"

#include <gtest/gtest.h>

// The opacity sets the alpha only when it lies in 0..1 and there is a colour to change: 0.5 on
// #F00 gives alpha 0.5, while 1.5 on #80FF0000 leaves the colour's own 0x80, which is 128 / 255.
TEST(SVGPaintServers, SolidColours)
{
    const struct
    {
        SVGAttributeMap attributes;
        const char* name;
        QString color;
    } cases[] = {
        {{{"xml:id", "main_color"}, {"solid-color", "#F00"}}, "main_color", components(1, 0, 0)},
        {{{"xml:id", "a"}, {"solid-color", "#F00"}, {"solid-opacity", "0.5"}}, "a", components(1, 0, 0, 0.5)},
        {{{"xml:id", "a"}, {"solid-color", "#80FF0000"}, {"solid-opacity", "1.5"}},
         "a",
         components(1, 0, 0, 128 / 255.0)},                               // out of 0..1: kept
        {{{"id", "a"}, {"solid-color", "red"}}, "", components(1, 0, 0)}, // the name is "xml:id"
        {{{"xml:id", "a"}, {"style", "solid-color:red"}}, "a", "none"},   // no "style"
        {{{"xml:id", "a"}, {"solid-opacity", "0.5"}}, "a", "none"},
    };
    for (const auto& c : cases) {
        SVGSolidColor solid;
        // True in each row, even without a name or a colour: unlike a gradient, a solid colour is
        // not refused for lacking an id, so what is missing shows in the accessors.
        EXPECT_TRUE(solid.parseSVGElement(c.attributes));
        EXPECT_EQ(solid.name(), c.name);
        EXPECT_EQ(components(solid.color()), c.color) << c.name;
    }
}

TEST(SVGPaintServers, Stops)
{
    const struct
    {
        SVGAttributeMap attributes;
        double offset;
        QString color;
    } cases[] = {
        {{{"offset", "50%"}, {"stop-color", "#F00"}}, 0.5, components(1, 0, 0)},
        {{{"offset", "0.5"}, {"stop-color", "#F00"}, {"stop-opacity", "0.25"}},
         0.5,
         components(1, 0, 0, 0.25)},
        {{{"offset", "1.5"}, {"stop-opacity", "0.25"}}, 1.5, "none"}, // not clamped; no colour to change
        {{{"style", "stop-color:#00F;stop-opacity:0.5"}, {"stop-color", "#F00"}},
         0,
         components(0, 0, 1, 0.5)},
        {{{"stop-color", "#F00"}, {"stop-opacity", "2"}}, 0, components(1, 0, 0)},
    };
    for (const auto& c : cases) {
        SVGStop stop;
        EXPECT_TRUE(stop.parseSVGElement(c.attributes));
        EXPECT_EQ(stop.offset(), c.offset);
        EXPECT_EQ(components(stop.color()), c.color);
    }
}

TEST(SVGPaintServers, Gradients)
{
    SVGLinearGradient linear;
    // Shapes refer to a gradient by its id, so a missing id and an empty one both make the parse
    // fail.
    EXPECT_FALSE(linear.parseSVGElement({{"x1", "0.5"}}));
    EXPECT_FALSE(linear.parseSVGElement({{"id", ""}}));
    ASSERT_TRUE(linear.parseSVGElement({{"id", "ramp"}, {"x2", "100%"}, {"y1", "0.25"}}));
    EXPECT_EQ(linear.name(), "ramp");
    EXPECT_EQ(linear.p1(), QPointF(0, 0.25));
    EXPECT_EQ(linear.p2(), QPointF(100, 0)) << "a percentage reads as its number";
    EXPECT_FALSE(linear.userSpaceOnUse());
    // Parses into the same object again. With x2 absent it goes back from 100 to its default of 1,
    // so the old end point does not carry over.
    ASSERT_TRUE(linear.parseSVGElement({{"id", "ramp"}, {"gradientUnits", "userSpaceOnUse"}}));
    EXPECT_TRUE(linear.userSpaceOnUse());
    EXPECT_EQ(linear.p2(), QPointF(1, 0));

    SVGRadialGradient radial;
    // A negative radius refuses the whole element, while the zero further down is accepted.
    EXPECT_FALSE(radial.parseSVGElement({{"id", "glow"}, {"r", "-1"}}));
    ASSERT_TRUE(radial.parseSVGElement({{"id", "glow"}, {"cx", "0.25"}, {"fy", "0.75"}}));
    EXPECT_EQ(radial.middle(), QPointF(0.25, 0.5));
    // fx is not given and follows cx, 0.25, rather than falling back to the 0.5 that cy takes.
    EXPECT_EQ(radial.focalPoint(), QPointF(0.25, 0.75));
    EXPECT_EQ(radial.radius(), 0.5);
    // The unit keyword is matched with its case, so this spelling leaves the gradient in its
    // default units.
    ASSERT_TRUE(radial.parseSVGElement({{"id", "glow"}, {"r", "0"}, {"gradientUnits", "userspaceonuse"}}));
    EXPECT_EQ(radial.radius(), 0);
    EXPECT_FALSE(radial.userSpaceOnUse());

    EXPECT_FALSE(radial.addStopElement(nullptr));
    auto stop = std::make_shared<SVGStop>();
    stop->parseSVGElement({{"offset", "0.375"}, {"stop-color", "#F00"}});
    EXPECT_TRUE(radial.addStopElement(stop));
    EXPECT_EQ(radial.countOfStops(), 1);
    EXPECT_EQ(radial.offsetForStopAtIndex(0), 0.375);
    // Past the end the offset reads 0, which is also a valid offset, so a caller has to go by
    // countOfStops(). The colour at a bad index is empty instead.
    EXPECT_EQ(radial.offsetForStopAtIndex(1), 0);
    EXPECT_EQ(components(radial.colorForStopAtIndex(0)), components(1, 0, 0));
    EXPECT_FALSE(radial.colorForStopAtIndex(-1));
}

TEST(SVGPaintServers, DefinitionsAreFoundFromBelowTheirGroupAndAfterTheirUse)
{
    const auto document = documentWithBody(R"svg(
        <g>
            <rect width="1" height="1" fill="url(#ramp)"/>
            <linearGradient id="ramp"><stop offset="0" stop-color="#F00"/><stop offset="1" stop-color="#00F"/>
            </linearGradient>
            <linearGradient id="ramp2"><stop offset="0.5"/></linearGradient>
            <linearGradient><stop offset="0"/></linearGradient>
            <radialGradient id="glow"><stop offset="1"/></radialGradient>
            <solidColor xml:id="main_color" solid-color="#0F0"/>
        </g>
        <g><rect width="1" height="1" fill="url(#ramp)"/></g>
        <stop offset="0"/>)svg");
    const auto first = rootChild<SVGGroup>(document, 0);
    const auto sibling = rootChild<SVGGroup>(document, 1);
    ASSERT_TRUE(first && sibling);
    EXPECT_EQ(document->svgRootGroup()->groupObjects().size(), 2) << "a stop outside a gradient is dropped";
    EXPECT_EQ(first->defsDict().size(), 4) << "the gradient without an id is not registered";

    // The rect stands before the gradient it names, so the key is resolved now, when the whole
    // document has been read. The result is kept in a variable because get_if() returns a pointer
    // into it.
    const SVGDefinition used = first->defObjectForKey(first->groupObjects()[0]->fillURL());
    const auto* ramp = std::get_if<std::shared_ptr<SVGLinearGradient>>(&used);
    // The pointer is null if the variant holds another kind, and the shared_ptr it points to could
    // itself be empty, so both are checked.
    ASSERT_TRUE(ramp && *ramp);
    EXPECT_EQ((*ramp)->countOfStops(), 2);
    EXPECT_EQ(components((*ramp)->colorForStopAtIndex(1)), components(0, 0, 1));
    const SVGDefinition second = first->defObjectForKey("ramp2");
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<SVGLinearGradient>>(second));
    EXPECT_EQ(std::get<std::shared_ptr<SVGLinearGradient>>(second)->countOfStops(), 1)
        << "the stops of the gradient without an id were dropped, not added to the last one";
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<SVGRadialGradient>>(first->defObjectForKey("glow")));
    EXPECT_EQ(std::get<std::shared_ptr<SVGRadialGradient>>(first->defObjectForKey("glow"))->countOfStops(),
              1);

    // A group's definitions are seen from below it only.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(sibling->defObjectForKey("ramp")));
    // The root lies above the group, and a lookup by key does not go down into children.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(document->svgRootGroup()->defObjectForKey("ramp")));
    // The main colour is searched for the other way, from the root down.
    EXPECT_EQ(document->svgRootGroup()->findMainColor(), first->findMainColor()) << "found in a child group";
    EXPECT_EQ(components(document->mainColor()), components(0, 1, 0));
}
