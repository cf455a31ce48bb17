/*
 * Checks the probe's `search-paths` verb, which tells where applications are searched for.
 * `volumes` prints one object that maps the UUID of each searched volume to its folders, taken
 * from a stored list or from a default when nothing is stored. `relative` prints a folder's path
 * as seen from its volume or from the home folder. Mounts are simulated, so the UUIDs are derived
 * from device numbers.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ProbeRunner.h"

#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "platform/fs/BlockDevices.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(ProbeVerbs, SearchPathsTellsTheSearchedFoldersAndRelativePaths)
{
    FixtureTree tree;
    MountFixture mounts(tree);
    // The numbers 8 and 17 have to agree in the device, the mount and the synthetic UUID below,
    // since they are what ties the three together.
    mounts.addBlockDevice("sdb1", 8, 17);
    mounts.mount(8, 17, tree.path("/Volumes/Stick"), "ext4", "/dev/sdb1");
    tree.mkdir(tree.path("/Volumes/Stick/Apps"));
    const QString root = platform::BlockDevices::syntheticUUID(254, 0);
    const QString stick = platform::BlockDevices::syntheticUUID(8, 17);

    // Nothing stored: the startup volume, whole.
    ProbeResult run = runProbe({"search-paths", "volumes"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    ASSERT_EQ(run.lines.size(), 1);
    // An empty list of folders means that the volume is searched whole.
    EXPECT_EQ(run.lines[0], QJsonObject({{root, QJsonArray()}}));

    // Stored: the searched rows of mounted volumes, their folders sorted.
    const auto entry = [](const QString& path) { return QVariantMap{{"url", QUrl::fromLocalFile(path)}}; };
    // Three rows, of which one may survive: the stick is mounted and enabled, GONE is not mounted,
    // and the startup volume is switched off. The stick's folders are stored as b, a to show that
    // the output is sorted.
    const QVariantList rows = {
        QVariantMap{{"uuid", stick},
                    {"enabled", true},
                    {"paths", QVariantList{entry(tree.path("/Volumes/Stick/b")),
                                           entry(tree.path("/Volumes/Stick/a"))}}},
        QVariantMap{{"uuid", "GONE"}, {"enabled", true}, {"paths", QVariantList()}},
        QVariantMap{{"uuid", root}, {"enabled", false}, {"activeSystemVolume", false}},
    };
    ASSERT_TRUE(VTRLConfigurationFileAuxiliaries::writePropertyList(rows, "ApplicationSearchPaths"));
    run = runProbe({"search-paths", "volumes"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_EQ(
        run.lines[0],
        QJsonObject({{stick, QJsonArray({tree.path("/Volumes/Stick/a"), tree.path("/Volumes/Stick/b")})}}));

    // On another volume the mount point is cut off, which leaves /Apps; below the home folder the
    // path starts with ~ instead.
    const struct
    {
        QString path;
        QString relative;
    } folders[] = {
        {tree.path("/Volumes/Stick/Apps"), "/Apps"},
        {tree.home() + "/Applications", "~/Applications"},
    };
    for (const auto& folder : folders) {
        run = runProbe({"search-paths", "relative", folder.path});
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        ASSERT_EQ(run.lines.size(), 1);
        EXPECT_EQ(run.lines[0].value("relativePath").toString(), folder.relative)
            << folder.path.toStdString();
    }
    // Both calls lack an argument, the second one the folder, and count as wrong usage.
    EXPECT_EQ(runProbe({"search-paths"}).exitCode, 2);
    EXPECT_EQ(runProbe({"search-paths", "relative"}).exitCode, 2);
}
