/*
 * Keeps a record of the operations a controller has started so that they can be cancelled
 * together. startOperation() records an operation, wraps its completion block and queues it; when
 * the block runs, forgetOperation() erases the entry by address. cancelAllOperations() takes the
 * whole record in one step and then works on its own copy. One lock guards the record, the queue
 * pointer and the icon cache pointer, and it is released before any operation is cancelled or
 * waited for.
 */
#include "core/search/VTRLBasePathSearchController.h"

#include "core/search/VTRLPathSearchControllerManager.h"

#include "platform/proc/CallbackGate.h"
#include "platform/proc/OperationQueue.h"

#include <algorithm>

VTRLBasePathSearchController::VTRLBasePathSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache,
    QObject* parent)
    : QObject(parent), m_operationQueue(std::move(operationQueue)), m_iconCache(std::move(iconCache)),
      m_life(std::make_shared<platform::CallbackGate>())
{}

VTRLBasePathSearchController::~VTRLBasePathSearchController()
{
    // By now the subclass part is gone, so the hook called from here is the base one, which
    // answers true: whatever is still recorded gets cancelled. A subclass whose operations use its
    // own members has to cancel them in its own destructor.
    cancelAllOperations(true);
    m_life->close();
}

VTRLBasePathSearchController*
VTRLBasePathSearchController::preparedControllerOfType(const std::type_info& type, const Factory& factory)
{
    return VTRLPathSearchControllerManager::manager()->preparedPathSearchControllerOfType(type, factory);
}

void VTRLBasePathSearchController::startOperation(const std::shared_ptr<platform::Operation>& operation)
{
    const std::shared_ptr<platform::OperationQueue> queue = operationQueue();
    if (!operation || !queue)
        return;
    {
        // Recorded before it is queued: an operation that finished first would find nothing to
        // erase and would then stay in the record.
        const std::lock_guard lock(m_lock);
        m_operations.push_back(operation);
    }
    // Leaves the record once finished, after the completion block its starter gave it.
    const platform::Operation* raw = operation.get();
    // The block holds the operation as a raw pointer because a shared one would make the operation
    // own itself. The gate is held by shared pointer, so it outlives the controller.
    operation->setCompletionBlock([previous = operation->completionBlock(), life = m_life, this, raw] {
        if (previous)
            previous();
        life->run([this, raw] { forgetOperation(raw); });
    });
    queue->addOperation(operation);
}

void VTRLBasePathSearchController::forgetOperation(const platform::Operation* operation)
{
    const std::lock_guard lock(m_lock);
    // Finding nothing is normal, since cancelAllOperations() may already have emptied the record.
    const auto it = std::find_if(m_operations.begin(), m_operations.end(),
                                 [operation](const auto& recorded) { return recorded.get() == operation; });
    if (it != m_operations.end())
        m_operations.erase(it);
}

void VTRLBasePathSearchController::cancelAllOperations(bool wait)
{
    std::vector<std::shared_ptr<platform::Operation>> recorded;
    {
        const std::lock_guard lock(m_lock);
        recorded.swap(m_operations);
    }
    std::vector<std::shared_ptr<platform::Operation>> cancelled;
    for (const std::shared_ptr<platform::Operation>& operation : recorded)
        if (shouldCancelOperation(operation))
            cancelled.push_back(operation);
    // All are cancelled before any is waited for; otherwise the queue could start the second while
    // this thread waited for the first.
    for (const std::shared_ptr<platform::Operation>& operation : cancelled)
        operation->cancel();
    if (!wait)
        return;
    // Waiting also for the ones that were queued closes the gap in which the queue has
    // just picked an operation but not yet marked it executing: none of them runs
    // afterwards. Those finish at once, since a queue drops cancelled operations unrun.
    for (const std::shared_ptr<platform::Operation>& operation : cancelled)
        operation->waitUntilFinished();
}

void VTRLBasePathSearchController::stopEventSources()
{
    m_eventSourcesStopped = true;
}

bool VTRLBasePathSearchController::shouldCancelOperation(const std::shared_ptr<platform::Operation>&) const
{
    return true;
}

std::vector<std::shared_ptr<platform::Operation>> VTRLBasePathSearchController::operations() const
{
    const std::lock_guard lock(m_lock);
    return m_operations;
}

std::shared_ptr<platform::OperationQueue> VTRLBasePathSearchController::operationQueue() const
{
    const std::lock_guard lock(m_lock);
    return m_operationQueue;
}

void VTRLBasePathSearchController::setOperationQueue(std::shared_ptr<platform::OperationQueue> queue)
{
    const std::lock_guard lock(m_lock);
    // Affects later starts only; operations already recorded stay on the queue they were given to
    // and can still be cancelled here.
    m_operationQueue = std::move(queue);
}

std::shared_ptr<VTRLIconCache> VTRLBasePathSearchController::iconCache() const
{
    const std::lock_guard lock(m_lock);
    return m_iconCache;
}

void VTRLBasePathSearchController::setIconCache(std::shared_ptr<VTRLIconCache> iconCache)
{
    const std::lock_guard lock(m_lock);
    m_iconCache = std::move(iconCache);
}
