#pragma once

#include "platform/fs/FileDescriptor.h"

#include <sys/types.h>

namespace platform {

// Waits for one process to end, through a process descriptor (pidfd), so the wait can
// neither miss the end nor mistake a later process of the same number for it. Another
// thread can end the wait at once with stop().
class ProcessEndWatch
{
public:
    enum class Outcome
    {
        Ended,   // the process ended
        Stopped, // stop() was called
        Failed,  // the wait itself failed
    };

    // Watches the process; !isValid() when it cannot be watched (it does not exist).
    explicit ProcessEndWatch(pid_t pid);
    ProcessEndWatch(const ProcessEndWatch&) = delete;
    ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

    bool isValid() const { return m_process.isValid() && m_wake.isValid(); }

    // Blocks until the process ended or stop() was called (before or during the wait).
    Outcome wait();
    // Ends a wait from any thread, now or whenever it begins. Thread-safe.
    void stop();

private:
    FileDescriptor m_process;
    FileDescriptor m_wake; // an eventfd that stop() signals
};

} // namespace platform
