/*
 * Blocks a thread until a process ends, then queues the delegate call on the main thread. The
 * thread and the queued call share ownership of Report, so its mutex and delegate pointer stay
 * usable after the watcher is gone. The destructor clears that pointer before it stops and joins
 * the thread.
 */
#include "core/support/VTRLProcessWatcher.h"

#include "platform/proc/MainQueue.h"
#include "platform/proc/ProcessEndWatch.h"

#include <mutex>
#include <utility>

struct VTRLProcessWatcher::Report
{
    // Held while the delegate is called; recursive for a delegate that destroys the watcher.
    std::recursive_mutex mutex;
    VTRLProcessWatcherDelegate* delegate = nullptr; // null once the watcher is gone

    // Main thread.
    void send(VTRLProcessWatcher* watcher, pid_t pid)
    {
        const std::lock_guard lock(mutex);
        // Emptying the pointer before the call means a repeated send() finds null and does
        // nothing.
        if (VTRLProcessWatcherDelegate* d = std::exchange(delegate, nullptr))
            d->processWatcherProcessWithIdDidEnd(watcher, pid);
    }
};

VTRLProcessWatcher::VTRLProcessWatcher(pid_t pid, VTRLProcessWatcherDelegate* delegate)
{
    if (pid <= 0 || !delegate)
        return;
    auto watch = std::make_shared<platform::ProcessEndWatch>(pid);
    if (!watch->isValid())
        return;
    m_pid = pid;
    m_watch = watch;
    m_report = std::make_shared<Report>();
    m_report->delegate = delegate;
    m_thread = std::thread([watch, report = m_report, watcher = this, pid] {
        if (watch->wait() == platform::ProcessEndWatch::Outcome::Ended)
            platform::MainQueue::async([report, watcher, pid] { report->send(watcher, pid); });
    });
    m_running = true;
}

VTRLProcessWatcher::~VTRLProcessWatcher()
{
    if (m_report) {
        const std::lock_guard lock(m_report->mutex);
        m_report->delegate = nullptr;
    }
    if (m_thread.joinable()) {
        // Without stop() first, join() would block until the watched process ends.
        m_watch->stop();
        m_thread.join();
    }
}
