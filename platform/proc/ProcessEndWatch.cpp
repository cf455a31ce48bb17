/*
 * Polls a process descriptor and an eventfd together, so that either the process's end or a write
 * by stop() wakes the wait.
 */
#include "platform/proc/ProcessEndWatch.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

ProcessEndWatch::ProcessEndWatch(pid_t pid)
{
    if (pid <= 0)
        return;
    m_process.reset(int(::syscall(SYS_pidfd_open, pid, 0)));
    if (m_process)
        m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

ProcessEndWatch::Outcome ProcessEndWatch::wait()
{
    if (!isValid())
        return Outcome::Failed;
    for (;;) {
        pollfd fds[2] = {{m_process.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Outcome::Failed;
        }
        // Looked at first, so a stop wins when both are ready. The counter is never read back, so
        // it stays readable and a later wait() answers Stopped at once.
        if (fds[1].revents & POLLIN)
            return Outcome::Stopped;
        if (fds[0].revents & (POLLIN | POLLHUP))
            return Outcome::Ended;
        if (fds[0].revents & (POLLERR | POLLNVAL))
            return Outcome::Failed;
    }
}

void ProcessEndWatch::stop()
{
    if (!m_wake)
        return;
    const std::uint64_t one = 1;
    // A full counter would refuse the write, but it is readable already.
    [[maybe_unused]] const ssize_t written = ::write(m_wake.get(), &one, sizeof one);
}

} // namespace platform
