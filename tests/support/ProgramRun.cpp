/*
 * Runs test programs by two routes. run() uses QProcess and serves runProgram() and
 * runProgramWithRealUid(); the functions that change to another user fork and exec by themselves,
 * with the argv built beforehand by Arguments. Both routes with a time limit wait through
 * waitUntil(), then kill and reap a program that overstays, and leave the status at -1.
 * startProgramAs() hands the running child to its caller instead. The last functions find built
 * programs and lay them out beside a link to the core bundle.
 */
#include "tests/support/ProgramRun.h"

#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <optional>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

ProgramResult run(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment, int timeoutMs, std::optional<uid_t> realUid)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys()) {
        if (environment.value(key).isEmpty())
            env.remove(key);
        else
            env.insert(key, environment.value(key));
    }
    QProcess process;
    process.setProcessEnvironment(env);
    // Standard error goes straight to the test's own, so output holds standard output alone.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (realUid)
        process.setChildProcessModifier([uid = *realUid] {
            // Only the real uid changes: the effective one stays root's.
            if (::setresuid(uid, ::geteuid(), ::geteuid()) != 0)
                ::_exit(127);
        });
    process.start(program, arguments);
    ProgramResult result;
    if (!process.waitForStarted())
        return result;
    // waitForFinished() would block this thread's event loop, and observers in it would miss what
    // the program causes meanwhile.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.output = process.readAllStandardOutput();
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    return result;
}

} // namespace

ProgramResult runProgram(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, int timeoutMs)
{
    return run(program, arguments, environment, timeoutMs, std::nullopt);
}

ProgramResult runProgramWithRealUid(const QString& program, const QStringList& arguments, uid_t realUid,
                                    const QProcessEnvironment& environment, int timeoutMs)
{
    return run(program, arguments, environment, timeoutMs, realUid);
}

namespace {

// The argv of a program, made before a fork: the texts and the pointers into them.
struct Arguments
{
    // argv points into bytes, so bytes must stay unchanged and outlive every use of argv. The null
    // at the end is what execv() takes as the end of the list.
    Arguments(const QString& program, const QStringList& arguments)
    {
        bytes.push_back(QFile::encodeName(program));
        for (const QString& argument : arguments)
            bytes.push_back(argument.toUtf8());
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
    }
    std::vector<QByteArray> bytes;
    std::vector<char*> argv;
};

} // namespace

pid_t startProgramAs(const QString& program, const QStringList& arguments, uid_t uid, gid_t gid)
{
    Arguments made(program, arguments);
    // When the uid is already this process's, nothing is dropped and gid goes unused, so this
    // works without root too: setgroups() would fail there.
    const bool drop = uid != ::getuid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(127);
        ::execv(made.argv[0], made.argv.data());
        ::_exit(127);
    }
    // The parent does not learn here whether execv() worked: a failed drop or exec shows only
    // later, as the child's exit status 127.
    return pid;
}

// Status 255 stands for a failed drop and is reported as -1, while a failed exec comes back as
// 127.
ProgramResult runProgramUnprivileged(const QString& program, const QStringList& arguments, int timeoutMs,
                                     uid_t uid, gid_t gid)
{
    ProgramResult result;
    // Everything the child needs is made before it is forked.
    Arguments made(program, arguments);
    std::vector<char*>& argv = made.argv;
    int fds[2];
    // Close-on-exec shuts both pipe ends in the program. The copy that dup2() puts on standard
    // output does not inherit the flag, so that one stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        if (::dup2(fds[1], STDOUT_FILENO) < 0 || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 ||
            ::setuid(uid) != 0)
            ::_exit(255);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // Takes what is in the pipe now and returns; the reading end is non-blocking, so an empty pipe
    // does not hold up the wait.
    const auto drain = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, n);
    };
    // Serve events meanwhile: the program may wait for answers from this process's bus
    // observers, or leave before they could ask the bus about it.
    int status = 0;
    const bool ended = waitUntil(
        [&] {
            // Emptied at each check, since a program that fills the pipe would block in its write
            // and never end.
            drain();
            return ::waitpid(pid, &status, WNOHANG) == pid;
        },
        timeoutMs);
    // SIGKILL cannot be caught, so the blocking waitpid() after it ends, and no zombie is left.
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // Picks up what was written between the last check and the end. Output is kept after a
    // time-out as well, unlike in run().
    drain();
    ::close(fds[0]);
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) != 255)
        result.status = WEXITSTATUS(status);
    return result;
}

QString testProgram(const QString& name)
{
    return QStringLiteral(VANTREL_BUILD_DIR) + QStringLiteral("/tests/programs/") + name;
}

bool installTestProgram(const QString& name, const QString& executable)
{
    const QFileInfo info(executable);
    // For /a/bin/tool the link lands in /a/Frameworks.
    const QString frameworks = info.path() + QStringLiteral("/../Frameworks");
    QDir().mkpath(frameworks);
    // With a second program in the same folder the link is already there; link() then changes
    // nothing and the copy goes on.
    QFile::link(QStringLiteral(VANTREL_CORE_BUNDLE), frameworks + QStringLiteral("/VantrelCore.framework"));
    // QFile::copy() does not overwrite, so an earlier copy has to go first.
    QFile::remove(executable);
    return QFile::copy(testProgram(name), executable) &&
           QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                 QFile::ExeOther);
}

QString coreHelperProgram()
{
    return QStringLiteral(VANTREL_CORE_BUNDLE) + QStringLiteral("/VantrelCoreHelper");
}
