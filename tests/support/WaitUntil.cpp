/*
 * Waits by polling: waitUntil alternates between asking a condition and serving events in short
 * slices, and the helpers for worker threads and queued calls turn their own completion into such
 * a condition. The watchdog watches from a second thread instead, because a blocked caller could
 * not check the time itself.
 */
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        // Asked once more, so that a condition met just as the time ran out still counts.
        if (timer.elapsed() > timeoutMs)
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

bool runOffMainThread(const std::function<void()>& work, int timeoutMs)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        work();
        done = true;
    });
    const bool ended = waitUntil([&] { return done.load(); }, timeoutMs);
    thread.join();
    return ended;
}

bool serveWhatIsQueued(int timeoutMs)
{
    // Shared with the queued call, which may still run after a time-out, when this function's
    // locals are gone.
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return waitUntil([reached] { return *reached; }, timeoutMs);
}

void serveEventsForNegativeCheck(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

HangWatchdog::HangWatchdog(std::string what, std::chrono::milliseconds limit)
{
    m_thread = std::thread([this, what = std::move(what), limit] {
        std::unique_lock lock(m_mutex);
        // The flag decides, not the wake-up: a spurious wake keeps waiting, and a scope left
        // before this thread got here is still noticed.
        if (m_condition.wait_for(lock, limit, [this] { return m_left; }))
            return;
        std::fprintf(stderr, "Hung for more than %lld ms: %s\n", static_cast<long long>(limit.count()),
                     what.c_str());
        // _Exit flushes no streams and runs no handlers, so the message is pushed out first.
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    });
}

HangWatchdog::~HangWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_left = true;
    }
    m_condition.notify_one();
    m_thread.join();
}
