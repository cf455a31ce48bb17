#pragma once

#include "platform/proc/OperationQueue.h"

#include <memory>
#include <mutex>

// The serial input-output queue of the searches (the search manager makes it with room
// for one operation at a time): every search, the watchers' re-scans, the applications'
// size calculations, the protection lists' loading and the panes' long tasks run on it,
// one after another.
//
// Work added through addOperation() pre-empts a running operation that is pre-emptible
// (Operation::isPreemptible(): the applications' size calculation): that operation is
// cancelled and its copy() is queued behind the newcomer, so it starts again from the
// beginning once the newcomer is done. A newcomer that is pre-emptible itself pre-empts
// nothing: it waits its turn. Adding looks at the running operations only, so it costs
// the same however many wait. Operations that only wait are left alone; the
// queue's own rules (priority, then order of addition) pick what runs next. Blocks added
// with addOperationWithBlock() pre-empt nothing. Thread-safe.
class VTRLPathSearchOperationQueue : public platform::OperationQueue
{
public:
    VTRLPathSearchOperationQueue() = default;

    void addOperation(const std::shared_ptr<platform::Operation>& operation) override;

private:
    std::mutex m_addLock; // one pre-emption at a time, so a calculation is copied once
};
