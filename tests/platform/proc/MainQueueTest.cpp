#include "platform/proc/MainQueue.h"
#include "platform/proc/Latch.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TEST(MainQueue, WorkRunOffTheMainThreadLeavesItServingEvents)
{
    ASSERT_TRUE(onMainThread());
    // The work needs the main thread twice (a timer there, then a synchronous call)
    // before it can end: a main thread that blocked outright would never get there.
    Latch timerFired;
    QTimer::singleShot(0, [&] { timerFired.open(); });
    std::atomic<bool> workOnMain{true}, syncOnMain{false};
    MainQueue::runOffMainThread([&] {
        workOnMain = onMainThread();
        timerFired.wait();
        MainQueue::sync([&] { syncOnMain = onMainThread(); });
    });
    EXPECT_FALSE(workOnMain);
    EXPECT_TRUE(syncOnMain);

    // On another thread the work runs right there.
    std::thread([&] {
        const std::thread::id here = std::this_thread::get_id();
        std::thread::id ran;
        MainQueue::runOffMainThread([&] { ran = std::this_thread::get_id(); });
        EXPECT_EQ(ran, here);
    }).join();
}

TEST(MainQueue, AsyncWorkRunsOnTheMainThreadInOrder)
{
    std::vector<int> order;
    Latch done;
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            MainQueue::async([&order, i] { order.push_back(onMainThread() ? i : -1); });
        MainQueue::async([&] { done.open(); });
    }).join();
    done.wait();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(Latch, OpensForEveryWaiterAndTimesOutWhenNobodyOpensIt)
{
    Latch latch;
    EXPECT_FALSE(latch.isOpen());
    // A main-thread wait with a deadline and nothing else to do ends at the deadline.
    EXPECT_FALSE(latch.waitFor(10ms));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            latch.wait();
            ++woken;
        });
    std::thread opener([&] { latch.open(); });
    // The main thread waits too, woken from another thread.
    EXPECT_TRUE(latch.waitFor(30s));
    opener.join();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken, 3);
    latch.open(); // again: nothing more
    EXPECT_TRUE(latch.isOpen());
    EXPECT_TRUE(latch.waitFor(0ms));
}
