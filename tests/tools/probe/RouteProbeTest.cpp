/*
 * Runs the probe's `route` verb on real paths in a fixture tree and checks the single JSON line it
 * prints for each request. A request is one or more paths, given together on the command line. The
 * line counts the paths by type and names the targets that can take them, and its item tells
 * whether one path, a set or nothing is handed over.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(RouteProbe, CensusTargetsAndItemOfEachRequest)
{
    FixtureTree fixture;
    const QString signedApp =
        fixture.makeApplication(fixture.path("/Applications"), "Signed", "org.example.signed");
    // This folder is all that sets the bundle apart from the two plain ones, apart from its name
    // and identifier.
    fixture.mkdir(signedApp + "/Contents/_CodeSignature");
    const QString plain =
        fixture.makeApplication(fixture.path("/Applications"), "Plain", "org.example.plain");
    const QString plain2 =
        fixture.makeApplication(fixture.path("/Applications"), "Plain2", "org.example.plain2");
    const QString archive = fixture.writeFile(fixture.homePath("Backup.VXA"), "x");
    const QString missing = fixture.homePath("nothing-here");

    struct Case
    {
        QStringList paths;
        QJsonObject census;
        bool canMount;
        QStringList targets;
        QJsonValue item;
    };
    // Every path counts once under its type, so three applications give a count of 3, and a path
    // that does not exist counts under "null". One existing path is handed over as "url", several
    // as "set". The missing path gets no target and a null item.
    const Case cases[] = {
        {{signedApp}, {{"com.apple.application-bundle", 1}}, true, {"applications"}, "url"},
        {{plain, plain2, signedApp},
         {{"com.apple.application-bundle", 3}},
         true,
         {"more.freeDiskSpace.universalBinaries", "more.freeDiskSpace.languages"},
         "set"},
        {{archive}, {{"public.data", 1}}, true, {"more.restore.archiveConverter"}, "url"},
        {{missing}, {{"null", 1}}, false, {}, QJsonValue::Null},
    };
    for (const Case& c : cases) {
        const ProbeResult result = runProbe(QStringList{"route"} + c.paths);
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        ASSERT_EQ(result.lines.size(), 1);
        const QJsonObject line = result.lines.first();
        EXPECT_EQ(line.value("census").toObject(), c.census) << c.paths.first().toStdString();
        EXPECT_EQ(line.value("canMount").toBool(), c.canMount) << c.paths.first().toStdString();
        // Only the request with the .VXA file may be flagged as an archive, although its census
        // type is plain data.
        EXPECT_EQ(line.value("archive").toBool(), c.paths.first() == archive);
        QStringList targets;
        for (const QJsonValue& v : line.value("targets").toArray())
            targets << v.toString();
        // Lists are compared whole, so the order of the targets counts.
        EXPECT_EQ(targets, c.targets) << c.paths.first().toStdString();
        EXPECT_EQ(line.value("item"), c.item) << c.paths.first().toStdString();
    }
}

} // namespace
