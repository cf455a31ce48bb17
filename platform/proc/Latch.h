#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace platform {

// A one-way gate: closed until open() is called, then open for good. Threads wait for it
// to open. A wait on the main thread keeps serving the main thread's events other than
// user input (timers, queued calls, bus messages), so work that the main thread must do
// before the gate can open (MainQueue::sync, a queued notice) still gets done; any other
// thread simply sleeps. Thread-safe.
class Latch
{
public:
    Latch() = default;
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    // Opens the gate and wakes every waiter. Repeated calls do nothing more.
    void open();
    bool isOpen() const;

    // Waits until the gate is open.
    void wait();
    // Waits until the gate is open or the time is up; answers isOpen().
    bool waitFor(std::chrono::milliseconds timeout);

private:
    bool waitUntil(std::optional<std::chrono::steady_clock::time_point> deadline);

    mutable std::mutex m_mutex; // with m_condition, for the threads that sleep
    std::condition_variable m_condition;
    std::atomic<bool> m_open{false};       // atomic too, so its release and acquire order what
                                           // the opener did before for every waiter
    std::atomic<int> m_mainThreadWaits{0}; // the main thread waits (nested waits count each)
};

} // namespace platform
