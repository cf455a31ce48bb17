#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <pthread.h>

// A joinable thread that performs one method ("selector") on one object ("target") with
// one argument, as the daemon's reader and writer run. The target and the argument are
// not owned; they must outlive the thread.
class OBThread
{
public:
    // The thread's format of a failed thread creation in the system log.
    static constexpr char kCreateErrorFormat[] = "ERROR; return code from pthread_create() is %d\n";

    // A thread with nothing to perform.
    OBThread() = default;
    // A thread that will perform (target->*selector)(argument).
    template <typename Target> OBThread(void (Target::*selector)(void*), Target* target, void* argument)
    {
        if (selector && target)
            m_perform = [selector, target](void* value) { (target->*selector)(value); };
        m_argument = argument;
    }
    // Waits for a thread that was started and not joined: the thread uses this object
    // until it ends.
    virtual ~OBThread();
    OBThread(const OBThread&) = delete;
    OBThread& operator=(const OBThread&) = delete;

    // Makes a thread object with the three values and starts it.
    template <typename Target>
    static std::unique_ptr<OBThread> startNewThread(void (Target::*selector)(void*), Target* target,
                                                    void* argument)
    {
        auto thread = std::make_unique<OBThread>(selector, target, argument);
        thread->start();
        return thread;
    }

    // Starts the thread, which calls run(). When the system cannot make a thread the
    // error number goes to the system log (kCreateErrorFormat) and nothing else happens:
    // the object stays not running, and join() returns at once.
    void start();
    // Waits for the started thread's end; returns at once when none was started (or it
    // was joined already).
    void join();
    // True from start() until run() has performed the method.
    bool isRunning() const { return m_running.load(); }

protected:
    // Performs the method when a method and a target are set, then clears "running".
    virtual void run();

private:
    static void* body(void* thread);

    std::function<void(void*)> m_perform;
    void* m_argument = nullptr;
    pthread_t m_thread{};
    bool m_joinable = false; // the thread was made and not yet joined
    std::atomic<bool> m_running{false};
};
