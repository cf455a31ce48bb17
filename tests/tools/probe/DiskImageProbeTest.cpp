// The dmg verbs of vantrel-probe, run as a program with the disk-image tool it finds
// beside itself.
#include "tests/support/DiskImageFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include "core/archives/VTRLArchive.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

TEST(DiskImageProbe, DescribesAndRestoresADiskImageAndTellsAVxaApart)
{
    // The returned text doubles as the reason for skipping; an empty one means the tools are
    // there.
    const QString missing = diskImageToolsMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    FixtureTree fixture;
    // Set before the first run, so that the probe inherits it and keeps its cache inside the
    // fixture tree.
    const ScopedEnvironment cache("XDG_CACHE_HOME", QFile::encodeName(fixture.base() + "/cache"));
    const QString content = fixture.mkdir(fixture.base() + "/content");
    fixture.writeFile(content + "/Users/u/a.txt", "alpha");
    // Has to come before the image is built, because the image is made from this folder. The
    // version 3 and the path listed here are what "dmg info" must report below.
    ASSERT_TRUE(writeArchiveInformation(content, 3, {QUrl::fromLocalFile("/Users/u/a.txt")}));
    // The image bears the same .vxa ending as the real archive made further down, so the ending
    // cannot tell the two apart.
    const QString image = fixture.base() + "/Old.vxa";
    ASSERT_TRUE(buildDiskImage(content, "Old", image));

    const ProbeResult info = runProbe({"dmg", "info", image});
    ASSERT_EQ(info.exitCode, 0) << info.standardError.toStdString();
    ASSERT_EQ(info.lines.size(), 1);
    EXPECT_EQ(info.lines[0].value("format").toString(), "diskImage");
    EXPECT_EQ(info.lines[0].value("title").toString(), "Old");
    EXPECT_EQ(info.lines[0].value("version").toInt(), 3);
    EXPECT_EQ(info.lines[0].value("fileList").toArray(), QJsonArray{"/Users/u/a.txt"});
    EXPECT_EQ(info.lines[0].value("unmount").toInt(), 1);

    const QString dest = fixture.mkdir(fixture.base() + "/dest");
    const ProbeResult restored = runProbe({"dmg", "restore", image, dest});
    ASSERT_EQ(restored.exitCode, 0) << restored.standardError.toStdString();
    // value(0) gives an empty object when nothing was printed, so the check fails plainly and does
    // not index an empty list.
    EXPECT_EQ(restored.lines.value(0).value("convert").toInt(), 1);
    // The file's recorded absolute path is rebuilt below the destination: /Users/u/a.txt becomes
    // dest/Users/u/a.txt.
    QFile file(dest + "/Users/u/a.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "alpha");

    VTRLArchive vxa(QUrl::fromLocalFile(fixture.base() + "/New.vxa"));
    vxa.addURLs({QUrl::fromLocalFile(content + "/Users/u/a.txt")});
    ASSERT_TRUE(vxa.writeFilesAndInfo(std::nullopt, nullptr));
    // Told apart, not passed over: the line still names the format as "vxa", while exit 1 says
    // that the dmg verbs do not handle it. The restore is refused likewise.
    const ProbeResult vxaInfo = runProbe({"dmg", "info", vxa.archiveURL().toLocalFile()});
    EXPECT_EQ(vxaInfo.exitCode, 1);
    EXPECT_EQ(vxaInfo.lines.value(0).value("format").toString(), "vxa");
    EXPECT_EQ(runProbe({"dmg", "restore", vxa.archiveURL().toLocalFile(), dest}).exitCode, 1);
}
