// The model and configuration verbs of vantrel-probe, run as a program.
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

TEST(ModelProbe, ConfigurationFilesWriteAndRead)
{
    FixtureTree fx;
    // Holds a URL, a home path and a set next to each other, so the special forms have to survive
    // being written and read back.
    const QString json = R"([{"$url":"file:///Users/tester/Private"},"~/Keep",{"$set":[1,2]}])";
    ProbeResult written = runProbe({"conf-write", "ExcludedDirectories", json});
    ASSERT_EQ(written.exitCode, 0);
    ASSERT_EQ(written.lines.size(), 1);
    EXPECT_TRUE(written.lines[0].value("written").toBool());
    EXPECT_EQ(written.lines[0].value("url").toString(),
              QUrl::fromLocalFile(fx.homePath(".config/vantrel/ExcludedDirectories.conf")).toString());

    // A separate run of the probe, so the value can only come from the file written before.
    ProbeResult read = runProbe({"conf-read", "ExcludedDirectories"});
    ASSERT_EQ(read.exitCode, 0);
    ASSERT_EQ(read.lines.size(), 1);
    EXPECT_TRUE(read.lines[0].value("exists").toBool());
    // Parsed values are compared, not text, so spacing does not matter. The ~/Keep entry must come
    // back with its tilde, not as a full path.
    EXPECT_EQ(read.lines[0].value("value"), QJsonDocument::fromJson(json.toUtf8()).array());

    EXPECT_EQ(runProbe({"conf-write", "ExcludedDirectories", "{not json"}).exitCode, 2);
    // A name is one file in the folder, never a way out of it.
    EXPECT_EQ(runProbe({"conf-write", "../x", "[1]"}).exitCode, 2);
    EXPECT_EQ(runProbe({"conf-read", "../x"}).exitCode, 2);
    // Seen from .config/vantrel, the name ../x would end up at .config/x.conf, so that is the
    // place to look for a stray file.
    EXPECT_FALSE(QFileInfo::exists(fx.homePath(".config/x.conf")));
    EXPECT_EQ(runProbe({"conf-read"}).exitCode, 2);

    ProbeResult absent = runProbe({"conf-read", "NeverWritten"});
    ASSERT_EQ(absent.lines.size(), 1);
    EXPECT_FALSE(absent.lines[0].value("exists").toBool());
    // value() gives an undefined value, not null, for a missing key. The probe therefore has to
    // print the null itself.
    EXPECT_TRUE(absent.lines[0].value("value").isNull());
}

TEST(ModelProbe, DescribesItemsAndRoundTripsTheirArchives)
{
    FixtureTree fx;
    const QString app = fx.makeApplication(fx.path("/Applications"), "Foo", "com.example.foo", "2.1");
    // The text is exactly 12 characters of plain ASCII, which is the filesize expected below.
    const QString file = fx.writeFile(fx.homePath("notes.txt"), "twelve bytes");
    const QString folder = fx.mkdir(fx.homePath("Folder"));

    ProbeResult described = runProbe({"describe", app, file, folder});
    ASSERT_EQ(described.exitCode, 0);
    // One line is printed for each argument in the order given, and the indexes below rely on it.
    ASSERT_EQ(described.lines.size(), 3);
    const QJsonObject application = described.lines[0];
    EXPECT_EQ(application.value("class").toString(), "VTRLApplicationBundle");
    EXPECT_EQ(application.value("identifier").toString(), "com.example.foo");
    EXPECT_EQ(application.value("versionsString").toString(), "2.1");
    EXPECT_EQ(application.value("url").toObject().value("$url").toString(),
              QUrl::fromLocalFile(app).toString());
    EXPECT_EQ(application.value("uti").toString(), "com.apple.application-bundle");
    EXPECT_EQ(described.lines[1].value("class").toString(), "VTRLFile");
    EXPECT_EQ(described.lines[1].value("filesize").toInt(), 12);
    EXPECT_TRUE(described.lines[1].contains("modificationDate"));
    EXPECT_EQ(described.lines[2].value("class").toString(), "VTRLDirectory");

    ProbeResult roundTrip = runProbe({"archive-roundtrip", app, file});
    ASSERT_EQ(roundTrip.exitCode, 0);
    ASSERT_EQ(roundTrip.lines.size(), 2);
    // Each line holds the item before archiving and after, besides the probe's own verdict. Class
    // and size are compared here again, so the test does not rest on that verdict alone.
    for (const QJsonObject& line : roundTrip.lines) {
        EXPECT_TRUE(line.value("equal").toBool());
        EXPECT_EQ(line.value("decoded").toObject().value("class"),
                  line.value("original").toObject().value("class"));
        EXPECT_EQ(line.value("decoded").toObject().value("filesize"),
                  line.value("original").toObject().value("filesize"));
    }
    // Checked against the literal, because two empty identifiers would also be equal to each
    // other.
    EXPECT_EQ(roundTrip.lines[0].value("decoded").toObject().value("identifier").toString(),
              "com.example.foo");

    // A path with nothing there is a failed run, not a wrong use of the verb, so it is 1 and not
    // 2.
    EXPECT_EQ(runProbe({"describe", fx.homePath("missing")}).exitCode, 1);
}
