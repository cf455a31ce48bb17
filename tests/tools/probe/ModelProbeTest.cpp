// The model and configuration verbs of vantrel-probe, run as a program.
#include "FixtureTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct ProbeRun
{
    int exitCode = -1;
    QList<QJsonObject> lines;
};

// Runs the probe with the fixture's HOME and system root (the test's environment).
ProbeRun probe(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VANTREL_BIN_DIR "/vantrel-probe"), arguments);
    process.waitForFinished(60000);
    ProbeRun run;
    run.exitCode = process.exitCode();
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}

} // namespace

TEST(ModelProbe, ConfigurationFilesWriteAndRead)
{
    FixtureTree fx;
    const QString json = R"([{"$url":"file:///Users/tester/Private"},"~/Keep",{"$set":[1,2]}])";
    ProbeRun written = probe({"conf-write", "ExcludedDirectories", json});
    ASSERT_EQ(written.exitCode, 0);
    ASSERT_EQ(written.lines.size(), 1);
    EXPECT_TRUE(written.lines[0].value("written").toBool());
    EXPECT_TRUE(written.lines[0].value("url").toString().endsWith(
        "/Library/Application Support/Vantrel/ExcludedDirectories.conf"));

    ProbeRun read = probe({"conf-read", "ExcludedDirectories"});
    ASSERT_EQ(read.exitCode, 0);
    ASSERT_EQ(read.lines.size(), 1);
    EXPECT_TRUE(read.lines[0].value("exists").toBool());
    EXPECT_EQ(read.lines[0].value("value"), QJsonDocument::fromJson(json.toUtf8()).array());

    EXPECT_EQ(probe({"conf-write", "ExcludedDirectories", "{not json"}).exitCode, 2);
    EXPECT_EQ(probe({"conf-read"}).exitCode, 2);

    ProbeRun absent = probe({"conf-read", "NeverWritten"});
    ASSERT_EQ(absent.lines.size(), 1);
    EXPECT_FALSE(absent.lines[0].value("exists").toBool());
    EXPECT_TRUE(absent.lines[0].value("value").isNull());
}
