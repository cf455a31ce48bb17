/*
 * Checks the two thread helpers: an event whose setting is used up by the wait that finds it, and
 * a thread object that runs a member function with one argument. The event is driven through a
 * table of set and wait steps, then from a second thread. The thread test holds its worker between
 * two latches, so the running state is observed at a known point and not by timing.
 */
#include "daemon/OBAutoResetEvent.h"
#include "daemon/OBThread.h"

#include "platform/proc/Latch.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// What a thread performs: tells it started, then waits to be let go.
class Worker
{
public:
    void work(void* argument)
    {
        // Stored before started opens, so whoever has waited on started can read it from another
        // thread.
        seen = argument;
        started.open();
        release.wait();
    }

    void* seen = nullptr;
    platform::Latch started;
    platform::Latch release;
};

} // namespace

TEST(OBAutoResetEvent, OneWaitConsumesOneSetting)
{
    struct Step
    {
        enum Action
        {
            Set,
            Wait
        } action;
        // Read for Wait steps only, as is answer; a Set step leaves both at their defaults.
        qint64 timeoutMs = 0;
        bool answer = false;
    };
    struct Case
    {
        const char* what;
        bool initialState;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"unset: the wait times out", false, {{Step::Wait, 50, false}}},
        {"set, then the wait finds it and consumes it",
         false,
         {{Step::Set}, {Step::Wait, 50, true}, {Step::Wait, 50, false}}},
        {"two settings before a wait count once",
         false,
         {{Step::Set}, {Step::Set}, {Step::Wait, 50, true}, {Step::Wait, 0, false}}},
        {"made set: a wait without time-out finds it", true, {{Step::Wait, 0, true}, {Step::Wait, 0, false}}},
    };
    for (const Case& c : cases) {
        // A fresh event for each case, so no setting left over from one reaches the next.
        OBAutoResetEvent event(c.initialState);
        int index = 0;
        for (const Step& step : c.steps) {
            if (step.action == Step::Set)
                event.set();
            else
                EXPECT_EQ(event.wait(step.timeoutMs), step.answer) << c.what << ", step " << index;
            ++index;
        }
    }
}

TEST(OBAutoResetEvent, ASettingFromAnotherThreadEndsAWait)
{
    OBAutoResetEvent event;
    // Set before or during the wait: either way the wait answers it, long before a time-out
    // no test would wait for.
    std::thread setter([&event] { event.set(); });
    EXPECT_TRUE(event.wait(600000));
    // Reached even when the wait fails, since EXPECT_TRUE goes on: destroying a std::thread still
    // joinable would end the whole program.
    setter.join();
    EXPECT_FALSE(event.wait(0));
}

TEST(OBThread, RunsTheMethodWithItsArgumentAndIsRunningUntilItEnds)
{
    Worker worker;
    int argument = 0;
    const std::unique_ptr<OBThread> thread = OBThread::startNewThread(&Worker::work, &worker, &argument);
    worker.started.wait();
    EXPECT_TRUE(thread->isRunning());
    EXPECT_EQ(worker.seen, &argument);
    // Has to come before join(), which would otherwise wait for a worker still held at release.
    worker.release.open();
    thread->join();
    EXPECT_FALSE(thread->isRunning());
    thread->join(); // a second join returns at once
}

TEST(OBThread, AThreadWithNothingToPerformEndsAtOnce)
{
    OBThread thread;
    EXPECT_FALSE(thread.isRunning());
    thread.start();
    thread.join();
    EXPECT_FALSE(thread.isRunning());
}
