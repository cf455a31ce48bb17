#pragma once

#include "core/model/VTRLModelObject.h"

#include <memory>

class VTRLPathSearchController;

// What a result-publishing search tells the objects that show its results (the panes,
// the batching proxy). Every message arrives on the main thread, with the search as its
// first argument:
//   - pathSearchControllerWillStart: a run begins;
//   - pathSearchControllerDidAddResult / DidRemoveResult: a result was published or
//     withdrawn (the published object, the same one on removal as on addition);
//   - pathSearchControllerDidUpdateResult: the search reports a change of a known result;
//   - pathSearchControllerDidStop: a run ended or the search was stopped.
// For each run the order is WillStart, then the additions and removals it caused, then
// DidStop. Additions and removals are queued for the main thread; the others are sent
// from it (a thread elsewhere waits until they were sent).
//
// A search holds its delegates weakly: one that goes away without removing itself hears
// nothing more. A delegate is destroyed on the main thread, where its messages arrive.
// The optional messages have empty bodies.
class VTRLPathSearchControllerDelegate
{
public:
    VTRLPathSearchControllerDelegate() = default;
    // A copy is another delegate, with a life of its own.
    VTRLPathSearchControllerDelegate(const VTRLPathSearchControllerDelegate&) {}
    VTRLPathSearchControllerDelegate& operator=(const VTRLPathSearchControllerDelegate&) { return *this; }
    virtual ~VTRLPathSearchControllerDelegate() = default;

    virtual void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                                  const VTRLModelObjectPtr& result) = 0;
    virtual void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                                     const VTRLModelObjectPtr& result) = 0;
    virtual void pathSearchControllerDidUpdateResult(VTRLPathSearchController* controller,
                                                     const VTRLModelObjectPtr& result)
    {
        Q_UNUSED(controller)
        Q_UNUSED(result)
    }
    virtual void pathSearchControllerWillStart(VTRLPathSearchController* controller) { Q_UNUSED(controller) }
    virtual void pathSearchControllerDidStop(VTRLPathSearchController* controller) { Q_UNUSED(controller) }

    // Expires when the delegate goes: how searches and proxies hold it weakly.
    std::weak_ptr<const void> delegateLifetime() const { return m_lifetime; }

private:
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};
