/*
 * Records the thread of each running call, so that closing can refuse new calls and wait for those
 * on other threads. enter() and leave() bracket a call; close() marks the gate closed and, if
 * others are inside, waits on a latch that the last of them opens in leave(). One mutex guards
 * this state and is released before the wait.
 */
#include "platform/proc/CallbackGate.h"

#include "platform/proc/Latch.h"

#include <algorithm>
#include <utility>

namespace platform {

bool CallbackGate::enter()
{
    const std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    m_inside.push_back(std::this_thread::get_id());
    return true;
}

void CallbackGate::leave()
{
    std::shared_ptr<Latch> drained;
    {
        const std::lock_guard lock(m_mutex);
        // Removes a single entry: a thread that entered twice is listed twice and still counts as
        // inside.
        m_inside.erase(std::find(m_inside.begin(), m_inside.end(), std::this_thread::get_id()));
        if (m_drained && !othersInside())
            drained = std::exchange(m_drained, nullptr);
    }
    if (drained)
        drained->open();
}

bool CallbackGate::othersInside() const
{
    return std::any_of(m_inside.begin(), m_inside.end(),
                       [this](std::thread::id id) { return id != m_closer; });
}

void CallbackGate::close()
{
    std::shared_ptr<Latch> drained;
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_closed = true;
        m_closer = std::this_thread::get_id();
        if (othersInside())
            drained = m_drained = std::make_shared<Latch>();
    }
    if (drained)
        drained->wait();
}

bool CallbackGate::isClosed() const
{
    const std::lock_guard lock(m_mutex);
    return m_closed;
}

} // namespace platform
