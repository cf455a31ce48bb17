/*
 * Feeds small SVG documents to the probe's `svg-dump` verb and checks the JSON lines it prints.
 * Each drawn element gives one line, a parent before its children, with the paint, opacity and
 * geometry that apply to it after inheritance. A last line describes the document itself.
 * Complaints about bad colours or broken input come on standard error, and a failure is told by
 * the exit code.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Joins a JSON array of numbers into one string, so that [1,0,0,1,2,2] reads "1 0 0 1 2 2".
// QString::number keeps six significant digits, which hides tiny rounding differences. A value
// that is no array gives an empty string.
QString numbersText(const QJsonValue& value)
{
    QStringList parts;
    for (const QJsonValue& v : value.toArray())
        parts.append(QString::number(v.toDouble()));
    return parts.join(u' ');
}

} // namespace

TEST(SVGDumpProbe, PrintsTheTreeInDrawingOrder)
{
    FixtureTree fx;
    // The document mixes inherited, own and invalid values: the root sets the stroke, the group
    // sets the opacities, and the circle's colour has five digits, which is no valid form.
    const QString file = fx.writeFile(fx.base() + "/icon.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg"
        viewBox="0 0 24 24" width="48" height="48" stroke="red">
        <title>Sort</title>
        <solidColor xml:id="main_color" solid-color="#0F0"/>
        <g transform="translate(2,2)" opacity="0.5" fill-opacity="0.25">
            <rect width="10" height="4" fill="url(#main_color)" stroke-width="3" stroke-linejoin="round"/>
            <path d="M0 0 C0 10 10 10 10 0 Z" stroke="none" stroke-linecap="square"/>
        </g>
        <line x2="5" y2="5" stroke-width="2"/>
        <text>Hi<tspan>A</tspan></text>
        <circle r="1" fill="#12345"/>
    </svg>)svg");

    const ProbeResult r = runProbe({"svg-dump", file});
    EXPECT_EQ(r.exitCode, 0) << r.standardError.constData();
    // Eight drawn elements and the document's line. title and solidColor draw nothing and get no
    // line of their own.
    ASSERT_EQ(r.lines.size(), 9);
    QStringList classes;
    QList<int> depths;
    // Stops one short, because the last line is the document's and has no place in the tree.
    for (qsizetype i = 0; i + 1 < r.lines.size(); ++i) {
        classes.append(r.lines[i]["class"].toString());
        depths.append(r.lines[i]["depth"].toInt());
    }
    EXPECT_EQ(classes, QStringList({"SVGRootGroup", "SVGGroup", "SVGRect", "SVGPath", "SVGLine", "SVGText",
                                    "SVGTextTSpan", "SVGCircle"}));
    // Depth counts the enclosing elements: root 0, group 1, its rect and path 2, then back to 1
    // for the line.
    EXPECT_EQ(depths, QList<int>({0, 1, 2, 2, 1, 1, 2, 1}));

    // The rect shows where values come from: the red stroke from the root, fill opacity 0.25 and
    // drawing opacity 0.5 from the group, width and join from itself. The cap is the SVG default.
    const QJsonObject& rect = r.lines[2];
    EXPECT_EQ(rect["fill"].toString(), "url(#main_color)");
    EXPECT_EQ(rect["stroke"].toString(), "#FFFF0000");
    EXPECT_EQ(rect["fillOpacity"].toDouble(), 0.25);
    EXPECT_EQ(rect["strokeOpacity"].toDouble(), 1);
    EXPECT_EQ(rect["opacityToDraw"].toDouble(), 0.5);
    EXPECT_EQ(rect["width"].toDouble(), 3);
    EXPECT_EQ(rect["cap"].toString(), "butt");
    EXPECT_EQ(rect["join"].toString(), "round");
    EXPECT_EQ(numbersText(rect["transform"]), "1 0 0 1 2 2");
    // The box is in the element's own coordinates: neither the translation by 2,2 nor the stroke
    // width of 3 changes it.
    EXPECT_EQ(numbersText(rect["boundingBox"]), "0 0 10 4");
    EXPECT_EQ(rect["path"].toString(), "M0 0 L10 0 L10 4 L0 4 Z");

    const QJsonObject& path = r.lines[3];
    EXPECT_EQ(path["fill"].toString(), "#FF000000");
    EXPECT_EQ(path["stroke"].toString(), "none");
    EXPECT_EQ(path["cap"].toString(), "square");
    // The box follows the curve and not its control points. With y = 30t(1 - t) the highest point
    // is at t = 0.5, which gives 7.5, while the control points reach 10.
    EXPECT_EQ(numbersText(path["boundingBox"]), "0 0 10 7.5");
    EXPECT_EQ(path["path"].toString(), "M0 0 C0 10 10 10 10 0 Z");

    const QJsonObject& line = r.lines[4];
    // Opaque black is expected here, unlike the root's red that the rect takes.
    EXPECT_EQ(line["stroke"].toString(), "#FF000000");
    EXPECT_EQ(line["width"].toDouble(), 2);
    EXPECT_EQ(line["path"].toString(), "M0 0 L5 5");
    EXPECT_EQ(r.lines[5]["text"].toString(), "Hi");
    EXPECT_EQ(r.lines[6]["text"].toString(), "A");
    EXPECT_EQ(r.lines[7]["fill"].toString(), "#FF000000") << "the invalid colour leaves the root's fill";

    // The size comes from the width and height attributes and stays apart from the view box.
    const QJsonObject& document = r.lines.last();
    EXPECT_EQ(numbersText(document["viewBox"]), "0 0 24 24");
    EXPECT_EQ(document["width"].toDouble(), 48);
    EXPECT_EQ(document["height"].toDouble(), 48);
    EXPECT_EQ(document["title"].toString(), "Sort");

    // The renderer's log line, on standard error.
    bool logged = false;
    // Each line of standard error is parsed by itself. One that is not JSON gives an empty object,
    // so it is passed over without failing the test.
    for (const QByteArray& l : r.standardError.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(l).object();
        logged =
            logged || o["log"].toString().startsWith("Invalid color value: Color value #12345 is invalid.");
    }
    EXPECT_TRUE(logged) << r.standardError.constData();
}

TEST(SVGDumpProbe, FailuresAndUsage)
{
    FixtureTree fx;
    // The verb takes exactly one file; none or two is wrong usage, told by 2, while a file that
    // cannot be read or parsed ends with 1.
    EXPECT_EQ(runProbe({"svg-dump"}).exitCode, 2);
    EXPECT_EQ(runProbe({"svg-dump", "a.svg", "b.svg"}).exitCode, 2);

    ProbeResult r = runProbe({"svg-dump", fx.base() + "/missing.svg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_EQ(errorsOf(r), QStringList{"No such file or directory"});

    const QString notSvg = fx.writeFile(fx.base() + "/text.svg", "just text");
    r = runProbe({"svg-dump", notSvg});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.isEmpty());
    // The file exists but is not XML, so the message comes from the parser.
    EXPECT_TRUE(r.standardError.contains("parseErrorOccurred: ")) << r.standardError.constData();
}
