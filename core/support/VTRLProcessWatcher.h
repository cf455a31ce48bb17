#pragma once

#include <memory>
#include <thread>

#include <sys/types.h>

namespace platform {
class ProcessEndWatch;
}

class VTRLProcessWatcher;

// Told that the watched process ended. Called on the main thread (through
// MainQueue::async), never after the watcher was destroyed.
class VTRLProcessWatcherDelegate
{
public:
    virtual ~VTRLProcessWatcherDelegate() = default;
    virtual void processWatcherProcessWithIdDidEnd(VTRLProcessWatcher* watcher, pid_t pid) = 0;
};

// Reports the end of one process, at most once. A thread of its own waits for the end
// and then hands the report to the main thread, so the delegate is called there, while
// the main thread serves events. The delegate is not owned and must outlive the watcher.
//
// Destroying the watcher before the process ends stops its thread at once and sends
// nothing; once the destructor returned, no report is running or will start. A
// destructor called on another thread while the main thread runs the report waits for
// it to return (so the delegate must not wait for that thread).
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

private:
    // What the report queued for the main thread needs, kept alive by it.
    struct Report;

    pid_t m_pid = 0;
    std::shared_ptr<platform::ProcessEndWatch> m_watch;
    std::shared_ptr<Report> m_report;
    bool m_running = false;
    std::thread m_thread;
};
