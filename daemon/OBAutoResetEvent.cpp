/*
 * Passes a wake-up between threads through one flag under a mutex; it does not count, so several
 * set() calls before a wait() release only one.
 */
#include "daemon/OBAutoResetEvent.h"

#include <chrono>

bool OBAutoResetEvent::wait(qint64 milliseconds)
{
    std::unique_lock lock(m_mutex);
    if (milliseconds > 0)
        m_condition.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_set; });
    const bool wasSet = m_set;
    m_set = false;
    return wasSet;
}

void OBAutoResetEvent::set()
{
    {
        const std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_condition.notify_one();
}
