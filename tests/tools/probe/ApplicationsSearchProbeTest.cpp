// `search applications`: the installed applications of the chosen volumes and folders,
// printed once the list is complete and sized.
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include "core/volumes/VTRLVolumeManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(ApplicationsSearchProbe, PrintsEachApplicationWithItsSizeOnceTheListIsComplete)
{
    FixtureTree fx;
    MountFixture mounts(fx);
    QString uuid;
    {
        // Needed only for the identifier of the active system volume, which is the key the
        // --volumes option expects. The block ends the manager's life before the probe runs.
        VTRLVolumeManager volumes;
        uuid = volumes.activeSystemVolume()->uuid();
    }
    const QString tool = fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool", "1.2");
    fx.writeFile(tool + "/Contents/Resources/data", QByteArray(5000, 'x'));
    // Utilities lies below the folder that is searched and is not named in the option, so finding
    // Util shows that the search goes down into subfolders.
    const QString util =
        fx.makeApplication(fx.path("/Applications/Utilities"), "Util", "com.maker.Util", "3");
    // Lies outside the folder given for the volume, so the count of 2 below must leave it out.
    fx.makeApplication(fx.path("/Opt"), "Elsewhere", "com.maker.Elsewhere");

    // The option's value is an object from volume identifier to a list of folders, here one volume
    // with one folder.
    const QString volumes = QJsonDocument(QJsonObject{{uuid, QJsonArray{fx.path("/Applications")}}})
                                .toJson(QJsonDocument::Compact);
    const ProbeResult result = runProbe({"search", "applications", "--volumes", volumes, "--stats"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // One line of statistics comes first, then one for each of the two applications.
    ASSERT_EQ(result.lines.size(), 3);
    const QJsonObject stats = result.lines[0].value("stats").toObject();
    EXPECT_EQ(stats.value("applications").toInt(), 2);
    EXPECT_TRUE(stats.contains("listMilliseconds") && stats.contains("sizeMilliseconds"));
    struct Expected
    {
        QString path, identifier, displayName, version;
    };
    // Compared by position, so the order is part of what is tested: Tool before Util.
    const Expected expected[] = {{tool, "com.maker.Tool", "Tool", "1.2"},
                                 {util, "com.maker.Util", "Util", "3"}};
    for (int i = 0; i < 2; ++i) {
        // The + 1 steps over the line of statistics.
        const QJsonObject line = result.lines[i + 1];
        SCOPED_TRACE(expected[i].path.toStdString());
        EXPECT_EQ(line.value("path").toString(), expected[i].path);
        EXPECT_EQ(line.value("identifier").toString(), expected[i].identifier);
        EXPECT_EQ(line.value("displayName").toString(), expected[i].displayName);
        EXPECT_EQ(line.value("version").toString(), expected[i].version);
    }
    // The data file alone has 5000 bytes, so a strictly greater size means that the rest of the
    // bundle is counted too.
    EXPECT_GT(result.lines[1].value("filesize").toDouble(), 5000);

    // Volumes that are not a JSON object of lists: bad usage, said why.
    for (const QString& bad :
         {QString("[]"), QString("{\"%1\": \"/Applications\"}").arg(uuid), QString("{")}) {
        // The three values are an array at the top level, a string where the list of folders
        // belongs, and JSON that breaks off after its first brace.
        SCOPED_TRACE(bad.toStdString());
        const ProbeResult refused = runProbe({"search", "applications", "--volumes", bad});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.lines.isEmpty());
        EXPECT_FALSE(errorsOf(refused).isEmpty());
    }
}

TEST(ApplicationsSearchProbe, PrintsTheKindProtectionAndPartsOfEachApplication)
{
    FixtureTree fx;
    MountFixture mounts(fx);
    QString uuid;
    {
        VTRLVolumeManager volumes;
        uuid = volumes.activeSystemVolume()->uuid();
    }
    const QString tool = fx.makeApplication(fx.path("/Applications"), "Tool", "com.maker.Tool", "1.2");
    const FixtureTree::AppImage sketch = fx.makeAppImage(fx.homePath("Applications"), "Sketch", true);

    // Both folders stand under the same volume identifier, the one in the home folder included.
    const QString volumes =
        QJsonDocument(QJsonObject{{uuid, QJsonArray{fx.path("/Applications"), fx.homePath("Applications")}}})
            .toJson(QJsonDocument::Compact);
    const ProbeResult result = runProbe({"search", "applications", "--volumes", volumes});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    ASSERT_EQ(result.lines.size(), 2);
    QStringList parts{sketch.entry, sketch.icon};
    // The parts are compared as an ordered list below, so the expected ones are put in sorted
    // order, the order the probe is to print them in.
    parts.sort();
    const struct
    {
        QString path, kind;
        QStringList parts;
    } expected[] = {{tool, "App", {}}, {sketch.file, "AppImage", parts}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path.toStdString());
        // Looked up by path because this test does not depend on the order of the lines. Without a
        // match the object stays empty, and the assertion below stops the test before any field is
        // compared.
        QJsonObject line;
        for (const QJsonObject& candidate : result.lines)
            if (candidate.value("path").toString() == e.path)
                line = candidate;
        ASSERT_FALSE(line.isEmpty());
        EXPECT_EQ(line.value("kind").toString(), e.kind);
        // The default of -1 keeps a missing field from passing as protection 0.
        EXPECT_EQ(line.value("protection").toInt(-1), 0);
        QStringList printed;
        for (const QJsonValue& part : line.value("parts").toArray())
            printed << part.toString();
        EXPECT_EQ(printed, e.parts);
    }
}
