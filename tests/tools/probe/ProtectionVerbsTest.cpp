/*
 * Runs the probe's protection, blacklist and batch-delete verbs and checks that what has to be
 * kept is reported as such and stays on disk. Each test first lays out folders, package records or
 * stored settings in a fixture tree, then starts the probe as a process of its own, which reads
 * them from there. Lines about paths come back in the order of the arguments and are matched by
 * position.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"

#include "core/support/VTRLConfigurationFileAuxiliaries.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Runs vantrel-probe in the fixture's root and home, without a community list address so
// the shipped list is the one that counts.
ProbeResult probe(const QStringList& args)
{
    // The environment is copied at each call, so the fixture has to exist before the probe is
    // started.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VANTREL_COMMUNITY_URL"));
    return runProbe(args, env);
}

} // namespace

TEST(ProtectionVerbs, BitsWithAndWithoutBundleContentsAndTheBlacklist)
{
    FixtureTree fixture;
    const QString app = fixture.makeApplication(fixture.path("/Applications"), "Store", "org.example.store");
    fixture.mkdir(app + "/Contents/_CodeSignature");
    fixture.mkdir(app + "/Contents/_MASReceipt");
    fixture.mkdir(fixture.homePath(".ssh"));
    fixture.mkdir(fixture.path("/etc"));
    const QString kept = fixture.mkdir(fixture.homePath("Kept"));
    // The test stores the setting itself, and the probe, another process, has to find it in the
    // fixture's home.
    ASSERT_TRUE(VTRLConfigurationFileAuxiliaries::writePropertyList(QVariantList{QUrl::fromLocalFile(kept)},
                                                                    "ExcludedDirectories"));

    // Neither id_rsa nor Kept/file is ever made. Their protection follows from the folder above
    // them, so a path need not exist to get an answer.
    const QList<QJsonObject> bits =
        probe({"protection", app, fixture.homePath(".ssh/id_rsa"), fixture.path("/etc"), kept + "/file"})
            .lines;
    ASSERT_EQ(bits.size(), 4);
    // The same application gets two answers: 0 for its path alone and 16 once the contents of the
    // bundle are looked at.
    EXPECT_EQ(bits[0].value("protection").toInt(), 0);
    EXPECT_EQ(bits[0].value("protectionWithBundleContents").toInt(), 16);
    EXPECT_EQ(bits[1].value("protection").toInt(), 2) << "~/.ssh is on the shipped list";
    EXPECT_EQ(bits[2].value("protection").toInt(), 4);
    EXPECT_EQ(bits[3].value("protection").toInt(), 1) << "the stored excluded folders are used";

    const QList<QJsonObject> list = probe({"blacklist"}).lines;
    ASSERT_FALSE(list.isEmpty());
    // The first line describes the list and the others are its entries, so with n lines the count
    // is n - 1.
    EXPECT_EQ(list[0].value("count").toInt(), list.size() - 1);
    EXPECT_FALSE(list[0].value("createDate").toString().isEmpty());
    // With the shipped list alone there is no date of an update, but the key is still printed, as
    // null.
    EXPECT_TRUE(list[0].value("updateDate").isNull());

    EXPECT_EQ(probe({"protection"}).exitCode, 2);
}

// The batch delete itself holds every path against the system's protection before any
// pass: a pane that hands it a package's file by mistake removes nothing of it, neither
// with nor without privileges.
TEST(ProtectionVerbs, TheBatchDeleteRefusesWhatAPackageOwnsBeforeAnyPass)
{
    FixtureTree fixture;
    fixture.addDebPackage("fonts-fixture", "1.0-1", 12,
                          {"/usr", "/usr/share", "/usr/share/fonts", "/usr/share/fonts/Fixture Sans.ttf"});
    fixture.addDebPackage("gnome-shell-extension-fixture", "3-1", 4,
                          {"/usr/share/gnome-shell", "/usr/share/gnome-shell/extensions",
                           "/usr/share/gnome-shell/extensions/fixture@example.org",
                           "/usr/share/gnome-shell/extensions/fixture@example.org/metadata.json"});
    fixture.addDebPackage("hicolor-icon-theme", "0.17-2", 40,
                          {"/usr/share/icons", "/usr/share/icons/hicolor", "/usr/share/icons/hicolor/16x16",
                           "/usr/share/icons/hicolor/16x16/actions"});
    // The records above only say who owns a path. The files are made as well, so that a wrong
    // removal would show on disk.
    const QString font = fixture.writeFile(fixture.path("/usr/share/fonts/Fixture Sans.ttf"), "font");
    const QString extension =
        fixture.mkdir(fixture.path("/usr/share/gnome-shell/extensions/fixture@example.org"));
    fixture.writeFile(extension + "/metadata.json", "{}");
    // This folder stays empty, so it is protected for its own entry in the package's list and not
    // for a file inside it.
    const QString icons = fixture.mkdir(fixture.path("/usr/share/icons/hicolor/16x16/actions"));
    // A link of the user's into the system's fonts: the same font by another way.
    ASSERT_TRUE(QFile::link(fixture.path("/usr/share/fonts"), fixture.homePath("system-fonts")));
    // No package lists this path, so its owner is found only by following the link to the folder
    // behind it.
    const QString throughLink = fixture.homePath("system-fonts/Fixture Sans.ttf");
    // A function, because the first round removes the file and the second needs it again.
    const auto own = [&] {
        return fixture.writeFile(fixture.homePath(".local/share/fonts/Mine.otf"), "mine");
    };

    // The word delete only names the round without an option; --trash is the only one of the two
    // passed to the probe.
    for (const char* operation : {"delete", "--trash"}) {
        SCOPED_TRACE(operation);
        const QString mine = own();
        QStringList args{"batch-delete"};
        if (QLatin1String(operation) == QLatin1String("--trash"))
            args << operation;
        // The user's own file comes last, after four refusals, which shows that a refusal does not
        // end the batch.
        args << font << extension << icons << throughLink << mine;
        const ProbeResult result = probe(args);
        EXPECT_EQ(result.exitCode, 1) << "not every path was removed";
        // Five lines for the paths and one that sums up the passes.
        ASSERT_EQ(result.lines.size(), 6) << result.standardError.toStdString();
        const struct
        {
            QString path;
            const char* outcome;
        } expected[] = {
            {font, "protected"},        {extension, "protected"}, {icons, "protected"},
            {throughLink, "protected"}, {mine, "removed"},
        };
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(result.lines[i].value("path").toString(), expected[i].path);
            EXPECT_EQ(result.lines[i].value("outcome").toString(), expected[i].outcome)
                << expected[i].path.toStdString();
        }
        // A protected path must not be put off to the pass with privileges either.
        EXPECT_EQ(result.lines[5].value("privilegedPass").toArray(), QJsonArray())
            << "nothing for the helper tool";
        // Nothing of the packages changed.
        QFile fontFile(font);
        ASSERT_TRUE(fontFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(fontFile.readAll(), "font");
        EXPECT_TRUE(QFile::exists(extension + "/metadata.json"));
        EXPECT_TRUE(QDir(icons).exists());
        // The one path that is free has left its place in both rounds, so the refusals do not come
        // from a batch that did nothing.
        EXPECT_FALSE(QFile::exists(mine));
    }
    EXPECT_EQ(probe({"batch-delete"}).exitCode, 2);
    // The option does not count as a path, so the list is still empty.
    EXPECT_EQ(probe({"batch-delete", "--trash"}).exitCode, 2);
}
