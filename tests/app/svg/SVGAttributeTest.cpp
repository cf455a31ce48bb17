/*
 * Checks how an element's paints, stroke settings and opacity are resolved from its attributes,
 * its style text, its group and the root. Most tests parse a short SVG text, pick elements out of
 * the tree through groupObjects() and ask their getters, so reading and inheritance are tested
 * together. look() joins the getters into one string, which lets a table row state a whole
 * appearance and shows when setting one property disturbs another. Number reading is tested
 * without a document.
 */
#include "tests/app/svg/SVGTestDocuments.h"

#include "tests/support/QtPrinters.h"

#include "app/svg/SVGAttributes.h"
#include "app/svg/SVGGroup.h"
#include "app/svg/SVGRect.h"

#include <gtest/gtest.h>

namespace {

// HexArgb writes alpha first, so opaque red is "#ffff0000". A "-" keeps "no colour" apart from
// black.
QString colorName(const std::optional<QColor>& color)
{
    return color ? color->name(QColor::HexArgb) : QStringLiteral("-");
}

// The resolved look of an element in one line.
QString look(const SVGStandardElement& e)
{
    // Each arg() call fills the lowest-numbered places still open, and the calls with two strings
    // fill two. The calls must therefore follow the order of the placeholders, or values land
    // under the wrong label.
    QString text =
        QStringLiteral("fill %1 url %2 fo %3 stroke %4 w %5 cap %6 join %7 op %8")
            .arg(colorName(e.fillColor()), e.fillURL().isEmpty() ? QStringLiteral("-") : e.fillURL())
            .arg(e.fillOpacity())
            .arg(colorName(e.strokeColor()),
                 e.strokeWidth() ? QString::number(*e.strokeWidth()) : QStringLiteral("-"))
            .arg(e.lineCapStyle())
            .arg(e.lineJoinStyle())
            .arg(e.opacityToDraw());
    // The ban is shown beside the colour, not in its place: with fill="none" the colour getter
    // still gives the group's blue, and only this flag tells that nothing is filled.
    if (e.fillForbidden())
        text += QStringLiteral(" nofill");
    if (e.strokeForbidden())
        text += QStringLiteral(" nostroke");
    return text;
}

} // namespace

// Reading stops at the first character that cannot continue the number: "2.5.1" gives 2.5, "1,5"
// gives 1, and "1e" gives 1 because the exponent has no digits. Text without a leading number
// gives 0. Values have float range and precision: "1e39" is too large and gives 0, not infinity,
// and "3.4e38" is compared with the float literal, which differs from the double.
TEST(SVGAttributes, NumbersAreReadFromTheStartOfTheText)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"12", 12},    {"12px", 12}, {"50%", 50},  {"  3", 3},          {"\t7", 7},     {"+3", 3},
        {"-.5", -0.5}, {"1e2", 100}, {"1E2", 100}, {"1e", 1},           {"2.5.1", 2.5}, {"", 0},
        {"px", 0},     {"inf", 0},   {"nan", 0},   {"-inf", 0},         {"0x10", 0},    {"1e39", 0},
        {"--1", 0},    {"1,5", 1},   {".", 0},     {"3.4e38", 3.4e38f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SVGAttributes::number(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(SVGAttributes, ElementsResolveWhatTheyDoNotSetFromTheirGroup)
{
    // Under a group that sets everything, each rect sets one thing (or breaks one).
    const QString inherited =
        QStringLiteral("fill #ff0000ff url - fo 0.4 stroke #ff00ff00 w 3 cap 1 join 2 op 0.5");
    const struct
    {
        const char* attributes;
        QString look;
    } cases[] = {
        {"", inherited},
        {R"a(style="fill:red;stroke:blue")a",
         "fill #ffff0000 url - fo 0.4 stroke #ff0000ff w 3 cap 1 join 2 op 0.5"},
        // Not trimmed: the value " red" names no colour and the key " stroke" nothing.
        {R"a(style="fill: red; stroke: blue")a", inherited},
        {R"a(fill="yellow" style="fill:red")a",
         "fill #ffff0000 url - fo 0.4 stroke #ff00ff00 w 3 cap 1 join 2 op 0.5"},
        {R"a(style="fill:red;fill:#0F0")a",
         "fill #ff00ff00 url - fo 0.4 stroke #ff00ff00 w 3 cap 1 join 2 op 0.5"},
        {R"a(stroke-width="-2")a", inherited},
        {R"a(stroke-width="0")a", "fill #ff0000ff url - fo 0.4 stroke #ff00ff00 w 0 cap 1 join 2 op 0.5"},
        {R"a(stroke-linecap="square")a",
         "fill #ff0000ff url - fo 0.4 stroke #ff00ff00 w 3 cap 2 join 2 op 0.5"},
        {R"a(stroke-linecap="butt")a",
         "fill #ff0000ff url - fo 0.4 stroke #ff00ff00 w 3 cap 0 join 2 op 0.5"},
        {R"a(stroke-linecap="inherit")a", inherited},
        {R"a(stroke-linecap="wobbly")a", inherited},
        {R"a(stroke-linejoin="round")a",
         "fill #ff0000ff url - fo 0.4 stroke #ff00ff00 w 3 cap 1 join 1 op 0.5"},
        {R"a(stroke-linejoin="miter")a",
         "fill #ff0000ff url - fo 0.4 stroke #ff00ff00 w 3 cap 1 join 0 op 0.5"},
        {R"a(stroke-linejoin="inherit")a", inherited},
        // An unknown join leaves the miter the element starts with: it is not inherited.
        {R"a(stroke-linejoin="wobbly")a",
         "fill #ff0000ff url - fo 0.4 stroke #ff00ff00 w 3 cap 1 join 0 op 0.5"},
        {R"a(opacity="2")a", inherited},
        {R"a(opacity="inherit")a", inherited},
        {R"a(opacity="0.5")a", "fill #ff0000ff url - fo 0.4 stroke #ff00ff00 w 3 cap 1 join 2 op 0.25"},
        {R"a(opacity="-1")a", "fill #ff0000ff url - fo 0.4 stroke #ff00ff00 w 3 cap 1 join 2 op 0"},
        {R"a(fill-opacity="inherit")a", "fill #ff0000ff url - fo 0 stroke #ff00ff00 w 3 cap 1 join 2 op 0.5"},
        {R"a(fill-opacity="-1")a", inherited},
        {R"a(fill-opacity="1.5")a", "fill #ff0000ff url - fo 1.5 stroke #ff00ff00 w 3 cap 1 join 2 op 0.5"},
        {R"a(fill="url(#paint)")a",
         "fill #ff0000ff url paint fo 0.4 stroke #ff00ff00 w 3 cap 1 join 2 op 0.5"},
        {R"a(fill="url(#paint")a",
         "fill #ff0000ff url paint fo 0.4 stroke #ff00ff00 w 3 cap 1 join 2 op 0.5"},
        {R"a(fill="url(#)")a", inherited},
        {R"a(fill="wobbly")a", inherited},
        {R"a(fill="inherit")a", inherited},
        {R"a(fill="none")a", inherited + " nofill"},
        {R"a(stroke="none")a", inherited + " nostroke"},
    };
    // These values print as the inherited look above: #00F becomes #ff0000ff, #0F0 becomes
    // #ff00ff00, round is cap 1 and bevel is join 2.
    QByteArray body = R"svg(<g fill="#00F" stroke="#0F0" stroke-width="3" stroke-linecap="round"
                              stroke-linejoin="bevel" opacity="0.5" fill-opacity="0.4">)svg";
    // The rects are written in table order into one group, so child i belongs to case i.
    for (const auto& c : cases)
        body += QByteArray("<rect width=\"1\" height=\"1\" ") + c.attributes + "/>";
    body += "</g>";
    // The group has to stay alive while the rects are examined, since they look up in it what they
    // do not set themselves.
    const auto group = rootChild<SVGGroup>(documentWithBody(body));
    ASSERT_TRUE(group);
    // A rect lost in parsing would shift the later ones onto the wrong cases and let the loop
    // index past the end, so a wrong count ends the test here.
    ASSERT_EQ(group->groupObjects().size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(look(*group->groupObjects()[i]), cases[i].look) << cases[i].attributes;
}

// With no group opacity to multiply by, the clamped value itself is visible; in the table above it
// is hidden in the product 1 × 0.5.
TEST(SVGAttributes, OpacityAboveOneReadsOne)
{
    const auto rect =
        rootChild<SVGRect>(documentWithBody(R"svg(<rect width="1" height="1" opacity="2"/>)svg"));
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->opacityToDraw(), 1);
}

// The group's "none" reaches a rect only if that rect names no paint of its own; a reference or a
// colour lifts it. The second group shows the opposite direction: its reference reaches the rect
// that sets nothing.
TEST(SVGAttributes, AFillReferenceOutweighsAGroupWithoutFill)
{
    const auto document = documentWithBody(R"svg(
        <g fill="none"><rect width="1" height="1" fill="url(#paint)"/><rect width="1" height="1"/>
                       <rect width="1" height="1" fill="#F00"/></g>
        <g fill="url(#paint)"><rect width="1" height="1" fill="#F00"/><rect width="1" height="1"/></g>)svg");
    const auto none = rootChild<SVGGroup>(document, 0);
    const auto referring = rootChild<SVGGroup>(document, 1);
    ASSERT_TRUE(none && referring);
    EXPECT_FALSE(none->groupObjects()[0]->fillForbidden());
    EXPECT_EQ(none->groupObjects()[0]->fillURL(), "paint");
    EXPECT_TRUE(none->groupObjects()[1]->fillForbidden());
    EXPECT_FALSE(none->groupObjects()[2]->fillForbidden());
    EXPECT_EQ(referring->groupObjects()[0]->fillURL(), "") << "an own colour hides the group's reference";
    EXPECT_EQ(referring->groupObjects()[1]->fillURL(), "paint");
}

// A root without a stroke counts as forbidding it, and the first rect inherits that. An own
// colour, an own reference or the colour of a group in between lifts the ban for the other three.
TEST(SVGAttributes, WithoutAStrokeOnTheRootOnlyOwnStrokePaintsAreDrawn)
{
    const QByteArray body = R"svg(<rect width="1" height="1"/><rect width="1" height="1" stroke="#00F"/>
        <rect width="1" height="1" stroke="url(#paint)"/>
        <g stroke="#0F0"><rect width="1" height="1"/></g>)svg";
    // The first three rects are direct children of the root, the fourth sits inside the group at
    // index 3. Both documents use the same body, so the same indices serve for each.
    auto rects = [](const std::shared_ptr<SVGData>& document) {
        const auto root = document->svgRootGroup();
        return QList<std::shared_ptr<SVGStandardElement>>{
            root->groupObjects()[0], root->groupObjects()[1], root->groupObjects()[2],
            rootChild<SVGGroup>(document, 3)->groupObjects()[0]};
    };

    const auto plain = documentWithBody(body);
    const QList<bool> forbidden = {true, false, false, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rects(plain)[i]->strokeForbidden(), forbidden[i]) << i;
    EXPECT_TRUE(plain->svgRootGroup()->strokeForbidden());
    EXPECT_EQ(colorName(plain->svgRootGroup()->fillColor()), "#ff000000") << "the root fills black";

    // The same body under a root with a stroke: now the first rect has one to inherit, so none of
    // the four is forbidden.
    const auto stroked = documentFromText(R"svg(<svg viewBox="0 0 4 4" stroke="red">)svg" + body + "</svg>");
    for (const auto& rect : rects(stroked))
        EXPECT_FALSE(rect->strokeForbidden());
    EXPECT_EQ(colorName(rects(stroked)[0]->strokeColor()), "#ffff0000");

    // An explicit "none" on the root removes the default black, and the rect below inherits the
    // ban.
    const auto unfilled = documentFromText(R"svg(<svg fill="none"><rect width="1" height="1"/></svg>)svg");
    EXPECT_FALSE(unfilled->svgRootGroup()->fillColor());
    EXPECT_TRUE(rootChild<SVGRect>(unfilled)->fillForbidden());
}
