// `stats`: each verb is one run of the application's usage statistics.
#include "FixtureTree.h"
#include "ProbeRunner.h"
#include "QtPrinters.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

TEST(StatsProbe, LoadsConsentsRecordsAndListsRunsAsTheApplicationWould)
{
    FixtureTree fx;
    const QString bundle =
        fx.makeApplication(fx.path("/Applications"), "Vantrel", "com.orbecksoftware.Vantrel", "4.2");

    ProbeResult load = runProbe({"stats", "load"});
    ASSERT_EQ(load.exitCode, 0) << load.standardError.toStdString();
    ASSERT_EQ(load.lines.size(), 1);
    const QString id = load.lines.first().value("id").toString();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(load.lines.first().value("collect_stats"), QJsonValue(false));
    EXPECT_TRUE(load.lines.first().contains("created"));

    // Without consent a run records nothing.
    ProbeResult run = runProbe({"stats", "run", "--count", "fontsDeleteCount"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(run.lines.value(0).value("path").isNull());

    ProbeResult consent = runProbe({"stats", "consent", "yes"});
    ASSERT_EQ(consent.exitCode, 0) << consent.standardError.toStdString();
    EXPECT_EQ(consent.lines.value(0).value("collecting"), QJsonValue(true));
    EXPECT_EQ(consent.lines.value(0).value("id").toString(), id);
    EXPECT_TRUE(consent.lines.value(0).contains("asked"));

    run = runProbe({"stats", "--bundle", bundle, "run", "--count", "fontsDeleteCount", "--count",
                    "fontsDeleteCount", "--average", "scan=1.5", "--average", "scan=2.5"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    const QString path = run.lines.value(0).value("path").toString();
    const QStringList text = run.lines.value(0).value("text").toString().split('\n');
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(text.contains("app_version,4.2 (4.2)")) << text.join('\n').toStdString();
    EXPECT_TRUE(text.contains("crashed,N"));
    EXPECT_TRUE(text.contains("id," + id));
    EXPECT_TRUE(text.contains("#fontsDeleteCount,2"));
    EXPECT_TRUE(text.contains("#scan#_AVG,2.00000"));
    EXPECT_TRUE(text.contains("#scan#_COUNT,2"));
    EXPECT_TRUE(text.contains("#daemonRunning,N"));
    EXPECT_FALSE(text.contains("first_session,Y"));

    // The consent's run and the recorded one are finished; the listing run is not.
    ProbeResult files = runProbe({"stats", "files"});
    ASSERT_EQ(files.exitCode, 0) << files.standardError.toStdString();
    const QJsonArray listed = files.lines.value(0).value("files").toArray();
    EXPECT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed.contains(path));
    const QString folder = files.lines.value(0).value("folder").toString();
    EXPECT_EQ(QDir(folder).entryList({"*.stat.csv"}, QDir::Files).size(), 3);

    consent = runProbe({"stats", "consent", "no"});
    ASSERT_EQ(consent.exitCode, 0) << consent.standardError.toStdString();
    EXPECT_EQ(consent.lines.value(0).value("collect_stats"), QJsonValue(false));
    EXPECT_EQ(QDir(folder).entryList({"*.stat.csv"}, QDir::Files), QStringList());

    EXPECT_EQ(runProbe({"stats", "consent", "maybe"}).exitCode, 2);
    EXPECT_EQ(runProbe({"stats", "run", "--average", "scan"}).exitCode, 2);
}
