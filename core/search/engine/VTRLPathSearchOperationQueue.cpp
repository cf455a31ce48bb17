#include "core/search/engine/VTRLPathSearchOperationQueue.h"

#include <vector>

void VTRLPathSearchOperationQueue::addOperation(const std::shared_ptr<platform::Operation>& operation)
{
    if (!operation)
        return;
    const std::lock_guard lock(m_addLock);
    // A calculation cancelled already (pre-empted before, or stopped by its search) is on
    // its way out; copying it again would queue a second copy, or bring back work that
    // was stopped.
    std::vector<std::shared_ptr<platform::Operation>> preempted;
    // Another calculation waits its turn: a burst of them (a list of applications
    // arriving) would otherwise restart the running one for each newcomer.
    if (!operation->isPreemptible()) {
        for (const std::shared_ptr<platform::Operation>& running : executingOperations()) {
            if (running->isPreemptible() && !running->isCancelled()) {
                running->cancel();
                preempted.push_back(running);
            }
        }
    }
    OperationQueue::addOperation(operation);
    for (const std::shared_ptr<platform::Operation>& cancelled : preempted)
        OperationQueue::addOperation(cancelled->copy());
}
