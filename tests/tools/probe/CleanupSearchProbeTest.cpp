/*
 * Runs the probe's searches for duplicates, empty folders and languages over small fixture trees
 * and compares the printed JSON lines with the paths that were created. Two of the tests take away
 * read permission and run the probe as an unprivileged user, since root could read the files
 * regardless; they are skipped where privileges cannot be dropped. Two helpers serve the
 * duplicates tests: one collects the member addresses of the printed groups, the other turns a
 * path into the same form of file address.
 */
#include "core/search/VTRLLanguagesSearchController.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/Unprivileged.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The member paths of each printed group.
QList<QStringList> printedGroups(const ProbeResult& result)
{
    QList<QStringList> groups;
    for (const QJsonObject& line : result.lines) {
        // With --stats the output also has a line that is no group, and it must not be taken for
        // an empty one.
        if (line.value("class").toString() != "VTRLDuplicatesGroup")
            continue;
        QStringList members;
        for (const QJsonValue& member : line.value("duplicates").toArray())
            members.append(member.toObject().value("url").toObject().value("$url").toString());
        groups.append(members);
    }
    return groups;
}

QString url(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

TEST(CleanupSearchProbe, SearchDuplicatesPrintsEachGroupWithItsMembers)
{
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.base() + "/files");
    // Written before "a", although the expected group lists "a" first: the members' order does not
    // follow the order of creation.
    fx.writeFile(folder + "/b", QByteArray(300, 'x'));
    fx.writeFile(folder + "/a", QByteArray(300, 'x'));
    fx.writeFile(folder + "/sub/c", QByteArray(300, 'x'));
    // The same size as the others but different bytes, so size alone must not make it a duplicate.
    fx.writeFile(folder + "/alone", QByteArray(300, 'y'));

    // The second folder lies inside the first, so sub/c can be reached twice, yet it must appear
    // once in the group.
    const ProbeResult result = runProbe({"search", "duplicates", "--stats", folder, folder + "/sub"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(printedGroups(result),
              (QList<QStringList>{{url(folder + "/a"), url(folder + "/b"), url(folder + "/sub/c")}}));
    ASSERT_EQ(result.lines.size(), 2);
    // The size of one member, 300, not the 900 of the three together.
    EXPECT_EQ(result.lines[0].value("filesize").toInt(), 300);
    // The default of true makes a missing field fail, just as the -1 does for the milliseconds
    // below.
    EXPECT_EQ(result.lines[0].value("package").toBool(true), false);
    EXPECT_EQ(result.lines[1].value("groups").toInt(), 1);
    EXPECT_GE(result.lines[1].value("milliseconds").toInt(-1), 0);

    const ProbeResult bad = runProbe({"search", "duplicates", folder + "/alone"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.standardError.contains("not a folder"));
}

TEST(CleanupSearchProbe, PackagesThatDifferOnlyInWhatNobodyCanReadAreNoDuplicates)
{
    // Root reads files whatever their mode, so mode 0 hides nothing unless the probe runs as
    // another user.
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to drop to an unprivileged user";
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.base() + "/packages");
    for (const char* name : {"One", "Two"}) {
        fx.writeFile(folder + "/" + name + ".bundle/Contents/Info.plist", "<plist/>");
        // 100 bytes of 'O' in One and of 'T' in Two: the secrets agree in size and differ in
        // content, which the probe cannot find out once they are unreadable.
        fx.writeFile(folder + "/" + name + ".bundle/Contents/secret", QByteArray(100, name[0]));
        // The copies hold nothing but the same Info.plist, so they are true duplicates of each
        // other and show that the search does group packages.
        fx.writeFile(folder + "/" + name + "Copy.bundle/Contents/Info.plist", "<plist/>");
    }
    // Comes before the modes are set to 0, so that opening up the tree cannot undo them.
    fx.makeWorldWritable();
    ASSERT_TRUE(setMode(folder + "/One.bundle/Contents/secret", 0));
    ASSERT_TRUE(setMode(folder + "/Two.bundle/Contents/secret", 0));

    const ProbeResult result = runProbeUnprivileged({"search", "duplicates", folder});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(printedGroups(result),
              (QList<QStringList>{{url(folder + "/OneCopy.bundle"), url(folder + "/TwoCopy.bundle")}}))
        << "only the readable pair groups";
}

TEST(CleanupSearchProbe, SearchEmptyNeverReportsAFolderItCannotList)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to drop to an unprivileged user";
    FixtureTree fx;
    const QString folder = fx.mkdir(fx.base() + "/folders");
    fx.mkdir(folder + "/empty");
    // Two kinds of folder that cannot be listed: "locked" has a file in it, while "unlistable"
    // really is empty but must not be reported either, as the probe has no way to know.
    fx.writeFile(folder + "/locked/secret", "x");
    fx.mkdir(folder + "/unlistable");
    fx.makeWorldWritable();
    ASSERT_TRUE(setMode(folder + "/locked", 0));
    ASSERT_TRUE(setMode(folder + "/unlistable", 0));

    const ProbeResult result = runProbeUnprivileged({"search", "empty", folder});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    QStringList paths;
    for (const QJsonObject& line : result.lines)
        paths.append(line.value("path").toString());
    // Equality with the one-element list also rules out the parent folder, which has entries of
    // its own.
    EXPECT_EQ(paths, QStringList{folder + "/empty"});
}

TEST(CleanupSearchProbe, SearchLanguagesPrintsEachLanguageWithItsPacks)
{
    FixtureTree fx;
    const QString app =
        fx.makeApplication(fx.mkdir(fx.path("/Applications")), "Viewer", "com.example.viewer");
    // The application gets two localizations, but only the French one is expected in the output.
    for (const char* localization : {"en", "fr"})
        fx.writeFile(app + "/Contents/Resources/" + localization + ".lproj/Localizable.strings",
                     "\"a\" = \"b\";");

    const QString marks = QString::fromLatin1(VTRLLanguagesSearchController::kConfigurationName);
    // The file must be absent before the run, or finding it afterwards would not show that the run
    // saved it.
    ASSERT_FALSE(VTRLConfigurationFileAuxiliaries::configurationFileWithNameExists(marks, false));
    const ProbeResult result = runProbe({"search", "languages"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_TRUE(VTRLConfigurationFileAuxiliaries::configurationFileWithNameExists(marks, false))
        << "the run ends at once after printing, but only once the marks are saved";
    ASSERT_EQ(result.lines.size(), 1);
    EXPECT_EQ(result.lines[0].value("class").toString(), "VTRLLanguage");
    EXPECT_EQ(result.lines[0].value("code").toString(), "fr");
    const QJsonArray packs = result.lines[0].value("packs").toArray();
    // The pack is the whole fr.lproj folder, not the strings file in it.
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs[0].toObject().value("url").toObject().value("$url").toString(),
              url(app + "/Contents/Resources/fr.lproj"));

    EXPECT_EQ(runProbe({"search", "languages", "extra"}).exitCode, 2);
}
