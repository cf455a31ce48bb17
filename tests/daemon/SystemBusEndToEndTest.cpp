// The logging service on a system bus configured as a Debian machine's (the dbus package's
// own system.conf, reading the fixture root's etc/dbus-1/system.d): the bus's defaults let
// nobody own a name, so the built daemon owns its own only once the installation has put the
// project's policy there; then it serves the console user and records what that user's
// programs write, and other users still own none of its names and read nothing. Needs root.
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonManager.h"

#include "platform/bus/SystemBus.h"
#include "platform/plist/Bundle.h"

#include "tests/daemon/ProcessAs.h"
#include "tests/daemon/RecordedFiles.h"
#include "tests/support/DaemonInstallation.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>

#include <grp.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

class SystemBusEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        environment.set(VTRLController::kWriterIntervalVariable, "200");
        // The main application with the built daemon beside its executable installs.
        const QString shipped =
            tree.makeApplication(tree.base() + QStringLiteral("/shipped"), QStringLiteral("Vantrel"),
                                 QStringLiteral("com.orbecksoftware.Vantrel"));
        daemon.makeDaemonApplication(shipped + QStringLiteral("/Contents/MacOS"), QStringLiteral("13"));
        platform::Bundle::setMainBundlePath(shipped);
        VTRLDaemonManager::setRequestTimeout(20s);
    }
    void TearDown() override
    {
        VTRLDaemonManager::destroy();
        VTRLDaemonManager::setRequestTimeout({});
        VTRLDaemonManager::setStartTimeout({});
        platform::Bundle::setMainBundlePath({});
    }

    // `vantrel-bus-client own` the daemon's name as the user: 0 when it became the owner.
    static int ownAs(uid_t uid, gid_t gid)
    {
        const QStringList arguments{QStringLiteral("own"),
                                    QString::fromLatin1(VTRLDaemonContract::kServiceName)};
        const QString client = testProgram(QStringLiteral("vantrel-bus-client"));
        return uid == ::getuid() ? runProgram(client, arguments).status
                                 : runProgramUnprivileged(client, arguments, 60000, uid, gid).status;
    }

    DaemonInstallation daemon{DaemonInstallation::Daemon::Real, PrivateBus::Rules::StockSystem};
    const FixtureTree& tree = daemon.tree();
    FakeElevation elevation{tree.base()};
    ScopedEnvironment environment;
};

} // namespace

TEST_F(SystemBusEndToEnd, TheDaemonOwnsItsNameOnlyUnderTheInstalledPolicyAndServesTheConsoleUserAlone)
{
    // Before the installation the bus's own rules refuse the name even to root, whom the
    // daemon runs as.
    ASSERT_EQ(ownAs(0, 0), 1);

    VTRLDaemonManager* m = VTRLDaemonManager::sharedInstance();
    VTRLDaemonManager::setStartTimeout(600s); // the daemon announces itself at once
    ASSERT_TRUE(runOffMainThread([m] { m->install(); }, 600000));
    ASSERT_TRUE(daemon.waitForService());
    EXPECT_TRUE(m->running());
    const QString service = QString::fromLatin1(VTRLDaemonContract::kServiceName);
    EXPECT_EQ(platform::systemBus().interface()->serviceUid(service).value(), 0u);

    const ProgramResult status =
        runProgramUnprivileged(QStringLiteral(VANTREL_BIN_DIR "/vantrel-probe"), {"daemon", "status"});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(QJsonDocument::fromJson(status.output).object().value("grantedProtocol"),
              QJsonValue("VTRLDaemonQuery_v3"));

    // A file the console user's program writes is recorded for the program's application.
    const QString application = tree.path(QStringLiteral("/Applications/Writer.app"));
    const QString program = application + QStringLiteral("/Contents/MacOS/Writer");
    ASSERT_TRUE(installTestProgram(QStringLiteral("file-actor"), program));
    const QString folder = tree.mkdir(tree.path(QStringLiteral("/tmp/console")));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kUnprivilegedUid, kUnprivilegedGid), 0);
    const QString file = folder + QStringLiteral("/written");
    ProcessAs writer(program, {QStringLiteral("create"), file}, kUnprivilegedUid, kUnprivilegedGid);
    EXPECT_TRUE(waitUntil([&] { return isRecordedFor(file, application); }, 120000));
    EXPECT_EQ(writer.finish(), 0);

    // Another user reads nothing of the record.
    const ProgramResult other =
        runProgramUnprivileged(QStringLiteral(VANTREL_BIN_DIR "/vantrel-probe"), {"daemon", "apps"}, 60000,
                               kSecondUnprivilegedUid, kSecondUnprivilegedGid);
    EXPECT_EQ(other.status, 1);
    EXPECT_TRUE(other.output.isEmpty());

    // With the daemon gone the name is free: the installed rules give it to root alone.
    ASSERT_TRUE(daemon.stopDaemon());
    ASSERT_TRUE(
        waitUntil([&] { return !platform::systemBus().interface()->isServiceRegistered(service).value(); }));
    EXPECT_EQ(ownAs(kSecondUnprivilegedUid, kSecondUnprivilegedGid), 1);
    EXPECT_EQ(ownAs(kUnprivilegedUid, kUnprivilegedGid), 1);
    EXPECT_EQ(ownAs(0, 0), 0);
}
