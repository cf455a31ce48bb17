#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class Latch;

// Guards the calls of one callback (an observer, a handler) that several threads may
// make: once close() returned, no call is running and none starts. A call on the thread
// that closes (a callback that removes itself) is the one exception close() cannot wait
// for. A close() on the main thread waits in a loop that serves events other than user
// input, so a running call that needs the main thread still ends. Thread-safe.
class CallbackGate
{
public:
    CallbackGate() = default;
    CallbackGate(const CallbackGate&) = delete;
    CallbackGate& operator=(const CallbackGate&) = delete;

    // Makes the call unless the gate is closed; answers whether it was made.
    template <class Call> bool run(Call&& call)
    {
        if (!enter())
            return false;
        struct Leave
        {
            CallbackGate* gate;
            ~Leave() { gate->leave(); }
        } leave{this};
        call();
        return true;
    }

    // Closes the gate and waits for the calls running on other threads.
    void close();
    bool isClosed() const;

private:
    bool enter();
    void leave();
    bool othersInside() const; // with m_mutex held

    mutable std::mutex m_mutex;
    bool m_closed = false;
    std::thread::id m_closer;
    std::vector<std::thread::id> m_inside; // one entry per running call
    std::shared_ptr<Latch> m_drained;      // opened when the others' calls have ended
};

} // namespace platform
