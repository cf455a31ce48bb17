// The Debian package's maintainer scripts, run as dpkg runs them on a root of their own
// (DPKG_ROOT): removing the package turns off the logging service the application installed
// and keeps its record; purging removes the record; an upgrade leaves everything alone.
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kPrerm = QStringLiteral(VANTREL_SOURCE_DIR "/dist/debian/prerm");
const QString kPostrm = QStringLiteral(VANTREL_SOURCE_DIR "/dist/debian/postrm");
constexpr char kLabel[] = "com.orbecksoftware.VantrelDaemon";
// A ceiling for loaded machines, not a pace: the script waits 10 s for a process that
// ignores SIGTERM before it kills it.
constexpr int kScriptTimeoutMs = 120000;

class MaintainerScriptsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        root = scratch.path() + QStringLiteral("/root");
        tools = scratch.path() + QStringLiteral("/tools");
        ASSERT_TRUE(QDir().mkpath(root) && QDir().mkpath(tools));
        // The stand-in systemctl records each run's arguments, one run a line.
        write(tools + QStringLiteral("/systemctl"),
              "#!/bin/sh\necho \"$*\" >> \"" + QFile::encodeName(systemctlLog()) + "\"\n", true);
    }

    void TearDown() override
    {
        for (const std::unique_ptr<QProcess>& process : processes) {
            process->kill();
            process->waitForFinished();
        }
    }

    QString path(const QString& systemPath) const { return root + systemPath; }
    QString systemctlLog() const { return scratch.path() + QStringLiteral("/systemctl.log"); }
    QString daemonExecutable() const
    {
        return path(QStringLiteral("/usr/local/lib/vantrel/VantrelDaemon.app/Contents/MacOS/VantrelDaemon"));
    }
    QString pidFile() const { return path(QStringLiteral("/run/vantrel/%1.pid").arg(QLatin1String(kLabel))); }

    static void write(const QString& file, const QByteArray& bytes, bool executable = false)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        if (executable) {
            ASSERT_TRUE(out.setPermissions(out.permissions() | QFileDevice::ExeOwner));
        }
    }

    // What the application leaves when it has installed the service: the unit, the job, its
    // copy of the daemon application (whose executable is a copy of `program`), the bus
    // policy and the record.
    QStringList installService(const QString& program = QStringLiteral("/bin/sleep"))
    {
        const QStringList files{
            path(QStringLiteral("/etc/systemd/system/vantrel-daemon.service")),
            path(QStringLiteral("/etc/vantrel/%1.plist").arg(QLatin1String(kLabel))),
            path(QStringLiteral("/etc/dbus-1/system.d/com.orbecksoftware.Vantrel.conf")),
            path(QStringLiteral("/usr/local/lib/vantrel/VantrelDaemon.app/Contents/Info.plist")),
        };
        for (const QString& file : files)
            write(file, "x\n");
        write(path(QStringLiteral("/var/lib/vantrel/Database.sql")), "records\n");
        EXPECT_TRUE(QDir().mkpath(QFileInfo(daemonExecutable()).path()));
        QFile::remove(daemonExecutable());
        EXPECT_TRUE(QFile::copy(program, daemonExecutable()));
        return files;
    }

    // Starts a program and names it in the job's pid file.
    QProcess* startJob(const QString& program, const QStringList& arguments)
    {
        processes.push_back(std::make_unique<QProcess>());
        QProcess* process = processes.back().get();
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted());
        write(pidFile(), QByteArray::number(process->processId()) + "\n12345\n");
        return process;
    }

    ProgramResult run(const QString& script, const QString& argument) const
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DPKG_ROOT"), root);
        environment.insert(QStringLiteral("PATH"), tools + u':' + qEnvironmentVariable("PATH"));
        return runProgram(QStringLiteral("/bin/sh"), {script, argument}, environment, kScriptTimeoutMs);
    }

    QStringList systemctlRuns() const
    {
        QFile log(systemctlLog());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Every file and folder left below the root, relative to it, sorted.
    QStringList leftOver() const
    {
        QStringList found;
        const QString folder = root;
        std::function<void(const QString&)> walk = [&](const QString& at) {
            for (const QFileInfo& entry : QDir(at).entryInfoList(
                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
                found.append(entry.absoluteFilePath().mid(folder.size()));
                if (entry.isDir() && !entry.isSymLink())
                    walk(entry.absoluteFilePath());
            }
        };
        walk(folder);
        found.sort();
        return found;
    }

    QTemporaryDir scratch;
    QString root;
    QString tools;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(MaintainerScriptsTest, RemoveTurnsTheServiceOffAndPurgeTakesItsRecord)
{
    struct Case
    {
        const char* name;
        bool systemd;        // whether systemd runs on the root
        bool ignoresSigterm; // the daemon's stand-in ends only when killed
    };
    const Case cases[] = {
        {"with systemd: the unit disabled and stopped, then the job's process ended", true, false},
        {"without systemd: the job's process ended", false, false},
        {"a daemon that does not stop on SIGTERM is killed", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        QFile::remove(systemctlLog());
        if (c.systemd) {
            ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("/run/systemd/system"))));
        }
        installService(c.ignoresSigterm ? QStringLiteral("/bin/dash") : QStringLiteral("/bin/sleep"));
        QProcess* daemon = c.ignoresSigterm
                               ? startJob(daemonExecutable(),
                                          {QStringLiteral("-c"), QStringLiteral("trap '' TERM; read line")})
                               : startJob(daemonExecutable(), {QStringLiteral("600")});

        const ProgramResult removed = run(kPrerm, QStringLiteral("remove"));
        ASSERT_EQ(removed.status, 0);
        EXPECT_TRUE(daemon->state() == QProcess::NotRunning || daemon->waitForFinished(kScriptTimeoutMs));
        EXPECT_EQ(daemon->exitStatus(), QProcess::CrashExit) << "ended by a signal";
        EXPECT_EQ(systemctlRuns(), c.systemd
                                       ? (QStringList{QStringLiteral("disable --now vantrel-daemon.service"),
                                                      QStringLiteral("daemon-reload")})
                                       : QStringList());
        // Only the record stays (and the folders of this system's own that held them).
        QStringList expected{QStringLiteral("/etc"),
                             QStringLiteral("/etc/dbus-1"),
                             QStringLiteral("/etc/dbus-1/system.d"),
                             QStringLiteral("/etc/systemd"),
                             QStringLiteral("/etc/systemd/system"),
                             QStringLiteral("/run"),
                             QStringLiteral("/usr"),
                             QStringLiteral("/usr/local"),
                             QStringLiteral("/usr/local/lib"),
                             QStringLiteral("/var"),
                             QStringLiteral("/var/lib"),
                             QStringLiteral("/var/lib/vantrel"),
                             QStringLiteral("/var/lib/vantrel/Database.sql")};
        if (c.systemd)
            expected << QStringLiteral("/run/systemd") << QStringLiteral("/run/systemd/system");
        expected.sort();
        EXPECT_EQ(leftOver(), expected);

        const ProgramResult purged = run(kPostrm, QStringLiteral("purge"));
        ASSERT_EQ(purged.status, 0);
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("/var/lib/vantrel"))));
    }
}

TEST_F(MaintainerScriptsTest, OnlyTheInstalledDaemonIsSignalled)
{
    // The pid file names a process that runs another program (a reused pid).
    const QStringList files = installService();
    const QString other = scratch.path() + QStringLiteral("/VantrelDaemon");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), other));
    QProcess* stranger = startJob(other, {QStringLiteral("600")});

    ASSERT_EQ(run(kPrerm, QStringLiteral("remove")).status, 0);
    EXPECT_EQ(stranger->state(), QProcess::Running);
    for (const QString& file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pidFile()));
}

TEST_F(MaintainerScriptsTest, UpgradesAndRemovalsWithoutAServiceChangeNothing)
{
    // Nothing installed: removing and purging succeed and make nothing.
    ASSERT_EQ(run(kPrerm, QStringLiteral("remove")).status, 0);
    ASSERT_EQ(run(kPostrm, QStringLiteral("purge")).status, 0);
    EXPECT_EQ(leftOver(), QStringList());

    // An upgrade keeps the running service; removal keeps the record.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("/run/systemd/system"))));
    const QStringList files = installService();
    QProcess* daemon = startJob(daemonExecutable(), {QStringLiteral("600")});
    const QStringList before = leftOver();
    for (const char* step : {"upgrade", "failed-upgrade", "deconfigure"})
        EXPECT_EQ(run(kPrerm, QLatin1String(step)).status, 0) << step;
    for (const char* step : {"remove", "upgrade", "abort-install", "abort-upgrade", "disappear"})
        EXPECT_EQ(run(kPostrm, QLatin1String(step)).status, 0) << step;
    EXPECT_EQ(leftOver(), before);
    EXPECT_EQ(daemon->state(), QProcess::Running);
    EXPECT_TRUE(systemctlRuns().isEmpty());

    // An unknown step is refused.
    EXPECT_EQ(run(kPrerm, QStringLiteral("dance")).status, 1);
    EXPECT_EQ(run(kPostrm, QStringLiteral("dance")).status, 1);
}

} // namespace
