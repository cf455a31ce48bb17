#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

// An event that one wait consumes: set() marks it, and the next wait() that finds it set
// answers true and clears it. Paces the daemon's writer and ends it at shutdown.
// Thread-safe.
class OBAutoResetEvent
{
public:
    // Not set.
    OBAutoResetEvent() = default;
    // Set at once when state is true.
    explicit OBAutoResetEvent(bool state) : m_set(state) {}
    OBAutoResetEvent(const OBAutoResetEvent&) = delete;
    OBAutoResetEvent& operator=(const OBAutoResetEvent&) = delete;

    // Waits until the event is set or the time-out (milliseconds; zero or less: none)
    // has passed. True only when it was set; the setting is consumed.
    bool wait(qint64 milliseconds);
    // Sets the event, waking one waiter.
    void set();

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_set = false;
};
