// The daemon's start check when systemd runs the machine: the job's process is the one
// systemd names the main pid of the job's unit. Needs root (the check wants uid 0).
#include "daemon/DaemonStart.h"

#include "core/daemon/VTRLDaemonManager.h"

#include "platform/plist/PropertyList.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/SystemctlStandIn.h"
#include "tests/support/Unprivileged.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(DaemonStart, UnderSystemdTheProcessSystemdNamesIsTheJobsOwn)
{
    if (::geteuid() != 0 || ::getuid() != 0) {
        if (rootTestsRequired())
            FAIL() << "the start check wants root";
        GTEST_SKIP() << "the start check wants root";
    }
    FixtureTree tree;
    const QString job = tree.path(QStringLiteral("/etc/vantrel/com.orbecksoftware.VantrelDaemon.plist"));
    tree.mkdir(tree.path(QStringLiteral("/etc/vantrel")));
    platform::PropertyList::writeFile(
        job,
        QVariantMap{{QStringLiteral("Label"), QStringLiteral("com.orbecksoftware.VantrelDaemon")},
                    {QStringLiteral("ProgramArguments"),
                     QStringList{QStringLiteral(
                         "/usr/local/lib/vantrel/VantrelDaemon.app/Contents/MacOS/VantrelDaemon")}}},
        platform::PropertyList::Format::Xml);
    ASSERT_TRUE(setMode(job, 0644));
    tree.writeFile(tree.path(QStringLiteral("/etc/systemd/system/vantrel-daemon.service")), "[Service]\n");
    const SystemctlStandIn systemctl(tree.base());
    systemctl.setMainPid(::getpid());

    // Without systemd its word counts for nothing: no pid file names this process.
    EXPECT_FALSE(DaemonStart::isStartedByLaunchd(::getpid()));
    tree.mkdir(tree.path(QStringLiteral("/run/systemd/system")));
    EXPECT_TRUE(DaemonStart::isStartedByLaunchd(::getpid()));
    // Another main pid, or none: not the job's process.
    systemctl.setMainPid(::getppid());
    EXPECT_FALSE(DaemonStart::isStartedByLaunchd(::getpid()));
    systemctl.setMainPid(0);
    EXPECT_FALSE(DaemonStart::isStartedByLaunchd(::getpid()));
    // No unit in place: systemd is not asked.
    systemctl.setMainPid(::getpid());
    QFile::remove(tree.path(QStringLiteral("/etc/systemd/system/vantrel-daemon.service")));
    const qsizetype asked = systemctl.runs().size();
    EXPECT_FALSE(DaemonStart::isStartedByLaunchd(::getpid()));
    EXPECT_EQ(systemctl.runs().size(), asked);
}
