#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThreadPool;

namespace platform {

class OperationQueue;

// One piece of work for an OperationQueue. Subclasses put the work in main() and look at
// isCancelled() at sensible points; cancelling never interrupts main() by force.
//
// Life of an operation: ready -> executing -> finished, or ready -> finished when it was
// cancelled before it started (main() then never runs). In both cases the completion
// block runs once, after isFinished() became true, on a thread of the queue (or on the
// thread that called start()). Operations are shared: hold them by std::shared_ptr.
class Operation : public std::enable_shared_from_this<Operation>
{
public:
    // Priorities in the queue; any int works, higher runs first.
    enum QueuePriority : int
    {
        VeryLow = -8,
        Low = -4,
        Normal = 0,
        High = 4,
        VeryHigh = 8,
    };

    Operation();
    virtual ~Operation();
    Operation& operator=(const Operation&) = delete;

    // A new operation that does the same work from the beginning: same priority and
    // completion block, not started, not cancelled, in no queue. Never null.
    virtual std::shared_ptr<Operation> copy() const = 0;

    // True for work that newer work may pre-empt: a queue with such a rule cancels it while
    // it runs and queues its copy() behind the newcomer. False by default.
    virtual bool isPreemptible() const { return false; }

    // Asks the operation to stop. Before it started: it will not run, and a queue that
    // holds it finishes it soon (the completion block runs). While it runs: main() sees
    // isCancelled(). Thread-safe; repeated calls do nothing more.
    void cancel();

    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    // The flag isCancelled() reads, for work that polls a cancel flag of its own kind (a
    // walk's, a size count's), so that cancel() reaches it without a second flag.
    const std::atomic<bool>& cancellationFlag() const { return m_cancelled; }
    bool isExecuting() const { return m_state.load(std::memory_order_acquire) == State::Executing; }
    bool isFinished() const { return m_state.load(std::memory_order_acquire) == State::Finished; }

    int queuePriority() const { return m_priority.load(std::memory_order_relaxed); }
    void setQueuePriority(int priority) { m_priority.store(priority, std::memory_order_relaxed); }

    // The block that runs once the operation finished (also when cancelled before it
    // started). Set it before the operation is added to a queue.
    void setCompletionBlock(std::function<void()> block);
    std::function<void()> completionBlock() const;

    // Runs the operation on the calling thread, outside any queue: main() unless it was
    // cancelled, then the completion block. Does nothing for an operation that is in a
    // queue or already started.
    void start();

    // Blocks until the operation finished and its completion block returned. On the main
    // thread the wait keeps serving events other than user input, so work the operation
    // hands to the main thread (MainQueue::sync/async) still runs. Must not be called
    // from the operation's own main() or completion block.
    void waitUntilFinished();

protected:
    // Copies what copy() carries over (priority and completion block); the state is new.
    Operation(const Operation& other);

    // The work. The base does nothing.
    virtual void main() {}

private:
    friend class OperationQueue;
    enum class State
    {
        Ready,
        Executing,
        Finished
    };

    // Runs main() unless cancelled, then the completion block; answers nothing.
    void run();
    void markDone();

    std::atomic<State> m_state{State::Ready};
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_priority{Normal};
    std::atomic<bool> m_claimed{false}; // added to a queue or started
    mutable std::mutex m_mutex;
    std::function<void()> m_completionBlock;
    std::weak_ptr<void> m_queue; // the queue's shared state, while it is in one
    struct Done;
    std::shared_ptr<Done> m_done;
};

// An operation that runs one block.
class BlockOperation : public Operation
{
public:
    explicit BlockOperation(std::function<void()> block);
    std::shared_ptr<Operation> copy() const override;

protected:
    BlockOperation(const BlockOperation& other) = default;
    void main() override;

private:
    std::function<void()> m_block;
};

// Runs operations on threads of its own. The next one to start is the waiting operation
// with the highest priority, and among equals the one added first. At most
// maxConcurrentOperationCount run at once (1 makes a serial queue). Operations cancelled
// while waiting are finished at once, without taking a place. Thread-safe.
//
// Destroying the queue cancels what waits and waits for what runs.
class OperationQueue
{
public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1; // as many as the machine has cores

    OperationQueue();
    virtual ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    QString name() const;
    void setName(const QString& name);

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count); // -1: the default; values below 1 otherwise mean 1

    // Queues the operation. An operation that already is (or was) in a queue or was
    // started is ignored. Subclasses may add rules around what is added this way.
    virtual void addOperation(const std::shared_ptr<Operation>& operation);

    // Queues a block as a BlockOperation, past any rule a subclass adds to addOperation();
    // answers the operation.
    std::shared_ptr<Operation> addOperationWithBlock(std::function<void()> block);

    // The operations waiting or running, in the order they were added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    // The operations that run main() now (at most maxConcurrentOperationCount), in the
    // order they were added. Costs nothing for the operations that wait.
    std::vector<std::shared_ptr<Operation>> executingOperations() const;
    int operationCount() const;

    // Cancels every operation waiting or running.
    void cancelAllOperations();

    // Blocks until the queue holds no operation, serving events on the main thread like
    // Operation::waitUntilFinished().
    void waitUntilAllOperationsAreFinished();

private:
    friend class Operation;
    struct Core;
    std::shared_ptr<Core> m_core;
};

} // namespace platform
