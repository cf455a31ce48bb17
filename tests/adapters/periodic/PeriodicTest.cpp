// The periodic script as the pane runs it (/bin/sh <core resources>/periodic NAME...), on a
// fixture root holding cron folders, and the last runs the core then reads from its logs.
#include "tests/support/ElevationRoads.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/StubTools.h"

#include "core/support/CoreBundle.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Runs the periodic script as the pane does, under the given umask.
ProgramResult runPeriodicUnderUmask(const char* umask, const QStringList& names)
{
    const QString script = VTRLCoreBundle().pathForResource(QStringLiteral("periodic"), QString());
    return runProgram(QStringLiteral("/bin/sh"),
                      QStringList{"-c", "umask \"$1\"; shift; exec /bin/sh \"$@\"", "sh", umask, script} +
                          names);
}

bool setOwner(const QString& path, uid_t uid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, uid) == 0;
}

} // namespace

// Root appends to its logs only by a path without links, in folders nobody else may
// change: a link planted at a log, a log folder others may write to, or another user's log
// are refused and nothing is written through them. What it makes is root's 0755 and 0644
// whatever the umask it was started with.
TEST(PeriodicAdapter, ALogIsWrittenOnlyWhereNobodyElseCanRedirectIt)
{
    if (::geteuid() != 0) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "the owners of the logs are what is tested";
    }
    struct Case
    {
        const char* what;
        std::function<void(const FixtureTree&)> prepare;
        bool written;
    };
    const Case cases[] = {
        {"no log folder yet", [](const FixtureTree&) {}, true},
        {"root's log others may write to, left by an older run",
         [](const FixtureTree& fx) {
             fx.writeFile(fx.path("/var/log/daily.out"),
                          "Mon, 05 Feb 2024 03:15:00 +0100\nold\n\n-- End of daily output --\n\n");
             ::chmod(QFile::encodeName(fx.path("/var/log/daily.out")).constData(), 0666);
         },
         true},
        {"a link planted at the log",
         [](const FixtureTree& fx) {
             fx.mkdir(fx.path("/var/log"));
             QFile::link(fx.path("/etc/precious"), fx.path("/var/log/daily.out"));
         },
         false},
        {"a log folder others may write to",
         [](const FixtureTree& fx) {
             ::chmod(QFile::encodeName(fx.mkdir(fx.path("/var/log"))).constData(), 0777);
         },
         false},
        {"another user's log",
         [](const FixtureTree& fx) {
             setOwner(fx.writeFile(fx.path("/var/log/daily.out"), "theirs\n"), 65534);
         },
         false},
        {"a folder above the log folder others may write to",
         [](const FixtureTree& fx) {
             ::chmod(QFile::encodeName(fx.mkdir(fx.path("/var"))).constData(), 0777);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree fx;
        writeCronScript(fx, "/etc/cron.daily/hello", "hello");
        const QString precious = fx.writeFile(fx.path("/etc/precious"), "precious\n");
        c.prepare(fx);
        const QString log = fx.path("/var/log/daily.out");
        const struct stat before = statusOf(log);
        const ProgramResult run = runPeriodicUnderUmask("000", {"daily"});
        EXPECT_EQ(run.status, c.written ? 0 : 1);
        EXPECT_EQ(read(precious), "precious\n");
        if (!c.written) {
            const struct stat after = statusOf(log);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
            continue;
        }
        EXPECT_TRUE(lastSectionDate(read(log), "daily").isValid()) << read(log).toStdString();
        EXPECT_TRUE(read(log).contains("hello\n"));
        EXPECT_EQ(statusOf(log).st_uid, 0u);
        EXPECT_EQ(modeOf(log), 0644u);
        EXPECT_EQ(modeOf(fx.path("/var/log")), 0755u);
        EXPECT_EQ(modeOf(fx.path("/var")), 0755u);
    }
}

// Its configuration is shell code that root runs: one that others may change is not read,
// and nothing runs.
TEST(PeriodicAdapter, AConfigurationOthersMayChangeStopsTheRunBeforeAnythingRuns)
{
    FixtureTree fx;
    const QString marker = fx.base() + "/ran";
    fx.writeFile(fx.path("/etc/cron.daily/touch"), "#!/bin/sh\ntouch " + marker.toUtf8() + "\n");
    QFile(fx.path("/etc/cron.daily/touch")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString local =
        fx.writeFile(fx.path("/etc/periodic.conf.local"), "daily_output=\"/var/log/mine\"\n");
    ::chmod(QFile::encodeName(local).constData(), 0666);
    EXPECT_EQ(runPeriodic({"daily"}).status, 1);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_FALSE(QFileInfo::exists(fx.path("/var/log")));

    ::chmod(QFile::encodeName(local).constData(), 0644);
    EXPECT_EQ(runPeriodic({"daily"}).status, 0);
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_TRUE(QFileInfo::exists(fx.path("/var/log/mine")));
}

// A run a user asked for, whatever the elevation, takes neither the caller's system root
// nor their tool folders, PATH or any other VANTREL_* setting: it runs the machine's own
// cron folder with the machine's own programs and logs in the machine's own log folder.
// That run happens in a mount namespace of its own, where the machine's cron folder and
// log folder are fixtures (bind mounts), so no real maintenance script runs. A
// set-user-id start is not among the roads: the shell itself drops to the real uid there,
// so that run is the user's own.
TEST(PeriodicAdapter, ARunAUserAskedForIgnoresTheCallersSettingsWhateverTheElevation)
{
    if (runProgram(QStringLiteral("/usr/bin/unshare"), {"-m", "--propagation", "private", "/bin/true"})
            .status != 0) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "needs a mount namespace of its own (root)";
    }
    FixtureTree fx;
    // The caller's choices: a fixture root with a cron script of its own, stand-ins for the
    // programs, and settings of ours.
    const QString callersMarker = fx.base() + "/callers-cron-ran";
    fx.writeFile(fx.path("/etc/cron.daily/callers"), "#!/bin/sh\ntouch " + callersMarker.toUtf8() + "\n");
    QFile(fx.path("/etc/cron.daily/callers")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    StubTools stubs(fx.base() + "/tools");
    stubs.add("run-parts", 0);
    // The machine's folders as the namespace shows them.
    const QString machineCron = fx.mkdir(fx.base() + "/machine-cron");
    const QString machineLogs = fx.mkdir(fx.base() + "/machine-logs");
    for (const QString& folder : {machineCron, machineLogs})
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    const QString machineScript =
        fx.writeFile(machineCron + "/report", "#!/bin/sh\necho \"root=[$VANTREL_ROOT] "
                                              "mounts=[$VANTREL_MOUNTINFO] path=[$PATH]\"\n");
    ::chmod(QFile::encodeName(machineScript).constData(), 0755);
    QProcessEnvironment callers;
    callers.insert("PATH", stubs.folder() + ":/usr/bin:/bin");
    callers.insert("VANTREL_MOUNTINFO", fx.base() + "/mountinfo");

    const QString script = VTRLCoreBundle().pathForResource(QStringLiteral("periodic"), QString());
    const QStringList inNamespace{
        "-m",
        "--propagation",
        "private",
        "/bin/sh",
        "-c",
        "/bin/mount --bind \"$1\" /etc/cron.daily && /bin/mount --bind \"$2\" /var/log && "
        "exec /bin/sh \"$3\" daily",
        "sh",
        machineCron,
        machineLogs,
        script};
    for (const ElevationRoad& road : kElevationsForAUser) {
        if (road.realUidDiffers)
            continue;
        SCOPED_TRACE(road.what);
        QFile::remove(machineLogs + "/daily.out");
        const ProgramResult run = runElevated(road, QStringLiteral("/usr/bin/unshare"), inNamespace, callers);
        EXPECT_EQ(run.status, 0);
        const QByteArray log = read(machineLogs + "/daily.out");
        EXPECT_TRUE(log.contains("root=[] mounts=[] path=[/usr/sbin:/usr/bin:/sbin:/bin]\n"))
            << log.toStdString();
        EXPECT_TRUE(lastSectionDate(log, "daily").isValid()) << log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(callersMarker));
        EXPECT_FALSE(QFileInfo::exists(fx.path("/var/log")));
        EXPECT_TRUE(stubs.runs().isEmpty());
    }
    // Started by root, the caller's settings are the tests' own road.
    QFile::remove(machineLogs + "/daily.out");
    EXPECT_EQ(runProgram(QStringLiteral("/usr/bin/unshare"), inNamespace, callers).status, 0);
    EXPECT_EQ(stubs.runs().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(fx.path("/var/log/daily.out")));
    EXPECT_FALSE(QFileInfo::exists(machineLogs + "/daily.out"));
}
