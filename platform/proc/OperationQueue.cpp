/*
 * Runs operations on a thread pool, with one list of waiting entries and one of entries already
 * handed to a thread. Adding, cancelling, changing the limit and finishing an operation lead to
 * schedule(), which moves entries from the first list to the second. The pool task then runs the
 * operation, drops its entry, schedules again and opens the gate that waiters block on. An
 * operation is claimed once, by a queue or by start(). The queue's mutex and an operation's own
 * mutex are taken one after the other, never nested.
 */
#include "platform/proc/OperationQueue.h"

#include "platform/proc/Latch.h"
#include "platform/proc/ThreadSanitizer.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace platform {

namespace {

// Stands for the queues' hand-over of operations to their threads.
const char kChannel = 0;

// Threads kept by one queue: enough for any concurrency limit plus the short tasks that
// finish cancelled operations; the queue itself enforces its limit.
constexpr int kMaxQueueThreads = 1024;

} // namespace

// Closed until the operation is done. A main thread that waits keeps serving everything
// but user input, since the operation may need the main thread (MainQueue::sync).
struct Operation::Done
{
    Latch gate;
};

// Owned by the queue and referred to weakly by its operations, so a cancel() that comes while the
// queue is being destroyed still has a valid mutex to lock.
struct OperationQueue::Core
{
    struct Entry
    {
        std::shared_ptr<Operation> operation;
        quint64 order;
    };

    mutable std::mutex mutex;
    std::vector<Entry> waiting; // in order of addition
    std::vector<Entry> active;  // handed to a thread: running, or finishing after a cancel
    int running = 0;            // entries of `active` that run main()
    int maxConcurrent = kDefaultMaxConcurrentOperationCount;
    quint64 nextOrder = 0;
    // Set by the queue's destructor once the lists are drained; a late cancel() that still holds
    // the Core then starts nothing.
    bool closed = false;
    QString name;
    QThreadPool pool;

    Core() { pool.setMaxThreadCount(kMaxQueueThreads); }

    // At least 1, so the queue cannot stall: with -1 and 8 threads reported by Qt the limit is 8.
    int limit() const
    {
        if (maxConcurrent < 0)
            return std::max(1, QThread::idealThreadCount());
        return std::max(1, maxConcurrent);
    }

    // Hands work to threads; with `mutex` held.
    void schedule()
    {
        if (closed)
            return;
        // Cancelled operations that never started are finished at once, outside the limit.
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->operation->isCancelled()) {
                // Even a cancelled operation goes to a pool thread, since its completion block
                // must not run here, under `mutex`.
                dispatch(*it, false);
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
        while (running < limit() && !waiting.empty()) {
            // The strict comparison keeps the earliest of equals: with priorities 0, 4, 4 waiting,
            // the second entry is taken.
            auto best = waiting.begin();
            for (auto it = waiting.begin() + 1; it != waiting.end(); ++it)
                if (it->operation->queuePriority() > best->operation->queuePriority())
                    best = it;
            ++running;
            dispatch(*best, true);
            waiting.erase(best);
        }
    }

    // Called with `mutex` held. `counted` says whether the entry takes one of the limit's places,
    // which the task then gives back. The reference points into `waiting`, so the caller erases
    // the entry only afterwards.
    void dispatch(const Entry& entry, bool counted)
    {
        active.push_back(entry);
        std::shared_ptr<Operation> operation = entry.operation;
        // The task holds the Core by a plain pointer; the queue's destructor waits for the pool
        // before it lets go of the Core.
        std::function<void()> task = [this, operation, counted] {
            ThreadSanitizer::takeOver(&kChannel);
            operation->run();
            {
                std::lock_guard lock(mutex);
                auto it = std::find_if(active.begin(), active.end(),
                                       [&](const Entry& e) { return e.operation == operation; });
                if (it != active.end())
                    active.erase(it);
                if (counted)
                    --running;
                schedule();
            }
            {
                std::lock_guard lock(operation->m_mutex);
                operation->m_queue.reset();
            }
            // The gate opens last, when the entry has left the lists, so
            // waitUntilAllOperationsAreFinished() does not spin on an operation that is finished
            // but still listed.
            operation->markDone();
        };
        // Made whole before the hand-over is marked.
        ThreadSanitizer::handOver(&kChannel);
        pool.start(std::move(task));
    }
};

// Operation

Operation::Operation() : m_done(std::make_shared<Done>()) {}

// The enable_shared_from_this base starts empty, as the copy gets an owner of its own.
// completionBlock() reads the other's block under the other's lock.
Operation::Operation(const Operation& other)
    : std::enable_shared_from_this<Operation>(), m_priority(other.queuePriority()),
      m_completionBlock(other.completionBlock()), m_done(std::make_shared<Done>())
{}

Operation::~Operation() = default;

void Operation::cancel()
{
    // The flag is set before the queue is looked up: if addOperation() has not stored the queue
    // yet, its own schedule() will see the flag.
    if (m_cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    std::shared_ptr<void> queue;
    {
        std::lock_guard lock(m_mutex);
        queue = m_queue.lock();
    }
    // The shared pointer keeps the Core alive during the call. schedule() hands a waiting
    // operation to a thread to be finished; for a running one the flag alone matters.
    if (auto core = std::static_pointer_cast<OperationQueue::Core>(queue)) {
        std::lock_guard lock(core->mutex);
        core->schedule();
    }
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard lock(m_mutex);
    m_completionBlock = std::move(block);
}

std::function<void()> Operation::completionBlock() const
{
    std::lock_guard lock(m_mutex);
    return m_completionBlock;
}

void Operation::start()
{
    if (m_claimed.exchange(true))
        return;
    run();
    markDone();
}

void Operation::run()
{
    if (!isCancelled()) {
        m_state.store(State::Executing, std::memory_order_release);
        main();
    }
    // Finished is stored before the block runs, as the block may ask isFinished().
    // completionBlock() answers a copy, so no lock is held while the block runs.
    m_state.store(State::Finished, std::memory_order_release);
    if (const std::function<void()> block = completionBlock())
        block();
}

void Operation::markDone()
{
    m_done->gate.open();
}

void Operation::waitUntilFinished()
{
    m_done->gate.wait();
}

// BlockOperation

BlockOperation::BlockOperation(std::function<void()> block) : m_block(std::move(block)) {}

std::shared_ptr<Operation> BlockOperation::copy() const
{
    // make_shared cannot reach the protected copy constructor, hence the plain new.
    return std::shared_ptr<BlockOperation>(new BlockOperation(*this));
}

void BlockOperation::main()
{
    if (m_block)
        m_block();
}

// OperationQueue

OperationQueue::OperationQueue() : m_core(std::make_shared<Core>()) {}

OperationQueue::~OperationQueue()
{
    cancelAllOperations();
    waitUntilAllOperationsAreFinished();
    {
        std::lock_guard lock(m_core->mutex);
        m_core->closed = true;
    }
    // Needed besides the wait above: an operation leaves the lists before its task has reset
    // m_queue and opened the gate, so tasks may still be at work here.
    m_core->pool.waitForDone();
}

QString OperationQueue::name() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->name;
}

void OperationQueue::setName(const QString& name)
{
    std::lock_guard lock(m_core->mutex);
    m_core->name = name;
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    std::lock_guard lock(m_core->mutex);
    // -5 is stored as -1, and 0 as 1. A higher limit starts waiting operations at once; a lower
    // one leaves running ones alone and starts no more until `running` falls below it.
    m_core->maxConcurrent = count < 0 ? kDefaultMaxConcurrentOperationCount : std::max(1, count);
    m_core->schedule();
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation)
{
    if (!operation || operation->m_claimed.exchange(true))
        return;
    {
        // Stored before the entry is listed, or a cancel() just after could find no queue to
        // finish the operation.
        std::lock_guard lock(operation->m_mutex);
        operation->m_queue = m_core;
    }
    std::lock_guard lock(m_core->mutex);
    m_core->waiting.push_back({operation, m_core->nextOrder++});
    m_core->schedule();
}

std::shared_ptr<Operation> OperationQueue::addOperationWithBlock(std::function<void()> block)
{
    auto operation = std::make_shared<BlockOperation>(std::move(block));
    // The qualified name switches off virtual dispatch, so a subclass's addOperation() is not
    // called.
    OperationQueue::addOperation(operation);
    return operation;
}

namespace {

// `active` is in order of start, which priorities may have changed, so entries are sorted by the
// number given on addition. A template, because Core is private and a free function cannot name
// its Entry.
template <typename Entry> std::vector<std::shared_ptr<Operation>> inOrder(std::vector<Entry> entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.order < b.order; });
    std::vector<std::shared_ptr<Operation>> result;
    result.reserve(entries.size());
    for (const Entry& e : entries)
        result.push_back(e.operation);
    return result;
}

} // namespace

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::vector<Core::Entry> entries;
    {
        // Both lists are copied under one lock, so an entry moving between them is neither missed
        // nor listed twice.
        std::lock_guard lock(m_core->mutex);
        entries = m_core->active;
        entries.insert(entries.end(), m_core->waiting.begin(), m_core->waiting.end());
    }
    return inOrder(std::move(entries));
}

std::vector<std::shared_ptr<Operation>> OperationQueue::executingOperations() const
{
    std::vector<Core::Entry> entries;
    {
        std::lock_guard lock(m_core->mutex);
        // `active` also holds cancelled operations and ones whose thread has not reached main()
        // yet; the state tells them apart.
        for (const Core::Entry& e : m_core->active)
            if (e.operation->isExecuting())
                entries.push_back(e);
    }
    return inOrder(std::move(entries));
}

int OperationQueue::operationCount() const
{
    std::lock_guard lock(m_core->mutex);
    return int(m_core->waiting.size() + m_core->active.size());
}

void OperationQueue::cancelAllOperations()
{
    // The waiting ones first: a running operation that ends on its cancel frees its place,
    // and a waiting one not yet cancelled would start in it and run its work after all.
    std::vector<std::shared_ptr<Operation>> waiting;
    {
        std::lock_guard lock(m_core->mutex);
        for (const Core::Entry& e : m_core->waiting)
            waiting.push_back(e.operation);
    }
    // Done outside the lock, because cancel() takes the same mutex, which is not recursive.
    for (const std::shared_ptr<Operation>& operation : waiting)
        operation->cancel();
    for (const std::shared_ptr<Operation>& operation : operations())
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    // Looks again after each round, since a completion block may have added operations meanwhile.
    for (;;) {
        const std::vector<std::shared_ptr<Operation>> pending = operations();
        if (pending.empty())
            return;
        for (const std::shared_ptr<Operation>& operation : pending)
            operation->waitUntilFinished();
    }
}

} // namespace platform
