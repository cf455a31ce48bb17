/*
 * Runs the probe's volumes and icon verbs as a program and checks the JSON lines and exit codes
 * they give. Both tests build what the probe looks at in a fixture tree first, then run it. Wrong
 * arguments must end with exit code 2.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ProbeRunner.h"

#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(ProbeVerbs, VolumesListsEveryVolumeWithItsFields)
{
    FixtureTree tree;
    MountFixture mounts(tree);
    // The pair 7, 0 ties the device to the mount below: the mount gives the volume's path, and the
    // device its name and backing file.
    mounts.addBlockDevice("loop0", 7, 0);
    mounts.setLoopBackingFile("loop0", tree.base() + "/disk.img");
    mounts.mount(7, 0, tree.path("/Volumes/Disk"), "iso9660", "/dev/loop0");
    const ProbeResult run = runProbe({"volumes"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    // The test mounts one volume; the other is the fixture's own root, listed first.
    ASSERT_EQ(run.lines.size(), 2);
    EXPECT_EQ(run.lines[0].value("url").toString(), tree.root());
    EXPECT_EQ(run.lines[0].value("activeSystemVolume").toBool(), true);
    EXPECT_EQ(run.lines[0].value("device").toString(), "vda");
    EXPECT_EQ(run.lines[1].value("url").toString(), tree.path("/Volumes/Disk"));
    EXPECT_EQ(run.lines[1].value("diskImageURL").toString(), tree.base() + "/disk.img");
    EXPECT_EQ(run.lines[1].value("identifier").toString(), "loop0");
    EXPECT_GT(run.lines[1].value("totalBytes").toDouble(), 0);
    EXPECT_FALSE(run.lines[1].value("uuid").toString().isEmpty());
    EXPECT_EQ(runProbe({"volumes", "extra"}).exitCode, 2);
}

TEST(ProbeVerbs, IconWritesThePicture)
{
    FixtureTree tree;
    const QString app = tree.makeApplication(tree.path("/Applications"), "Tool", "org.example.tool");
    const QString out = tree.base() + "/icon.png";
    const ProbeResult run = runProbe({"icon", app, out, "32"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    ASSERT_EQ(run.lines.size(), 1);
    // The identifier is the application's file URL followed by the size, here ":32x32".
    EXPECT_EQ(run.lines[0].value("identifier").toString(), QUrl::fromLocalFile(app).toString() + ":32x32");
    const QImage image(out);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 32));
    // A missing output path, a size of zero and a size that is no number are all wrong usage.
    for (const QStringList& bad :
         {QStringList{"icon", app}, QStringList{"icon", app, out, "0"}, QStringList{"icon", app, out, "big"}})
        EXPECT_EQ(runProbe(bad).exitCode, 2) << bad.join(' ').toStdString();
}
