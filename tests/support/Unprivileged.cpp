/*
 * Forks a child that gives up root for good, runs the step there and hands its result back as an
 * exit status.
 */
#include "tests/support/Unprivileged.h"

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

bool canDropPrivileges()
{
    return geteuid() == 0;
}

bool rootTestsRequired()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

int runUnprivileged(const std::function<int()>& step, uid_t uid, gid_t gid)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The groups go before the user: after setuid the child would no longer have the right to
        // change them.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || getuid() != uid ||
            geteuid() != uid)
            _exit(255);
        // _exit leaves without running the exit handlers copied from the parent.
        _exit(step() & 0xff);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}
