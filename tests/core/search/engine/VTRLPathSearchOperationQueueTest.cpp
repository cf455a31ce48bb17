/*
 * Checks the order in which a VTRLPathSearchOperationQueue runs its work, and when newly added
 * work cancels a preemptible operation that is already running. The queue is limited to one
 * operation at a time, so the entries in the shared log show the order in which operations
 * started. Latches hold the running operation in place while a test adds more; the test then opens
 * them, waits for the queue to drain and compares the log.
 */
#include "core/search/engine/VTRLPathSearchOperationQueue.h"

#include "platform/proc/Latch.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using platform::Operation;

// Operations add entries from the queue's threads, so both methods take the lock. entries()
// returns a copy, which stays valid while others go on adding.
class RunLog
{
public:
    void add(const QString& entry)
    {
        const std::lock_guard lock(m_lock);
        m_entries.append(entry);
    }
    QStringList entries() const
    {
        const std::lock_guard lock(m_lock);
        return m_entries;
    }

private:
    mutable std::mutex m_lock;
    QStringList m_entries;
};

// Work that newer work may pre-empt, like an application's size calculation: it logs its
// start, opens `started`, and runs until it is cancelled or `release` opens.
class PreemptibleWork : public Operation
{
public:
    // An operation and its copies share this state, so `starts` counts the runs of all of them and
    // opening `release` once lets each of them end.
    struct Shared
    {
        // Not owned: it has to be set before the work runs and to outlive it.
        RunLog* log = nullptr;
        QString name = QStringLiteral("calc");
        std::atomic<int> starts{0};
        platform::Latch started;
        platform::Latch release;
    };

    explicit PreemptibleWork(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    std::shared_ptr<Operation> copy() const override
    {
        // The queue runs such a copy after it has cancelled the original. The copy constructor is
        // protected and out of reach for make_shared, hence the plain new.
        return std::shared_ptr<Operation>(new PreemptibleWork(*this));
    }
    bool isPreemptible() const override { return true; }

protected:
    PreemptibleWork(const PreemptibleWork& other) = default;
    void main() override
    {
        // The count and the log entry come before the latch opens, so a thread that has waited for
        // `started` finds both in place.
        ++m_shared->starts;
        m_shared->log->add(m_shared->name);
        m_shared->started.open();
        // A calculation looks at its cancel flag as it goes.
        while (!isCancelled() && !m_shared->release.isOpen())
            m_shared->release.waitFor(std::chrono::milliseconds(1));
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// Work that logs its name; `held` keeps it running until the test opens `release`.
std::shared_ptr<Operation> logged(RunLog& log, const QString& name, int priority = Operation::Normal,
                                  platform::Latch* started = nullptr, platform::Latch* release = nullptr)
{
    auto operation = std::make_shared<platform::BlockOperation>([&log, name, started, release] {
        log.add(name);
        if (started)
            started->open();
        if (release)
            release->wait();
    });
    operation->setQueuePriority(priority);
    return operation;
}

// With a single slot an operation starts only after the one before it has ended, which is what
// makes the run order observable.
struct SerialQueue : VTRLPathSearchOperationQueue
{
    SerialQueue() { setMaxConcurrentOperationCount(1); }
    ~SerialQueue() override { waitUntilAllOperationsAreFinished(); }
};

} // namespace

TEST(PathSearchOperationQueue, OnlyWorkAddedAsAnOperationPreemptsARunningCalculation)
{
    // Each case runs on a fresh serial queue; `calc` is held running (or waiting) as the
    // case says, then work is added, then everything is let go.
    struct Context
    {
        SerialQueue queue;
        RunLog log;
        std::shared_ptr<PreemptibleWork::Shared> shared = std::make_shared<PreemptibleWork::Shared>();
        std::shared_ptr<PreemptibleWork> calc;
        platform::Latch heldStarted, heldRelease;
        Context()
        {
            shared->log = &log;
            calc = std::make_shared<PreemptibleWork>(shared);
        }
        // Returns only once main() has begun. Adding alone would not ensure that, and a
        // calculation that is still waiting is treated differently from a running one.
        void runCalculation()
        {
            queue.addOperation(calc);
            shared->started.wait();
        }
        // Fills the only slot until heldRelease opens, so whatever is added next has to wait.
        void runHeld(const QString& name)
        {
            queue.addOperation(logged(log, name, Operation::Normal, &heldStarted, &heldRelease));
            heldStarted.wait();
        }
    };
    struct Case
    {
        const char* name;
        std::function<void(Context&)> act;
        QStringList order;
        int calcStarts;
        bool calcCancelled;
    };
    const Case cases[] = {
        {"a running calculation, then any operation: cancelled, and a copy runs after the newcomer",
         [](Context& c) {
             // The search cancels the running calculation, whose loop sees the flag and ends. The
             // search runs next and then the copy, which logs "calc" again and brings the starts
             // to 2.
             c.runCalculation();
             c.queue.addOperation(logged(c.log, "search"));
         },
         {"calc", "search", "calc"},
         2,
         true},
        {"a waiting calculation: left alone",
         [](Context& c) {
             c.runHeld("held");
             c.queue.addOperation(c.calc);
             c.queue.addOperation(logged(c.log, "search"));
         },
         {"held", "calc", "search"},
         1,
         false},
        {"a running search, then a calculation: nothing cancelled, the calculation waits",
         [](Context& c) {
             c.runHeld("search");
             c.queue.addOperation(c.calc);
         },
         {"search", "calc"},
         1,
         false},
        {"a running calculation, then another calculation: not pre-empted, the newcomer waits",
         [](Context& c) {
             c.runCalculation();
             auto other = std::make_shared<PreemptibleWork::Shared>();
             other->log = &c.log;
             other->name = QStringLiteral("other calc");
             // Opened in advance so that the newcomer ends by itself when its turn comes; the loop
             // below opens only the first calculation's latch.
             other->release.open();
             c.queue.addOperation(std::make_shared<PreemptibleWork>(other));
         },
         {"calc", "other calc"},
         1,
         false},
        {"a running calculation, then a block: not pre-empted",
         [](Context& c) {
             c.runCalculation();
             // The way of adding decides: the same calculation that gives way to work from
             // addOperation runs on when a block is added.
             c.queue.addOperationWithBlock([&c] { c.log.add("block"); });
         },
         {"calc", "block"},
         1,
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Context c;
        test.act(c);
        // Checked before anything is let go, so the cancellation has to happen while the newcomer
        // is being added and not when it starts. `calc` is the original; the copy is not looked
        // at.
        EXPECT_EQ(c.calc->isCancelled(), test.calcCancelled);
        // Nothing ends by itself: what runs now goes only once let go.
        c.shared->release.open();
        c.heldRelease.open();
        // The wait has to be here, while the log and the latches exist: Context declares the queue
        // before them, so it is destroyed after them.
        c.queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(c.log.entries(), test.order);
        EXPECT_EQ(c.shared->starts.load(), test.calcStarts);
    }
}

TEST(PathSearchOperationQueue, PicksByPriorityThenOrderOfAddition)
{
    struct Case
    {
        const char* name;
        bool raiseLastToLow;
        QStringList order;
    };
    const Case cases[] = {
        {"as added", false, {"normal", "low", "very-low-1", "very-low-2"}},
        {"a waiting operation raised moves ahead", true, {"normal", "low", "very-low-2", "very-low-1"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SerialQueue queue;
        RunLog log;
        platform::Latch started, release;
        // Keeps the slot busy while the others are added. Otherwise the first of them could start
        // before there was anything to choose from.
        queue.addOperation(logged(log, "held", Operation::Normal, &started, &release));
        started.wait();
        queue.addOperation(logged(log, "very-low-1", Operation::VeryLow));
        queue.addOperation(logged(log, "low", Operation::Low));
        queue.addOperation(logged(log, "normal", Operation::Normal));
        const auto last = logged(log, "very-low-2", Operation::VeryLow);
        queue.addOperation(last);
        // Now equal in priority to "low", it still runs after it, having been added later, but
        // overtakes "very-low-1", which was added earlier and stayed lower.
        if (test.raiseLastToLow)
            last->setQueuePriority(Operation::Low);
        release.open();
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(log.entries(), QStringList{"held"} + test.order);
    }
}
