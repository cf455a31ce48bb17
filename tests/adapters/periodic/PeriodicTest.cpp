// The periodic script as the pane runs it (/bin/sh <core resources>/periodic NAME...), on a
// fixture root holding cron folders, and the last runs the core then reads from its logs.
#include "FixtureTree.h"
#include "ProbeRunner.h"
#include "ProgramRun.h"

#include "support/CoreBundle.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

ProgramResult runPeriodic(const QStringList& names)
{
    const QString script = VTRLCoreBundle().pathForResource(QStringLiteral("periodic"), QString());
    EXPECT_FALSE(script.isEmpty());
    return runProgram(QStringLiteral("/bin/sh"), QStringList{script} + names);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An executable cron script that prints a line and exits with the status.
void writeCronScript(const FixtureTree& fx, const QString& path, const QByteArray& line, int status = 0)
{
    const QString file = fx.writeFile(fx.path(path), "#!/bin/sh\necho " + line + "\nexit " +
                                                         QByteArray::number(status) + "\n");
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                               QFileDevice::ReadOther | QFileDevice::ExeOther);
}

// The date of the last section of a log: the line after the second-to-last end marker.
QDateTime lastSectionDate(const QByteArray& log, const QByteArray& name)
{
    const QByteArray marker = "-- End of " + name + " output --\n\n";
    const qsizetype end = log.lastIndexOf(marker);
    if (end < 0)
        return {};
    const qsizetype previous = log.lastIndexOf(marker, end - 1);
    const qsizetype start = previous < 0 ? 0 : previous + marker.size();
    const QByteArray line = log.mid(start, log.indexOf('\n', start) - start);
    return QDateTime::fromString(QString::fromLatin1(line), Qt::RFC2822Date);
}

QMap<QString, QJsonObject> lastRunsByScript(const ProbeResult& result)
{
    QMap<QString, QJsonObject> byScript;
    for (const QJsonObject& line : result.lines)
        byScript.insert(line["script"].toString(), line);
    return byScript;
}

} // namespace

TEST(PeriodicAdapter, AppendsDatedSectionsOfTheCronFoldersThatTheCoreReadsAsLastRuns)
{
    FixtureTree fx;
    writeCronScript(fx, "/etc/cron.daily/10-hello", "daily hello");
    writeCronScript(fx, "/etc/cron.daily/20-broken", "daily broken", 1);
    writeCronScript(fx, "/etc/cron.weekly/10-hello", "weekly hello");
    const QByteArray earlier =
        "Mon, 05 Feb 2024 03:15:00 +0100\nearlier output\n\n-- End of daily output --\n\n";
    fx.writeFile(fx.path("/var/log/daily.out"), earlier);

    const ProgramResult run = runPeriodic({"daily", "weekly"});
    EXPECT_EQ(run.status, 1) << "a cron script failed";

    const QByteArray daily = read(fx.path("/var/log/daily.out"));
    ASSERT_TRUE(daily.startsWith(earlier)) << "appended, the earlier run kept";
    const QByteArray section = daily.mid(earlier.size());
    EXPECT_TRUE(section.contains("daily hello\n")) << section.toStdString();
    EXPECT_TRUE(section.contains("daily broken\n")) << section.toStdString();
    EXPECT_TRUE(section.contains("20-broken exited with return code 1\n")) << section.toStdString();
    EXPECT_TRUE(section.endsWith("\n\n-- End of daily output --\n\n")) << section.toStdString();
    const QDateTime dailyRun = lastSectionDate(daily, "daily");
    ASSERT_TRUE(dailyRun.isValid()) << section.toStdString();
    EXPECT_GT(dailyRun, QDateTime(QDate(2024, 2, 5), QTime(3, 15), QTimeZone(3600)));

    const QByteArray weekly = read(fx.path("/var/log/weekly.out"));
    EXPECT_TRUE(weekly.contains("weekly hello\n")) << weekly.toStdString();
    EXPECT_TRUE(weekly.endsWith("\n\n-- End of weekly output --\n\n")) << weekly.toStdString();
    const QDateTime weeklyRun = lastSectionDate(weekly, "weekly");
    ASSERT_TRUE(weeklyRun.isValid()) << weekly.toStdString();
    EXPECT_FALSE(QFileInfo::exists(fx.path("/var/log/monthly.out")));
    struct stat status = {};
    ASSERT_EQ(stat(QFile::encodeName(fx.path("/var/log/weekly.out")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    const ProbeResult probe = runProbe({"maintenance", "lastrun"});
    ASSERT_EQ(probe.exitCode, 0) << probe.standardError.toStdString();
    ASSERT_EQ(probe.lines.size(), 3);
    EXPECT_EQ(probe.lines[0]["script"].toString(), "daily");
    const auto runs = lastRunsByScript(probe);
    EXPECT_EQ(runs["daily"]["log"].toString(), "/var/log/daily.out");
    EXPECT_EQ(QDateTime::fromString(runs["daily"]["lastRun"].toString(), Qt::ISODate), dailyRun);
    EXPECT_EQ(QDateTime::fromString(runs["weekly"]["lastRun"].toString(), Qt::ISODate), weeklyRun);
    EXPECT_EQ(runs["monthly"]["log"].toString(), "/var/log/monthly.out");
    EXPECT_TRUE(runs["monthly"]["lastRun"].isNull());

    // Only scripts that succeed, or no folder at all: done, and still a dated section.
    EXPECT_EQ(runPeriodic({"weekly", "monthly"}).status, 0);
    EXPECT_TRUE(lastSectionDate(read(fx.path("/var/log/monthly.out")), "monthly").isValid());
}

TEST(PeriodicAdapter, AnUnknownNameRunsNothing)
{
    const QList<QStringList> cases = {{"hourly"}, {"daily", "hourly"}, {"daily", "--help"}, {}};
    for (const QStringList& names : cases) {
        SCOPED_TRACE(names.join(' ').toStdString());
        FixtureTree fx;
        const QString marker = fx.base() + "/ran";
        fx.writeFile(fx.path("/etc/cron.daily/touch"), "#!/bin/sh\ntouch " + marker.toUtf8() + "\n");
        QFile(fx.path("/etc/cron.daily/touch"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(runPeriodic(names).status, 64);
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_FALSE(QFileInfo::exists(fx.path("/var/log")));
    }
}

TEST(PeriodicAdapter, TheSystemsConfigurationNamesTheLogForTheScriptAndTheReaderAlike)
{
    struct Case
    {
        const char* what;
        QList<std::pair<const char*, QByteArray>> files;
        QString log;
    };
    const Case cases[] = {
        {"the shipped defaults", {}, "/var/log/daily.out"},
        {"a system defaults file wins over the shipped one",
         {{"/private/etc/defaults/periodic.conf",
           "periodic_conf_files=\"/etc/periodic.conf\"\ndaily_output=\"/var/log/system/daily.log\"\n"}},
         "/var/log/system/daily.log"},
        {"a listed file wins over the defaults",
         {{"/etc/periodic.conf.local", "daily_output=\"/var/log/local-daily.out\"\n"}},
         "/var/log/local-daily.out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree fx;
        for (const auto& [path, text] : c.files)
            fx.writeFile(fx.path(path), text);
        writeCronScript(fx, "/etc/cron.daily/hello", "hello");
        ASSERT_EQ(runPeriodic({"daily"}).status, 0);
        const QDateTime written = lastSectionDate(read(fx.path(c.log)), "daily");
        EXPECT_TRUE(written.isValid());

        const ProbeResult probe = runProbe({"maintenance", "lastrun", "daily"});
        ASSERT_EQ(probe.lines.size(), 1);
        EXPECT_EQ(probe.lines[0]["log"].toString(), c.log);
        EXPECT_EQ(QDateTime::fromString(probe.lines[0]["lastRun"].toString(), Qt::ISODate), written);
        if (c.log != "/var/log/daily.out") {
            EXPECT_FALSE(QFileInfo::exists(fx.path("/var/log/daily.out")));
        }
    }
}
