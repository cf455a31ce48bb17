#pragma once

#include <atomic>
#include <thread>

#include <sys/types.h>

class VTRLProcessWatcher;

// Told, on the watcher's own thread, that the watched process ended.
class VTRLProcessWatcherDelegate
{
public:
    virtual ~VTRLProcessWatcherDelegate() = default;
    virtual void processWatcherProcessWithIdDidEnd(VTRLProcessWatcher* watcher, pid_t pid) = 0;
};

// Reports the end of one process, at most once, on a thread of its own. The delegate is
// not owned and must outlive the watcher. Destroying the watcher before the process ends
// stops the thread within one polling step and sends nothing.
class VTRLProcessWatcher
{
public:
    // A pid of 0 or less, no delegate, or a process that cannot be watched (it does not
    // exist) gives a watcher that never reports.
    VTRLProcessWatcher(pid_t pid, VTRLProcessWatcherDelegate* delegate);
    ~VTRLProcessWatcher();
    VTRLProcessWatcher(const VTRLProcessWatcher&) = delete;
    VTRLProcessWatcher& operator=(const VTRLProcessWatcher&) = delete;

    pid_t pid() const { return m_pid; }
    // True while the watcher thread exists (from a successful start until destruction).
    bool isRunning() const { return m_running; }

    // How long the thread waits for the process before it looks for a stop request.
    static constexpr int kPollIntervalMs = 100;

private:
    void watch(std::stop_token stop);

    pid_t m_pid = 0;
    VTRLProcessWatcherDelegate* m_delegate = nullptr;
    std::atomic<int> m_queue{-1}; // the pidfd; closed exactly once, by the thread or the destructor
    bool m_running = false;
    std::jthread m_thread;
};
