#pragma once

#include <QWindow>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Serves the event loop until the predicate holds or the time is up; answers the
// predicate's last value. The default is generous because it only matters when a test
// fails: a loaded CI machine running sanitizer builds can be many times slower.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 30000);

// Serves the event loop until the widget's window is exposed (shown on the screen).
template <typename Widget> bool waitUntilExposed(Widget* widget, int timeoutMs = 30000)
{
    return waitUntil(
        [widget] {
            const QWindow* handle = widget->window()->windowHandle();
            return handle && handle->isExposed();
        },
        timeoutMs);
}

// Serves the event loop until everything queued for this thread so far has run: what a
// worker handed over before the call has then arrived. False when that took longer than
// the time-out.
bool serveWhatIsQueued(int timeoutMs = 30000);

// Serves the event loop for the given time, for a check that something does NOT happen:
// what a wrong component would do by then is given the time to show. Only for such
// checks: a slow machine can make one pass wrongly, never fail wrongly. Whatever the
// component can report (a request count, an idle queue, a tick) is waited for instead.
void serveEventsForNegativeCheck(int ms);

// Runs the work on another thread while this one serves events (so what the work posts
// to this thread reaches its observers meanwhile). False when it did not end in time; the
// work is waited for all the same, since it may refer to the caller's locals.
bool runOffMainThread(const std::function<void()>& work, int timeoutMs = 60000);

// Guards a step that must not block: when the scope is not left within the limit (which
// only a hang reaches, however loaded the machine), it reports `what` and ends the test
// program with a failure, since a blocked step cannot be unwound.
class HangWatchdog
{
public:
    explicit HangWatchdog(std::string what, std::chrono::milliseconds limit = std::chrono::seconds(30));
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_left = false;
    std::thread m_thread;
};
