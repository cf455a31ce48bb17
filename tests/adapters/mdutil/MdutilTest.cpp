// vantrel-mdutil as a program: the one command line it takes, and the file-name database
// it rebuilds whole, with a stand-in updatedb.
#include "tests/support/ElevationRoads.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/MountFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StubTools.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QString kTool = QStringLiteral(VANTREL_CORE_BUNDLE "/vantrel-mdutil");

class Mdutil : public testing::Test
{
protected:
    void SetUp() override { mounts.mount(8, 17, volume, "ext4", "/dev/sdb1"); }

    FixtureTree fx;
    MountFixture mounts{fx};
    StubTools stubs{fx.base() + "/tools"};
    QString volume = fx.base() + "/Volumes/Data";
};

} // namespace

TEST_F(Mdutil, RebuildsTheWholeDatabaseAndPassesOnUpdatedbsStatus)
{
    for (int status : {0, 3}) {
        stubs.add("updatedb", status);
        const ProgramResult r = runProgram(kTool, {"-E", volume});
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.output, "exit status " + QByteArray::number(status) + '\n');
    }
    // Never "-U PATH": that would replace the database with the one volume's.
    EXPECT_EQ(stubs.runs(), (QList<QStringList>{{"updatedb"}, {"updatedb"}}));
}

TEST_F(Mdutil, ATalkativeProgramsOutputIsKeptUpToOneMebibyteAndReadToItsEnd)
{
    const QString updatedb = fx.writeFile(stubs.folder() + "/updatedb",
                                          "#!/bin/sh\nhead -c 3000000 /dev/zero | tr '\\0' x\nexit 5\n");
    ASSERT_TRUE(QFile::setPermissions(updatedb, QFile::ReadOwner | QFile::ExeOwner));
    const ProgramResult r = runProgram(kTool, {"-E", volume});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.output,
              QByteArray(1024 * 1024, 'x') + "\n(the rest of the output is left out)\nexit status 5\n");
}

TEST_F(Mdutil, OtherCommandLinesOtherPathsAndTablesAUserCouldChooseAreRefused)
{
    stubs.add("updatedb", 0);
    const struct
    {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{}, "usage: vantrel-mdutil -E PATH\n"},
        {{"-E"}, "usage: vantrel-mdutil -E PATH\n"},
        {{"-i", "off", volume}, "usage: vantrel-mdutil -E PATH\n"},
        {{"-E", volume, volume}, "usage: vantrel-mdutil -E PATH\n"},
        {{"-E", fx.base()}, nullptr},
        {{"-E", volume + "/inside"}, nullptr},
    };
    for (const auto& c : cases) {
        const ProgramResult r = runProgram(kTool, c.arguments);
        EXPECT_EQ(r.status, 64) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.output,
                  c.says ? QByteArray(c.says) : "not a volume: " + QFile::encodeName(c.arguments[1]) + '\n');
    }
    // A run a user asked for, whatever the elevation, knows only the kernel's table.
    if (canDropPrivileges()) {
        for (const ElevationRoad& road : kElevationsForAUser) {
            const ProgramResult r = runElevated(road, kTool, {"-E", volume});
            EXPECT_EQ(r.status, 64) << road.what;
            EXPECT_EQ(r.output, "not a volume: " + QFile::encodeName(volume) + '\n') << road.what;
        }
    } else {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
    }
    EXPECT_TRUE(stubs.runs().isEmpty());
}

// ... nor the caller's programs: neither VANTREL_TOOLS_PATH's nor PATH's stand-ins run for a
// volume of the kernel's table ("/"). On a machine without the file index that run then
// says so; on one with it the system's own index would be rebuilt, which no test does.
TEST_F(Mdutil, ARunAUserAskedForRunsOnlyTheSystemsPrograms)
{
    if (!QStandardPaths::findExecutable("updatedb", {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}).isEmpty())
        GTEST_SKIP() << "this machine has updatedb";
    if (!canDropPrivileges()) {
        ASSERT_FALSE(rootTestsRequired()) << "CI runs this as root";
        GTEST_SKIP() << "starts the adapter as root for another user";
    }
    stubs.add("updatedb", 0);
    QProcessEnvironment callers;
    callers.insert("PATH", stubs.folder() + ":/usr/bin:/bin");
    for (const ElevationRoad& road : kElevationsForAUser) {
        const ProgramResult r = runElevated(road, kTool, {"-E", "/"}, callers);
        EXPECT_EQ(r.status, 1) << road.what;
        EXPECT_EQ(r.output, "no file index on this system (install plocate)\n") << road.what;
    }
    EXPECT_TRUE(stubs.runs().isEmpty());
    // Started by root, the stand-in is found (the tests' own road).
    EXPECT_EQ(runProgram(kTool, {"-E", "/"}, callers).status, 0);
    EXPECT_EQ(stubs.runs().size(), 1);
}

TEST_F(Mdutil, WithoutUpdatedbItSaysWhatToInstall)
{
    const QString installed =
        QStandardPaths::findExecutable("updatedb", {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    if (!installed.isEmpty())
        GTEST_SKIP() << "this machine has " << installed.toStdString();
    const ProgramResult r = runProgram(kTool, {"-E", volume});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "no file index on this system (install plocate)\n");
}
