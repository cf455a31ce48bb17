/*
 * Runs small shell programs through Authorization and checks how the outcome is told apart: result
 * says whether the run came about, exitStatus what the program itself answered. The surroundings
 * at the time of create() decide the method, so a test arranges them first: a FakeElevation gives
 * ElevationCommand, while with VANTREL_ELEVATE unset root gets Direct and an ordinary user Pkexec.
 * The ToolPaths tests at the end check shell quoting, by letting a real shell undo it, and the
 * translation of group names for chown.
 */
#include "platform/proc/Authorization.h"
#include "platform/proc/ToolPaths.h"

#include "tests/support/FakeElevation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

using namespace platform;

namespace {
constexpr gid_t kNobodyGroupId = 65534; // "nobody"'s primary group on Debian
}

TEST(Authorization, MapsTheElevationCommandsAnswers)
{
    FixtureTree fx;
    FakeElevation elevate(fx.base());
    // 126 and 127 are the elevation command's own exit statuses here. They become results -2 and
    // -1 and leave exitStatus empty, because the program was never run and has no status to
    // report.
    const struct
    {
        const char* what;
        int answer;
        int result;
        std::optional<int> exitStatus;
        QByteArray output;
    } cases[] = {
        {"the program ran and succeeded", FakeElevation::kRunProgram, 1, 0, "out\n"},
        {"the user dismissed the dialog", 126, -2, std::nullopt, ""},
        {"the user is not authorized", 127, -1, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        elevate.setAnswers({c.answer});
        int created = 0;
        const auto authorization = Authorization::create(&created);
        ASSERT_TRUE(authorization);
        EXPECT_EQ(created, 1);
        EXPECT_EQ(authorization->method(), Authorization::Method::ElevationCommand);
        const PrivilegedRunResult run =
            authorization->execute(QStringLiteral("/bin/sh"), {"-c", "echo out"}, true);
        EXPECT_EQ(run.result, c.result) << c.what;
        EXPECT_EQ(run.exitStatus, c.exitStatus) << c.what;
        EXPECT_EQ(run.output, c.output) << c.what;
    }
    // One fake serves the three cases, and refused runs are recorded too, so the count is 3 and
    // not 1.
    ASSERT_EQ(elevate.runs().size(), 3);
    EXPECT_EQ(elevate.runs().first(), (QStringList{"/bin/sh", "-c", "echo out"}));
}

TEST(Authorization, AProgramsFailureIsItsExitStatusNotARefusal)
{
    FixtureTree fx;
    FakeElevation elevate(fx.base());
    const auto authorization = Authorization::create();
    ASSERT_TRUE(authorization);
    // 3 is neither 126 nor 127, so it passes through as the program's status: result stays 1 and
    // exitedSuccessfully() alone tells of the failure.
    const PrivilegedRunResult run = authorization->execute(QStringLiteral("/bin/sh"), {"-c", "exit 3"}, true);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_FALSE(run.exitedSuccessfully());

    // The shell kills itself, since $$ is its own process id. It did run, hence result 1, but a
    // death by signal leaves no exit status.
    const PrivilegedRunResult crashed =
        authorization->execute(QStringLiteral("/bin/sh"), {"-c", "kill -KILL $$"}, true);
    EXPECT_EQ(crashed.result, 1);
    EXPECT_FALSE(crashed.exitStatus);
}

TEST(Authorization, AnElevationCommandMayCarryArguments)
{
    FixtureTree fx;
    FakeElevation elevate(fx.base());
    // Declared after the fake, so this value is the one in force and is undone first. The text has
    // to be split at its spaces: env then receives MARK=1 and the program, and sets the variable
    // that the shell prints.
    const ScopedEnvironment withArguments("VANTREL_ELEVATE",
                                          QFile::encodeName(elevate.scriptPath()) + " /usr/bin/env MARK=1");
    const auto authorization = Authorization::create();
    ASSERT_TRUE(authorization);
    const PrivilegedRunResult run =
        authorization->execute(QStringLiteral("/bin/sh"), {"-c", "printf %s \"$MARK\""}, true);
    EXPECT_EQ(run.output, "1");
    ASSERT_EQ(elevate.runs().size(), 1);
    EXPECT_EQ(elevate.runs()[0].first(), "/usr/bin/env");
}

TEST(Authorization, RootRunsDirectlyAndReadsNothingIntoExitStatuses)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "runs directly only as root";
    // Without this, an elevation command set in the surroundings would be chosen in place of the
    // direct run.
    const ScopedEnvironment noElevation("VANTREL_ELEVATE", std::nullopt);
    const auto authorization = Authorization::create();
    ASSERT_TRUE(authorization);
    EXPECT_EQ(authorization->method(), Authorization::Method::Direct);
    // Run directly, 126 is the program's own answer, not a dismissed dialog.
    const PrivilegedRunResult run =
        authorization->execute(QStringLiteral("/bin/sh"), {"-c", "echo hi; exit 126"}, true);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.exitStatus, 126);
    EXPECT_EQ(run.output, "hi\n");

    // A program that can't be started gives -1, as an empty name does, so a failed start is not
    // mistaken for a program that ended with a failure.
    EXPECT_EQ(authorization->execute(QStringLiteral("/nonexistent/program"), {}, true).result, -1);
    EXPECT_EQ(authorization->execute(QString(), {}, true).result, -1);
}

TEST(Authorization, AnOrdinaryUserGoesThroughPkexec)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to become an ordinary user";
    if (!QFileInfo(pkexecPath()).isExecutable())
        GTEST_SKIP() << "pkexec is not installed";
    const ScopedEnvironment noElevation("VANTREL_ELEVATE", std::nullopt);
    // The lambda's number says which step failed: 1 for no authorization, 2 for a wrong method or
    // command line. The line is just composed and never executed, so no dialog can appear.
    const int answer = runUnprivileged([] {
        const auto authorization = Authorization::create();
        if (!authorization)
            return 1;
        const QStringList line = authorization->commandLine("/usr/bin/true", {"x"});
        return authorization->method() == Authorization::Method::Pkexec &&
                       line == QStringList{pkexecPath(), "/usr/bin/true", "x"}
                   ? 0
                   : 2;
    });
    EXPECT_EQ(answer, 0);
}

TEST(Authorization, WithoutWaitingAnswersOnceStarted)
{
    FixtureTree fx;
    FakeElevation elevate(fx.base());
    const auto authorization = Authorization::create();
    ASSERT_TRUE(authorization);
    const QString mark = fx.base() + QStringLiteral("/mark");
    // The 0.2 second sleep opens a gap in which execute() has already returned but the mark is not
    // yet there. A call that waited would find the mark and fail the check below.
    const PrivilegedRunResult run = authorization->execute(
        QStringLiteral("/bin/sh"), {"-c", "sleep 0.2; echo done > " + shellQuote(mark)}, false);
    EXPECT_EQ(run.result, 1);
    EXPECT_FALSE(run.exitStatus);
    EXPECT_FALSE(QFile::exists(mark));
    // Besides proving that the program went on by itself, the wait keeps the fixture's folder in
    // place until the mark is written.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(mark); }, 5000));
}

TEST(Authorization, AHungRunIsGivenUpAtItsTimeOutWhileTheMainThreadServesEvents)
{
    // Through an elevation the root program may outlive what is ended, so it is told as
    // still running; run directly (as root) it is ended, a failure.
    FixtureTree fx;
    const struct
    {
        const char* what;
        bool elevated;
        int result;
    } cases[] = {
        {"through an elevation", true, kAuthorizationStillRunning},
        {"directly", false, kAuthorizationFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Passing over the one case, instead of skipping the test, keeps the elevated case's
        // result. Where root is required, the missing case counts as a failure.
        if (!c.elevated && geteuid() != 0) {
            EXPECT_FALSE(rootTestsRequired()) << "CI runs as root";
            continue;
        }
        // Unset first for both cases; the elevated one then puts its fake on top. Being declared
        // later, the fake is destroyed before this variable is restored.
        const ScopedEnvironment direct("VANTREL_ELEVATE", std::nullopt);
        std::optional<FakeElevation> elevate;
        if (c.elevated)
            elevate.emplace(fx.base());
        const auto authorization = Authorization::create();
        ASSERT_TRUE(authorization);
        EXPECT_EQ(authorization->method(),
                  c.elevated ? Authorization::Method::ElevationCommand : Authorization::Method::Direct);
        // The time-out is shared by all Authorization objects, so it is shortened to 300 ms just
        // around the run. The empty value afterwards brings back kRunTimeout, which the last check
        // of the loop confirms.
        Authorization::setRunTimeout(std::chrono::milliseconds(300));
        bool timerFired = false;
        // A zero timer fires once events are processed, and nothing else here does that between
        // this line and the check. So timerFired shows that execute() serves events while it
        // waits.
        QTimer::singleShot(0, [&] { timerFired = true; });
        const PrivilegedRunResult run =
            authorization->execute(QStringLiteral("/bin/sh"), {"-c", "echo partial; exec sleep 600"}, true);
        Authorization::setRunTimeout({});
        EXPECT_EQ(run.result, c.result);
        EXPECT_TRUE(run.timedOut);
        EXPECT_FALSE(run.exitedSuccessfully());
        EXPECT_EQ(run.exitStatus, std::nullopt);
        // "partial" was printed before the sleep, yet a run that was given up reports no output.
        EXPECT_TRUE(run.output.isEmpty());
        EXPECT_TRUE(timerFired);
        EXPECT_EQ(Authorization::runTimeout(), Authorization::kRunTimeout);
    }
}

TEST(ToolPaths, ShellQuoteKeepsEveryTextOneWord)
{
    // Nothing is special between single quotes except the single quote itself. It is written by
    // closing the quotes, adding an escaped quote and opening them again: it's becomes 'it', \'
    // and 's', which the shell joins into one word.
    const struct
    {
        QString text;
        QString quoted;
    } cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"two words", "'two words'"},
        {"it's", "'it'\\''s'"},
        {"$(touch /tmp/x); `id` \"q\" \\ *", "'$(touch /tmp/x); `id` \"q\" \\ *'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shellQuote(c.text), c.quoted);
        // What the shell makes of it is the text itself.
        QProcess sh;
        sh.start(toolPath(Tool::Shell), {"-c", "printf %s " + shellQuote(c.text)});
        ASSERT_TRUE(sh.waitForFinished());
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), c.text);
    }
    // The line break at the end would be lost if the shell's output were trimmed; printf %s adds
    // none, so the text has to match exactly.
    const QString newline = QStringLiteral("a\nb'c\n");
    QProcess sh;
    sh.start(toolPath(Tool::Bash), {"-c", "printf %s " + shellQuote(newline)});
    ASSERT_TRUE(sh.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), newline);
}

TEST(ToolPaths, ChownArgumentsGetNumericGroups)
{
    // "staff" is the console user's primary group, never this system's own "staff".
    const ScopedEnvironment consoleUser("VANTREL_CONSOLE_USER", "nobody");
    const QString staff = QString::number(kNobodyGroupId);
    // Just the first operand, after the options and a possible "--", is an owner; the later
    // wheel:wheel is a file name and stays. A name without a group, or with an unknown one, also
    // passes unchanged. With nobody at the console, someone:staff becomes someone:65534.
    const struct
    {
        QStringList arguments;
        QStringList translated;
    } cases[] = {
        {{"root:wheel"}, {"root:0"}},
        {{"-R", "root:wheel"}, {"-R", "root:0"}},
        {{":wheel"}, {":0"}},
        {{"someone:staff"}, {"someone:" + staff}},
        {{"root"}, {"root"}},
        {{"root:no-such-group-here"}, {"root:no-such-group-here"}},
        {{"-h", "--", "root:wheel", "wheel:wheel"}, {"-h", "--", "root:0", "wheel:wheel"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translatedChownArguments(c.arguments), c.translated) << c.arguments.join(' ').toStdString();
    for (Tool tool : {Tool::Chown, Tool::Chmod, Tool::Shell, Tool::Bash, Tool::True})
        EXPECT_TRUE(QFileInfo(toolPath(tool)).isExecutable()) << toolPath(tool).toStdString();
}
