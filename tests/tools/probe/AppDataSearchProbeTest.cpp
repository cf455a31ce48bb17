/*
 * Builds a home with one container folder that has a Container.plist and one that has none, runs
 * the probe on it, and reads the printed JSON line down to the size and root path of its single
 * part.
 */
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

// `search appdata` prints each proper container with its typed parts, and passes over a
// folder that is none.
TEST(ProbeVerbs, SearchAppDataPrintsEachContainerWithItsParts)
{
    FixtureTree fx;
    const QString container = fx.homePath("Library/Containers/com.maker.notes");
    fx.writeFile(container + "/Container.plist", "<plist/>");
    fx.writeFile(container + "/Data/Library/Caches/X/a", QByteArray(1000, 'a'));
    fx.writeFile(container + "/Data/Library/Caches/X/b", QByteArray(2000, 'b'));
    // This folder has a Data folder but no Container.plist, and the single line expected below
    // shows that it is passed over.
    fx.writeFile(fx.homePath("Library/Containers/com.not.one/Data/Documents/d"), "d");

    const ProbeResult result = runProbe({"search", "appdata"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    ASSERT_EQ(result.lines.size(), 1);
    const QJsonObject line = result.lines[0];
    EXPECT_EQ(line.value("class").toString(), "VTRLContainer");
    EXPECT_EQ(line.value("bundleIdentifier").toString(), "com.maker.notes");
    const QJsonArray contents = line.value("contents").toArray();
    ASSERT_EQ(contents.size(), 1);
    const QJsonObject part = contents[0].toObject();
    EXPECT_EQ(part.value("type").toInt(), 2);
    // The two files under Caches/X count together, 1000 + 2000 = 3000, and the part's root is the
    // folder X rather than the files.
    EXPECT_EQ(part.value("filesize").toInt(), 3000);
    const QJsonArray rootPaths = part.value("rootPaths").toArray();
    ASSERT_EQ(rootPaths.size(), 1);
    EXPECT_EQ(rootPaths[0].toObject().value("url").toObject().value("$url").toString(),
              QUrl::fromLocalFile(container + "/Data/Library/Caches/X").toString());

    // A surplus argument is bad usage, exit code 2.
    EXPECT_EQ(runProbe({"search", "appdata", "extra"}).exitCode, 2);
}
