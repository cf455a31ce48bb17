/*
 * Tests how an application's known names are turned into a short list of alternative spellings,
 * and how foldedName reduces different spellings to one form. Order matters throughout: lists are
 * compared whole, and earlier sources come first when the limit cuts the list.
 */
#include "platform/plist/ExtraNames.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(ExtraNames, SpellingsOfEverySourceInAStableOrder)
{
    const struct
    {
        const char* what;
        // Filled by position, so {} holds the place of an absent source.
        ExtraNameSources sources;
        // Each source gives its own spelling first, then variants with blanks, dashes, underscores
        // and nothing between the words, minus those already listed. In the first row the
        // identifier and the program add nothing, since SampleEditor and sample-editor are already
        // there but for case.
        QStringList expected;
    } cases[] = {
        {"an AppImage with a display name, a versioned file name, an identifier and a program",
         {"Sample Editor",
          "Sample_Editor-2.1-x86_64",
          "org.example.SampleEditor",
          "/opt/sample/bin/sample-editor",
          {},
          {}},
         {"Sample Editor", "Sample-Editor", "Sample_Editor", "SampleEditor", "Sample_Editor-2.1-x86_64",
          "Sample Editor 2.1 x86 64", "Sample-Editor-2.1-x86-64", "Sample_Editor_2.1_x86_64",
          "SampleEditor2.1x8664"}},
        {"an identifier's last component, split at its capitals",
         {{}, {}, "org.example.PhotoViewer", {}, {}, {}},
         {"PhotoViewer", "Photo-Viewer", "Photo_Viewer"}},
        {"an acronym stays one word",
         {{}, {}, {}, {}, {}, "XMLEditor"},
         {"XMLEditor", "XML-Editor", "XML_Editor"}},
        {"names that differ only in case count once",
         {"viewer", {}, {}, "VIEWER", "pkg-viewer", {}},
         {"viewer", "pkg-viewer", "pkg viewer", "pkg_viewer", "pkgviewer"}},
        {"an identifier of two components is not used", {{}, {}, "example.Viewer", {}, {}, {}}, {}},
        {"generic words in any spelling and short names are dropped",
         {"Go", "AppRun", "org.example.App", "/usr/bin/python3", "bin", "Electron"},
         {}},
        {"a generic program beside a real package name",
         {{}, {}, {}, "/usr/bin/java", "sample-tool", "sample-tool"},
         {"sample-tool", "sample tool", "sample_tool", "sampletool"}},
        {"blanks around a source are not part of it", {"  Sample  ", {}, {}, {}, {}, {}}, {"Sample"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extraNames(c.sources), c.expected) << c.what;
}

TEST(ExtraNames, StopsAtSixteenKeepingTheEarlierSources)
{
    // The four sources before the last give four spellings each, which makes sixteen, so IotaKappa
    // is never reached and the list ends with the joined form of eta_theta.
    const QStringList names =
        extraNames({"Alpha Beta", "Gamma Delta", {}, "epsilon-zeta", "eta_theta", "IotaKappa"});
    ASSERT_EQ(names.size(), kMaxExtraNames);
    EXPECT_EQ(names.first(), "Alpha Beta");
    EXPECT_EQ(names.last(), "etatheta");
    EXPECT_FALSE(names.contains("IotaKappa"));
}

TEST(ExtraNames, OneNameWrittenManyWaysFoldsAlike)
{
    // Blanks, dashes, underscores and dots are dropped, runs of them and those at the ends
    // included, and capitals become small.
    for (const char* written : {"Loomly Paint", "loomly-paint", "LoomlyPaint", "loomly_paint", "loomly.paint",
                                "LOOMLY PAINT", " loomly--paint "})
        EXPECT_EQ(foldedName(QString::fromLatin1(written)), "loomlypaint") << written;
    // Letters and digits stay what they are.
    EXPECT_EQ(foldedName(u"loomlypaintworks"), "loomlypaintworks");
    EXPECT_EQ(foldedName(u"Paint 2"), "paint2");
    // Lower-casing reaches beyond ASCII: Ä becomes ä and is not dropped as a separator.
    EXPECT_EQ(foldedName(u"Ärger-Paket"), QStringLiteral("ärgerpaket"));
}
