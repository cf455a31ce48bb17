/*
 * Hands the probe's `bundle` verb a Flatpak, the desktop entry of an AppImage and a plain text
 * file in one run, then compares the facts printed for the two applications and the exit codes for
 * a failing path and for no path.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(BundleVerb, OneLinePerApplicationWithItsFacts)
{
    FixtureTree fixture;
    const QString painter =
        fixture.makeFlatpak(fixture.path("/var/lib/flatpak"), "org.example.Painter", "Painter", "3.1");
    const FixtureTree::AppImage editor =
        fixture.makeAppImage(fixture.homePath("Applications"), "Sample_Editor-2.1-x86_64", true);
    const QString notApplication = fixture.writeFile(fixture.homePath("notes.txt"), "x");

    // Three paths go in and two lines come out: the text file gives no line but turns the exit
    // code to 1, while the applications are still printed.
    const ProbeResult result = runProbe({"bundle", painter, editor.entry, notApplication});
    EXPECT_EQ(result.exitCode, 1) << "a path that is no application fails";
    ASSERT_EQ(result.lines.size(), 2);

    const QJsonObject flatpak = result.lines[0];
    EXPECT_EQ(flatpak.value("kind").toString(), "Flatpak");
    EXPECT_EQ(flatpak.value("bundlePath").toString(), painter);
    EXPECT_EQ(flatpak.value("identifier").toString(), "org.example.Painter");
    EXPECT_EQ(flatpak.value("name").toString(), "Painter");
    EXPECT_EQ(flatpak.value("shortVersion").toString(), "3.1");
    EXPECT_EQ(flatpak.value("executable").toString(), painter + "/current/active/files/bin/painter");
    EXPECT_EQ(flatpak.value("owner").toObject().value("kind").toString(), "flatpak");

    const QJsonObject appImage = result.lines[1];
    // `path` repeats what was asked for, the desktop entry, while `bundlePath` is the AppImage
    // file that the entry leads to.
    EXPECT_EQ(appImage.value("path").toString(), editor.entry);
    EXPECT_EQ(appImage.value("kind").toString(), "AppImage");
    EXPECT_EQ(appImage.value("bundlePath").toString(), editor.file);
    // The fixture's name, Sample_Editor-2.1-x86_64, carries this version between its dashes.
    EXPECT_EQ(appImage.value("version").toString(), "2.1");
    EXPECT_EQ(appImage.value("desktopEntry").toString(), editor.entry);
    // Array equality takes order into account: the entry comes before the icon.
    EXPECT_EQ(appImage.value("parts").toArray(), QJsonArray({editor.entry, editor.icon}));
    EXPECT_FALSE(appImage.value("extraNames").toArray().isEmpty());
    EXPECT_TRUE(appImage.value("owner").isNull());

    // No path at all is bad usage, exit code 2, unlike the 1 for a path that is no application.
    EXPECT_EQ(runProbe({"bundle"}).exitCode, 2);
}
