#include "VTRLProcessWatcher.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int openPidFd(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

} // namespace

VTRLProcessWatcher::VTRLProcessWatcher(pid_t pid, VTRLProcessWatcherDelegate* delegate)
{
    if (pid <= 0 || !delegate)
        return;
    const int fd = openPidFd(pid);
    if (fd < 0)
        return;
    m_queue = fd;
    m_pid = pid;
    m_delegate = delegate;
    m_thread = std::jthread([this](std::stop_token stop) { watch(stop); });
    m_running = true;
}

VTRLProcessWatcher::~VTRLProcessWatcher()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    if (const int fd = m_queue.exchange(-1); fd >= 0)
        ::close(fd);
}

void VTRLProcessWatcher::watch(std::stop_token stop)
{
    const int fd = m_queue.load();
    while (!stop.stop_requested()) {
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, kPollIntervalMs);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0 && (p.revents & (POLLIN | POLLHUP))) {
            m_delegate->processWatcherProcessWithIdDidEnd(this, m_pid);
            break;
        }
    }
    if (const int own = m_queue.exchange(-1); own >= 0)
        ::close(own);
}
