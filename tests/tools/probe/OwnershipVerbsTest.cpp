/*
 * Runs the probe's owner verb over a fixture tree and checks the JSON line it prints for each
 * path. The test first plants a package record, a chain of links and a flatpak folder, then asks
 * about four paths in one run. The answers are read by position, so the arguments and the checks
 * have to stay in the same order.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(OwnershipVerbs, OneLinePerPathWithItsOwner)
{
    FixtureTree fixture;
    fixture.addDebPackage("vim", "2:9.0.1378-2", 3743, {"/usr/bin/vim.basic"});
    fixture.writeFile(fixture.path("/usr/bin/vim.basic"));
    fixture.mkdir(fixture.path("/etc/alternatives"));
    // The link targets carry no fixture prefix, as on a real system, so following them has to stay
    // within the fixture's root: vim, alternatives/vim, vim.basic.
    ASSERT_TRUE(QFile::link("/usr/bin/vim.basic", fixture.path("/etc/alternatives/vim")));
    ASSERT_TRUE(QFile::link("/etc/alternatives/vim", fixture.path("/usr/bin/vim")));
    const QString app = fixture.mkdir(fixture.path("/var/lib/flatpak/app/org.example.Viewer"));

    const QList<QJsonObject> lines =
        runProbe({"owner", fixture.path("/usr/bin/vim.basic"), fixture.path("/usr/bin/vim"), app,
                  fixture.homePath("notes.txt")})
            .lines;
    ASSERT_EQ(lines.size(), 4);
    const QJsonObject vim = lines[0].value("owner").toObject();
    EXPECT_EQ(lines[0].value("path").toString(), fixture.path("/usr/bin/vim.basic"));
    EXPECT_EQ(vim.value("kind").toString(), "debian");
    EXPECT_EQ(vim.value("package").toString(), "vim");
    EXPECT_EQ(vim.value("version").toString(), "2:9.0.1378-2");
    // The epoch and the revision are cut off: 2:9.0.1378-2 gives 9.0.1378.
    EXPECT_EQ(vim.value("upstreamVersion").toString(), "9.0.1378");
    EXPECT_EQ(vim.value("installedKiB").toInt(), 3743);

    EXPECT_TRUE(lines[1].value("owner").isNull()) << "the alternative's link is no package's file";
    EXPECT_EQ(lines[1].value("programOwner").toObject().value("package").toString(), "vim");

    const QJsonObject flatpak = lines[2].value("owner").toObject();
    EXPECT_EQ(flatpak.value("kind").toString(), "flatpak");
    EXPECT_EQ(flatpak.value("installation").toString(), fixture.path("/var/lib/flatpak"));

    // An absent key would be undefined, for which isNull is false, so both keys must be printed,
    // as null.
    EXPECT_TRUE(lines[3].value("owner").isNull());
    EXPECT_TRUE(lines[3].value("programOwner").isNull());

    EXPECT_EQ(runProbe({"owner"}).exitCode, 2);
}
