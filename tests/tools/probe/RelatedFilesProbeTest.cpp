// `related APP`: an application's related files, one line per record, parents first.
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include <QHash>
#include <QJsonObject>

#include <gtest/gtest.h>

// The expected table fixes the order of the lines as well as their content, so a record that
// moves, appears or goes missing fails the test.
TEST(RelatedFilesProbe, PrintsTheTreeParentsBeforeChildren)
{
    FixtureTree fx;
    const QString tool = fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool");
    const QString preferences = fx.writeFile(fx.homePath("Library/Preferences/com.maker.Tool.plist"));
    const QString logs = fx.mkdir(fx.homePath("Library/Logs/Tool"));
    const QString log = fx.writeFile(logs + "/Tool-1.log");
    // A file in the matched folder whose own name does not contain the application's name. The
    // table below has no row for it, so it must not be printed.
    fx.writeFile(logs + "/a.log");

    const ProbeResult result = runProbe({"related", tool});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    struct Expected
    {
        // parent is null for a top-level record and the parent's path otherwise. A missing key
        // reads as undefined in Qt, which differs from null, so the probe has to print the key
        // even for top-level records.
        QString path;
        QJsonValue parent;
        int source;
        int type;
        double rating;
    };
    // The log folder stands directly before the file in it, whose parent is that folder's path.
    // Source, type and rating are pinned as the exact values printed.
    const Expected expected[] = {
        {tool, QJsonValue(), 1, 513, 1.0},
        {logs, QJsonValue(), 4, 0, 0.10000000149011612},
        {log, logs, 4, 0, 0.10000000149011612},
        {preferences, QJsonValue(), 6, 4, 0.9000000134110451},
    };
    // The loop below indexes both lists with one counter, so unequal lengths have to end the test
    // here.
    ASSERT_EQ(size_t(result.lines.size()), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const QJsonObject& line = result.lines[int(i)];
        SCOPED_TRACE(expected[i].path.toStdString());
        EXPECT_EQ(line.value("class").toString(), "VTRLRelatedFile");
        EXPECT_EQ(line.value("path").toString(), expected[i].path);
        EXPECT_EQ(line.value("parent"), expected[i].parent);
        EXPECT_EQ(line.value("source").toInt(), expected[i].source);
        EXPECT_EQ(line.value("type").toInt(), expected[i].type);
        EXPECT_EQ(line.value("rating").toDouble(), expected[i].rating);
        EXPECT_TRUE(line.contains("hideChildren"));
    }

    // With --stats the records are replaced by a single line, whose count of 4 matches the four
    // rows above.
    const ProbeResult stats = runProbe({"related", tool, "--stats"});
    ASSERT_EQ(stats.exitCode, 0) << stats.standardError.toStdString();
    ASSERT_EQ(stats.lines.size(), 1);
    EXPECT_EQ(stats.lines[0].value("stats").toObject().value("records").toInt(), 4);

    // Wrong usage ends with 2, an application that does not exist with 1 and an error text.
    EXPECT_EQ(runProbe({"related"}).exitCode, 2);
    EXPECT_EQ(runProbe({"related", tool, "--other"}).exitCode, 2);
    const ProbeResult missing = runProbe({"related", fx.path("/Applications/Gone.app")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(errorsOf(missing).isEmpty());
}

TEST(RelatedFilesProbe, TakesTheDesktopsKindsOfApplications)
{
    FixtureTree fx;
    // The image comes with an entry and an icon file, and all three are expected among the related
    // files.
    const FixtureTree::AppImage editor =
        fx.makeAppImage(fx.homePath("Applications"), "Editor-2.1-x86_64", true);
    // The folder carries the image's file name without a suffix, version and architecture
    // included, which is how it is matched to the application.
    const QString leftover = fx.mkdir(fx.homePath(".config/Editor-2.1-x86_64"));

    const ProbeResult result = runProbe({"related", editor.file});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // Keyed by path because the order is of no interest here. A path that was not printed reads as
    // 0, which none of the expected types is, so a missing record fails too.
    QHash<QString, int> types;
    for (const QJsonObject& line : result.lines)
        types.insert(line.value("path").toString(), line.value("type").toInt());
    EXPECT_EQ(types.value(editor.file), 513);
    EXPECT_EQ(types.value(editor.entry), 1);
    EXPECT_EQ(types.value(editor.icon), 1);
    EXPECT_EQ(types.value(leftover), 4);

    // A file that is no application is refused as a missing one is.
    const ProbeResult plain = runProbe({"related", fx.writeFile(fx.homePath("notes.txt"), "1")});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_FALSE(errorsOf(plain).isEmpty());
}
