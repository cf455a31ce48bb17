/*
 * Starts programs through ChildProcess::startAsConsoleUser() and checks what the new process gets
 * from its starter. The fixture names the console user, their home and a records folder through
 * the environment. InstallerStub's program writes down there how it was run, and the tests read
 * that back with runs(). Covered are starts that fail, a program that stays the caller's child and
 * a detached one, which can't be waited for and is followed through its record instead.
 */
#include "platform/proc/ChildProcess.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/InstallerStub.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// The console user is the unprivileged user for root, else this process's own user; the
// stand-in program records its runs in a folder either may write.
class ChildProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                          QFile::WriteOther | QFile::ExeOther;
        // Run as root, the tests start the program as another user, who has to pass through the
        // base folder and write into the records folder.
        QFile::setPermissions(tree.base(), open);
        QFile::setPermissions(tree.mkdir(records), open);
        user = canDropPrivileges() ? kUnprivilegedUid : ::getuid();
        environment.set("VANTREL_CONSOLE_USER", QByteArray::number(user));
        environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(tree.base()));
        environment.set(InstallerStub::kRecordsVariable, QFile::encodeName(records));
    }

    // Members are made in this order and destroyed in reverse: records needs tree's path, and
    // environment is restored before tree goes.
    FixtureTree tree;
    const QString records = tree.base() + QStringLiteral("/records");
    uid_t user = 0;
    ScopedEnvironment environment;
};

} // namespace

TEST_F(ChildProcessTest, AFailedStartAnswersWhy)
{
    struct Case
    {
        const char* what;
        QString program;
        int error;
    };
    const Case cases[] = {
        {"no such program", tree.base() + QStringLiteral("/missing"), ENOENT},
        {"a folder", tree.base(), EACCES},
    };
    for (const Case& c : cases) {
        // A detached program is not the caller's child, so its failure can't be learned by waiting
        // for it. The reason still has to arrive, and be the same in both forms.
        for (const bool detached : {true, false}) {
            const ChildProcess::Start start = ChildProcess::startAsConsoleUser(c.program, {}, detached);
            EXPECT_FALSE(start.started) << c.what;
            EXPECT_EQ(start.error, c.error) << c.what << (detached ? ", detached" : "");
        }
    }
    if (canDropPrivileges()) {
        // Nobody but root at the console: nothing is started as root.
        ScopedEnvironment root("VANTREL_CONSOLE_USER", "0");
        // The program is one that can be started, so EPERM comes from the console user being 0 and
        // not from the file.
        const ChildProcess::Start start = ChildProcess::startAsConsoleUser(InstallerStub::program(), {});
        EXPECT_FALSE(start.started);
        EXPECT_EQ(start.error, EPERM);
    }
    EXPECT_TRUE(InstallerStub::runs(records).isEmpty());
}

TEST_F(ChildProcessTest, TheProgramRunsAsTheConsoleUserWithNothingOfTheStarter)
{
    // What the starter blocks or keeps open is not the program's business.
    sigset_t blocked;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGUSR2);
    // A signal mask is inherited through fork and exec, so SIGUSR2 would still be blocked in the
    // program unless the start resets it.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, nullptr), 0);
    QFile kept(tree.writeFile(tree.base() + QStringLiteral("/kept"), "open"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const ScopedEnvironment secret("STARTER_SECRET", "not for the program");
    // The counterpart to STARTER_SECRET: this variable has to reach the program, the other must
    // not.
    const ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");

    // Told when it ends: the program is the caller's child.
    const ChildProcess::Start start = ChildProcess::startAsConsoleUser(
        InstallerStub::program(), {QStringLiteral("--one"), QStringLiteral("two")}, false);
    ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    ASSERT_TRUE(start.started) << start.error;
    int status = -1;
    // Waiting does two things: it proves the program is the caller's child, and it makes sure the
    // record is finished before it is read.
    ASSERT_EQ(::waitpid(start.pid, &status, 0), start.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const QList<InstallerStub::Run> runs = InstallerStub::runs(records);
    ASSERT_EQ(runs.size(), 1);
    const InstallerStub::Run& run = runs.front();
    EXPECT_EQ(run.arguments,
              (QStringList{InstallerStub::program(), QStringLiteral("--one"), QStringLiteral("two")}));
    EXPECT_EQ(run.uids, (QList<uint>{user, user, user}));
    EXPECT_EQ(run.workingFolder, tree.base());
    EXPECT_EQ(run.descriptors, (QList<int>{0, 1, 2}));
    // The mask is 64 bits in hexadecimal, one bit for each signal. SIGUSR2, number 12 on common
    // Linux machines, would set bit 11 and show as 0000000000000800.
    EXPECT_EQ(run.blockedSignals, QStringLiteral("0000000000000000"));
    EXPECT_EQ(run.variable(QStringLiteral("HOME")), tree.base());
    EXPECT_EQ(run.variable(QStringLiteral("PATH")), QString::fromLatin1(ChildProcess::kUserPath));
    EXPECT_EQ(run.variable(QStringLiteral("VANTREL_CONSOLE_USER")), QString::number(user));
    EXPECT_EQ(run.variable(QStringLiteral("QT_QPA_PLATFORM")), QStringLiteral("offscreen"));
    EXPECT_FALSE(run.variableNames().contains(QStringLiteral("STARTER_SECRET")));
}

TEST_F(ChildProcessTest, ADetachedProgramIsNobodysChild)
{
    const ChildProcess::Start start = ChildProcess::startAsConsoleUser(InstallerStub::program(), {});
    ASSERT_TRUE(start.started) << start.error;
    EXPECT_GT(start.pid, 0);
    // WNOHANG keeps this from blocking should the program be a child after all. For a process that
    // isn't one, waitpid answers -1 with ECHILD.
    EXPECT_EQ(::waitpid(start.pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The record is the one sign that a detached program ran. Waiting for it also keeps the
    // fixture from being torn down under the program.
    EXPECT_TRUE(waitUntil([this] { return InstallerStub::runs(records).size() == 1; }));
}
