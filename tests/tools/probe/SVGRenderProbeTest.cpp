/*
 * Runs the probe's `svg-render` verb and checks the PNG it writes by reading single pixels back.
 * The arguments are the source, the output, a width and height in pixels and an optional colour
 * that replaces the document's main_color. The second test covers arguments that are refused
 * before drawing and runs that fail on a file, and checks that none of them leaves a picture.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

TEST(SVGRenderProbe, WritesTheDocumentAsAViewOfThatSizeDrawsIt)
{
    FixtureTree fx;
    // A 48 × 24 view box in a 24 × 24 picture: scaled by 0.5, 6 pixels free above and below.
    const QString file = fx.writeFile(fx.base() + "/icon.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg"
        viewBox="0 0 48 24"><solidColor xml:id="main_color" solid-color="#000000"/>
        <rect width="48" height="24" fill="url(#main_color)"/></svg>)svg");
    const QString out = fx.base() + "/icon.png";
    ProbeResult r = runProbe({"svg-render", file, out, "24", "24", "#00FF00"});
    ASSERT_EQ(r.exitCode, 0) << r.standardError.constData();
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0]["file"].toString(), file);
    EXPECT_EQ(r.lines[0]["out"].toString(), out);
    EXPECT_EQ(r.lines[0]["width"].toInt(), 24);
    EXPECT_EQ(r.lines[0]["height"].toInt(), 24);
    // Read back from disk after the run. The drawing fills rows 6 to 17, so row 12 lies inside it,
    // and rows 3 and 20 lie in the free bands, which have to stay transparent.
    const QImage image(out);
    ASSERT_EQ(image.size(), QSize(24, 24));
    EXPECT_EQ(image.pixelColor(12, 12), QColor(0, 255, 0)) << "recoloured";
    EXPECT_EQ(image.pixelColor(12, 3).alpha(), 0) << "transparent above";
    EXPECT_EQ(image.pixelColor(12, 20).alpha(), 0) << "transparent below";

    // Without a colour argument the document's own black is kept. The same output is written
    // again, so this also shows that an existing picture is replaced.
    r = runProbe({"svg-render", file, out, "24", "24"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(QImage(out).pixelColor(12, 12), QColor(0, 0, 0));
}

TEST(SVGRenderProbe, FailuresAndUsage)
{
    FixtureTree fx;
    const QString file = fx.writeFile(fx.base() + "/icon.svg", R"svg(<svg viewBox="0 0 4 4"/>)svg");
    const QString out = fx.base() + "/out.png";
    // In turn: no height, a height or width that is zero, not a number or too large, a colour by
    // name, and a colour with five digits. Each must give one error and exit code 2.
    for (const QStringList& args :
         {QStringList{"svg-render", file, out, "24"}, QStringList{"svg-render", file, out, "0", "24"},
          QStringList{"svg-render", file, out, "24", "x"},
          QStringList{"svg-render", file, out, "24", "99999"},
          QStringList{"svg-render", file, out, "24", "24", "red"},
          QStringList{"svg-render", file, out, "24", "24", "#FF000"}}) {
        const ProbeResult r = runProbe(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(errorsOf(r).size(), 1) << args.join(' ').toStdString();
    }
    // From here on the arguments are well formed and the files are at fault, which gives 1 instead
    // of 2.
    ProbeResult r = runProbe({"svg-render", fx.base() + "/missing.svg", out, "24", "24"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(errorsOf(r), QStringList{"No such file or directory"});
    r = runProbe({"svg-render", fx.writeFile(fx.base() + "/text.svg", "just text"), out, "24", "24"});
    EXPECT_EQ(r.exitCode, 1);
    r = runProbe({"svg-render", file, fx.base() + "/no/such/folder/out.png", "24", "24"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.isEmpty());
    // The refused calls and the unreadable sources all named this output, so its absence shows
    // that none of them wrote anything.
    EXPECT_FALSE(QFileInfo::exists(out));
}
