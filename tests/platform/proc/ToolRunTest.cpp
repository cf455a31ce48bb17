/*
 * Runs real `/bin/sh` commands through `ToolRun::run` and compares how each run ended, its exit
 * status and the output it kept. The hang cases share a pid file: the shell writes its pid there,
 * and `stillRuns` later uses it to see whether the process is gone. In the cancel case that file
 * also tells the second thread that the tool has started.
 */
#include "platform/proc/ToolRun.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"

#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <signal.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// The 60 s default is far more than the quick commands need, so a `TimedOut` ending there means a
// run got stuck.
ToolRun::Options options(std::chrono::milliseconds timeout = 60s)
{
    ToolRun::Options o;
    o.timeout = timeout;
    return o;
}

// Whether a process with the pid from the file still runs.
bool stillRuns(const QString& pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // `trimmed` drops the newline `echo` writes; an empty or non-numeric file gives 0.
    const pid_t pid = pid_t(file.readAll().trimmed().toInt());
    // Signal 0 delivers nothing and just tests that the pid exists. Pid 0 would address the
    // caller's own process group and succeed, hence the check before it. A child that ended but
    // was not yet reaped still counts as running.
    return pid > 0 && ::kill(pid, 0) == 0;
}

} // namespace

TEST(ToolRun, EndingsOutputAndItsBound)
{
    struct Case
    {
        const char* what;
        QStringList arguments;
        ToolRun::Ending ending;
        std::optional<int> status;
        QByteArray output;
    };
    const Case cases[] = {
        {"success", {"-c", "printf 'a\\nb'"}, ToolRun::Ending::Exited, 0, "a\nb"},
        {"a failure status", {"-c", "echo x; exit 3"}, ToolRun::Ending::Exited, 3, "x\n"},
        {"a signal", {"-c", "kill -TERM $$"}, ToolRun::Ending::Crashed, std::nullopt, ""},
        // More than a pipe holds: read as it comes, kept up to the limit.
        {"a flood", {"-c", "head -c 1000000 /dev/zero"}, ToolRun::Ending::Exited, 0, QByteArray(4096, '\0')},
    };
    for (const Case& c : cases) {
        ToolRun::Options o = options();
        // The flood writes 1000000 bytes and must still exit with 0, so reaching this limit cuts
        // the kept output without ending the tool.
        o.maximumOutput = 4096;
        const ToolRun run = ToolRun::run(QStringLiteral("/bin/sh"), c.arguments, o);
        EXPECT_EQ(run.ending, c.ending) << c.what;
        EXPECT_EQ(run.exitStatus, c.status) << c.what;
        EXPECT_EQ(run.output, c.output) << c.what;
    }
    const ToolRun missing = ToolRun::run(QStringLiteral("/nonexistent/tool"), {}, options());
    EXPECT_EQ(missing.ending, ToolRun::Ending::NotStarted);
    EXPECT_FALSE(missing.exitedWith(0));
}

TEST(ToolRun, TheProgramGetsTheGivenEntriesOverThisProcesssEnvironment)
{
    ScopedEnvironment environment;
    environment.set("VANTREL_TOOLRUN_KEPT", QByteArrayLiteral("ours"));
    environment.set("VANTREL_TOOLRUN_REPLACED", QByteArrayLiteral("ours"));
    ToolRun::Options o = options();
    // An entry splits at its first `=`, so the value of the added one is `a=b`.
    o.environment = {QStringLiteral("VANTREL_TOOLRUN_REPLACED=given"),
                     QStringLiteral("VANTREL_TOOLRUN_ADDED=a=b")};
    const ToolRun run = ToolRun::run(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf '%s %s %s' \"$VANTREL_TOOLRUN_KEPT\" "
                                              "\"$VANTREL_TOOLRUN_REPLACED\" \"$VANTREL_TOOLRUN_ADDED\"")},
        o);
    EXPECT_EQ(run.output, "ours given a=b");
}

TEST(ToolRun, AHungToolIsEndedAtItsTimeOutOrCancelWhileTheMainThreadServesEvents)
{
    FixtureTree fx;
    const QString pidFile = fx.base() + QStringLiteral("/pid");
    // `exec` turns the shell into `sleep` under the same pid, so the file names the process that
    // hangs. Without it, `sleep` could be a child whose pid nobody recorded.
    const QStringList hang{"-c", QStringLiteral("echo $$ > '%1'; exec sleep 600").arg(pidFile)};

    // On the main thread: a timer set before the run fires during it.
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    const ToolRun timedOut = ToolRun::run(QStringLiteral("/bin/sh"), hang, options(300ms));
    EXPECT_EQ(timedOut.ending, ToolRun::Ending::TimedOut);
    EXPECT_TRUE(timerFired);
    EXPECT_FALSE(stillRuns(pidFile));

    // A cancel from another thread ends it long before its time-out.
    QFile::remove(pidFile);
    std::atomic<bool> cancel{false};
    ToolRun::Options o = options(600s);
    o.cancel = &cancel;
    std::thread canceller([&] {
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        // Waiting for the pid file makes the cancel hit a started tool; the file of the first run
        // was removed so that it cannot end this wait early. After 30 s the cancel is set anyway,
        // which keeps the test from hanging.
        while (!QFile::exists(pidFile) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(5ms);
        cancel = true;
    });
    const ToolRun cancelled = ToolRun::run(QStringLiteral("/bin/sh"), hang, o);
    canceller.join();
    EXPECT_EQ(cancelled.ending, ToolRun::Ending::Cancelled);
    EXPECT_FALSE(stillRuns(pidFile));
}
