/*
 * Forks a program with VANTREL_STOP_AT set and watches it with waitpid() until it stops or ends. A
 * stopped child stays unreaped, so its pid remains valid for either killStopped() or
 * resumeStopped(). Each of these reaps it, so a run can be given to one of them, once.
 */
#include "tests/support/StopPointRun.h"

#include "tests/support/WaitUntil.h"

#include <QFile>

#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

StopPointRun runToStopPoint(const QString& program, const QStringList& arguments, const QByteArray& point,
                            int timeoutMs)
{
    StopPointRun run;
    // Everything the child needs is made before it is forked.
    std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes{"VANTREL_STOP_AT=" + point};
    // An inherited VANTREL_STOP_AT is left out, so the child finds just the one set above.
    for (char** entry = environ; *entry; ++entry)
        if (!QByteArray(*entry).startsWith("VANTREL_STOP_AT="))
            environmentBytes.emplace_back(*entry);
    std::vector<char*> envp;
    for (QByteArray& bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    run.pid = pid;
    int status = 0;
    // WUNTRACED makes waitpid() report a stop as well as an end; without it a stopped child would
    // look like one still running until the time-out.
    const bool changed =
        waitUntil([&] { return ::waitpid(pid, &status, WNOHANG | WUNTRACED) == pid; }, timeoutMs);
    if (!changed) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return run;
    }
    // A program ended by a signal matches neither case: stopped stays false and exitStatus -1.
    if (WIFSTOPPED(status))
        run.stopped = true;
    else if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    return run;
}

bool killStopped(const StopPointRun& run)
{
    // SIGKILL ends a stopped process without a SIGCONT first.
    if (!run.stopped || ::kill(run.pid, SIGKILL) != 0)
        return false;
    int status = 0;
    return ::waitpid(run.pid, &status, 0) == run.pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

int resumeStopped(const StopPointRun& run, int timeoutMs)
{
    if (!run.stopped || ::kill(run.pid, SIGCONT) != 0)
        return -1;
    int status = 0;
    // No WUNTRACED here: a program that stops again counts as not ended, and is killed at the
    // time-out.
    if (!waitUntil([&] { return ::waitpid(run.pid, &status, WNOHANG) == run.pid; }, timeoutMs)) {
        ::kill(run.pid, SIGKILL);
        ::waitpid(run.pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
