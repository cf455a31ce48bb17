/*
 * Blocks callers until a flag is set once, by two routes: ordinary threads sleep on a condition
 * variable, while the main thread keeps its event loop running so that queued work goes on. The
 * mutex ties the flag to the count of main-thread waits, so opening knows whether the loop needs
 * waking.
 */
#include "platform/proc/Latch.h"

#include "platform/proc/MainQueue.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace platform {

void Latch::open()
{
    {
        const std::lock_guard lock(m_mutex);
        // Setting the flag under the mutex keeps it from falling between a waiter's check and its
        // sleep, which would lose the wake-up. A repeated open() ends here.
        if (m_open.exchange(true, std::memory_order_acq_rel))
            return;
        // A main thread that waits sleeps in its event loop: a queued call wakes it.
        if (m_mainThreadWaits > 0)
            MainQueue::async([] {});
    }
    m_condition.notify_all();
}

bool Latch::isOpen() const
{
    return m_open.load(std::memory_order_acquire);
}

void Latch::wait()
{
    waitUntil(std::nullopt);
}

bool Latch::waitFor(std::chrono::milliseconds timeout)
{
    return waitUntil(std::chrono::steady_clock::now() + timeout);
}

bool Latch::waitUntil(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    if (!QCoreApplication::instance() || !MainQueue::isMainThread()) {
        std::unique_lock lock(m_mutex);
        if (deadline)
            return m_condition.wait_until(lock, *deadline, [this] { return isOpen(); });
        m_condition.wait(lock, [this] { return isOpen(); });
        return true;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (isOpen())
            return true;
        // Checked and counted under one lock: open() either came first and was seen above, or
        // comes later and finds the count raised.
        ++m_mainThreadWaits;
    }
    // The deadline wakes the loop like any other event.
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    if (deadline) {
        // Rounds up, so 2.3 ms left gives 3 ms; a deadline already past is clamped to 0 below.
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        deadlineTimer.start(std::max<std::chrono::milliseconds>(remaining, std::chrono::milliseconds(0)));
    }
    bool open = false;
    for (;;) {
        open = isOpen();
        if (open || (deadline && std::chrono::steady_clock::now() >= *deadline))
            break;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    const std::lock_guard lock(m_mutex);
    --m_mainThreadWaits;
    return open;
}

} // namespace platform
