/*
 * These tests drive the operation queue through selection order, the concurrency limit,
 * cancellation, completion blocks, copying, repeated adds and destruction. Order is forced by
 * handshakes rather than by sleeping for a guessed time: an operation signals that it has begun,
 * then blocks until the test lets it go on, so the state in between can be checked. Several tests
 * rely on a wait made on the main thread still serving calls posted to the main queue. The 30 s
 * limits only turn a hang into a failed check.
 */
#include "platform/proc/OperationQueue.h"
#include "platform/proc/Latch.h"
#include "platform/proc/MainQueue.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A gate an operation can block on until the test opens it.
class Gate
{
public:
    // May be called once per gate: a second set_value() on the same promise throws
    // std::future_error. Opening before anyone waits is fine, as later waits return at once.
    void open() { m_promise.set_value(); }
    void wait() const { m_future.wait(); }

private:
    std::promise<void> m_promise;
    // Initialised from m_promise, so it must stay declared after it. The future is shared because
    // several operations can wait on one gate.
    std::shared_future<void> m_future = m_promise.get_future().share();
};

// Set once by an operation when it has begun; the test waits for it.
class Started
{
public:
    void set() { m_latch->open(); }
    void wait() const { m_latch->wait(); }

private:
    // Copies share one latch, so the copy captured by an operation signals the one the test waits
    // on, and the latch lives as long as either does.
    std::shared_ptr<Latch> m_latch = std::make_shared<Latch>();
};

class Recorder
{
public:
    void add(const QString& s)
    {
        std::lock_guard lock(m_mutex);
        m_items << s;
    }
    QStringList items() const
    {
        std::lock_guard lock(m_mutex);
        return m_items;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_items;
};

// The recorder is captured by reference and must outlive the operation's run; the name is copied.
std::shared_ptr<Operation> recordingOperation(Recorder& recorder, const QString& name,
                                              int priority = Operation::Normal)
{
    auto op = std::make_shared<BlockOperation>([&recorder, name] { recorder.add(name); });
    op->setQueuePriority(priority);
    return op;
}

// A serial queue whose first operation blocks until the gate opens, so the rest wait.
struct BlockedSerialQueue
{
    OperationQueue queue;
    Gate gate;
    std::shared_ptr<Operation> blocker;

    BlockedSerialQueue()
    {
        queue.setMaxConcurrentOperationCount(1);
        Started started;
        // Started is captured by value because the local ends with this constructor; the lambda is
        // mutable since set() is not const.
        blocker = queue.addOperationWithBlock([this, started]() mutable {
            started.set();
            gate.wait();
        });
        // Without this wait, an operation of higher priority added by the test could be picked
        // before the blocker.
        started.wait();
    }
    // A test that opened the gate itself must also have waited for the blocker to finish, or the
    // gate would be opened twice. The wait keeps the gate alive until no operation uses it.
    ~BlockedSerialQueue()
    {
        if (!blocker->isFinished())
            gate.open();
        queue.waitUntilAllOperationsAreFinished();
    }
};

} // namespace

TEST(OperationQueue, PicksByPriorityThenOrderOfAddition)
{
    BlockedSerialQueue q;
    Recorder recorder;
    struct Case
    {
        const char* name;
        int priority;
    };
    const Case cases[] = {
        {"normal-1", Operation::Normal},    {"low", Operation::Low},
        {"high", Operation::High},          {"normal-2", Operation::Normal},
        {"very-high", Operation::VeryHigh}, {"very-low", Operation::VeryLow},
        {"high-2", Operation::High},
    };
    for (const Case& c : cases)
        q.queue.addOperation(recordingOperation(recorder, QString::fromLatin1(c.name), c.priority));
    // All seven are waiting by now, so the choice is made among the full set. "high" was added
    // third and "high-2" seventh, so they run in that order, ahead of "normal-1".
    q.gate.open();
    q.queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(recorder.items(),
              QStringList({"very-high", "high", "high-2", "normal-1", "normal-2", "low", "very-low"}));
}

TEST(OperationQueue, RunsAtMostTheAllowedNumberAtOnce)
{
    for (int limit : {1, 3}) {
        SCOPED_TRACE(limit);
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(limit);
        std::mutex mutex;
        std::condition_variable changed;
        int now = 0;
        int peak = 0;
        Gate gate;
        // Every operation stays until the gate opens: the first `limit` of them must all be
        // running together, and no more may start meanwhile.
        for (int i = 0; i < 2 * limit + 1; ++i)
            queue.addOperationWithBlock([&] {
                {
                    std::lock_guard lock(mutex);
                    // The peak is taken under the same lock as the increment, so an overshoot is
                    // recorded even if it lasts only a moment.
                    peak = std::max(peak, ++now);
                }
                changed.notify_all();
                gate.wait();
                std::lock_guard lock(mutex);
                --now;
            });
        {
            std::unique_lock lock(mutex);
            // With a limit of 3, seven operations are added and this waits until three are inside
            // together; four stay queued.
            ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return now == limit; }));
        }
        gate.open();
        // The operations use locals of this loop pass by reference, so they must have ended before
        // it does.
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(peak, limit);
        EXPECT_EQ(now, 0);
        EXPECT_EQ(queue.operationCount(), 0);
    }
}

TEST(OperationQueue, OperationCancelledWhileWaitingNeverRunsButCompletes)
{
    BlockedSerialQueue q;
    Recorder recorder;
    auto cancelled = recordingOperation(recorder, "cancelled");
    auto next = recordingOperation(recorder, "next");
    std::atomic<bool> completionSawFinished{false};
    std::atomic<int> completions{0};
    cancelled->setCompletionBlock([&] {
        completionSawFinished = cancelled->isFinished() && !cancelled->isExecuting();
        ++completions;
    });
    q.queue.addOperation(cancelled);
    q.queue.addOperation(next);
    cancelled->cancel();
    // The second cancel must add nothing: completions is still expected to be 1 once the queue has
    // drained.
    cancelled->cancel();
    // It finishes although the blocker still holds the only place.
    cancelled->waitUntilFinished();
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_TRUE(completionSawFinished);
    EXPECT_FALSE(q.blocker->isFinished());
    // The cancelled operation has already left the list, while the blocker and the next one remain
    // in order of addition.
    EXPECT_EQ(q.queue.operations(), (std::vector<std::shared_ptr<Operation>>{q.blocker, next}));

    q.gate.open();
    q.queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(recorder.items(), QStringList({"next"}));
    EXPECT_EQ(completions.load(), 1);
}

TEST(OperationQueue, CancelAllReachesRunningAndWaitingOperations)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    Started started;
    std::atomic<bool> sawCancel{false};
    // The block needs its own operation, which does not exist yet when the lambda is built. A raw
    // pointer also avoids the operation owning itself through its capture.
    std::atomic<Operation*> self{nullptr};
    auto running = std::make_shared<BlockOperation>([&, started]() mutable {
        started.set();
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (!self.load()->isCancelled() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        sawCancel = self.load()->isCancelled();
    });
    // Set before the operation is added, so the block never loads null.
    self = running.get();
    queue.addOperation(running);
    // Cancelling before the block had begun would test the waiting case twice.
    started.wait();
    EXPECT_TRUE(running->isExecuting());
    Recorder recorder;
    auto waiting = recordingOperation(recorder, "waiting");
    std::atomic<bool> waitingCompleted{false};
    waiting->setCompletionBlock([&] { waitingCompleted = true; });
    queue.addOperation(waiting);

    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(running->isFinished());
    EXPECT_TRUE(waitingCompleted);
    EXPECT_TRUE(recorder.items().isEmpty());
}

TEST(OperationQueue, WaitReturnsAfterTheCompletionBlock)
{
    // The work, and then the completion block, go on only once the main thread served a
    // call, which it does only while it waits: the wait began while the operation ran and
    // lasted into its completion block.
    OperationQueue queue;
    std::atomic<bool> completed{false};
    Latch mayEnd, mayComplete;
    auto op = std::make_shared<BlockOperation>([&] {
        mayEnd.wait();
        MainQueue::async([&] { mayComplete.open(); });
    });
    op->setCompletionBlock([&] {
        mayComplete.wait();
        completed = true;
    });
    MainQueue::async([&] { mayEnd.open(); });
    queue.addOperation(op);
    // If this returned as soon as the work ended, completed could still be false, because the
    // completion block needs the main thread to open mayComplete first.
    op->waitUntilFinished();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(op->isExecuting());
}

TEST(OperationQueue, MainThreadWaitServesWorkThatNeedsTheMainThread)
{
    ASSERT_TRUE(MainQueue::isMainThread());
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::atomic<bool> ranOnMain{false}, asyncRan{false};
    auto op = queue.addOperationWithBlock([&] {
        MainQueue::sync(
            [&] { ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread(); });
        MainQueue::async([&] { asyncRan = true; });
    });
    // Would deadlock if the wait blocked the main thread outright.
    op->waitUntilFinished();
    EXPECT_TRUE(ranOnMain);

    // Nothing makes the first wait last until the async call is served, so asyncRan is checked
    // only after this second round through the main thread.
    auto second = queue.addOperationWithBlock([&] { MainQueue::sync([] {}); });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(second->isFinished());
    EXPECT_TRUE(asyncRan);
}

TEST(OperationQueue, CopyIsAFreshOperationWithTheSameWork)
{
    OperationQueue queue;
    std::atomic<int> runs{0}, completions{0};
    auto original = std::make_shared<BlockOperation>([&] { ++runs; });
    original->setQueuePriority(Operation::High);
    original->setCompletionBlock([&] { ++completions; });
    // Cancelled before it is added, the original completes without running. The single run counted
    // below therefore belongs to the copy, and the two completions show that the copy kept the
    // completion block.
    original->cancel();
    queue.addOperation(original);
    original->waitUntilFinished();

    std::shared_ptr<Operation> copy = original->copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, original);
    EXPECT_FALSE(copy->isCancelled());
    EXPECT_FALSE(copy->isFinished());
    EXPECT_EQ(copy->queuePriority(), Operation::High);
    queue.addOperation(copy);
    copy->waitUntilFinished();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(completions.load(), 2);
}

TEST(OperationQueue, AnOperationRunsOnlyOnce)
{
    OperationQueue queue;
    std::atomic<int> runs{0};
    auto op = std::make_shared<BlockOperation>([&] { ++runs; });
    queue.addOperation(op);
    // Added twice while unfinished, then started and added again once finished: four requests, one
    // run.
    queue.addOperation(op);
    op->waitUntilFinished();
    op->start();
    queue.addOperation(op);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(runs.load(), 1);

    auto direct = std::make_shared<BlockOperation>([&] { ++runs; });
    direct->start();
    EXPECT_TRUE(direct->isFinished());
    // start() ran the work on the calling thread's request without a queue, so adding it now
    // leaves the queue empty and the total at 2, one run for each operation.
    queue.addOperation(direct);
    EXPECT_EQ(queue.operationCount(), 0);
    EXPECT_EQ(runs.load(), 2);
}

TEST(OperationQueue, DestroyingTheQueueCancelsWaitingAndWaitsForRunning)
{
    std::atomic<bool> runningDone{false}, waitingRan{false}, waitingCompleted{false};
    // Opened by a call the main thread serves only while the queue's end waits: the
    // operation still runs when the queue is destroyed.
    Latch mayEnd;
    {
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(1);
        Started started;
        queue.addOperationWithBlock([&, started]() mutable {
            started.set();
            mayEnd.wait();
            runningDone = true;
        });
        started.wait();
        auto waiting = std::make_shared<BlockOperation>([&] { waitingRan = true; });
        waiting->setCompletionBlock([&] { waitingCompleted = true; });
        queue.addOperation(waiting);
        // Posted from the main thread, so it stays pending until the queue's destructor waits at
        // the end of this scope. The latch and flags are declared outside because operations use
        // them during that wait.
        MainQueue::async([&] { mayEnd.open(); });
    }
    EXPECT_TRUE(runningDone);
    EXPECT_FALSE(waitingRan);
    EXPECT_TRUE(waitingCompleted);
}
