#pragma once

#include "core/search/VTRLPathSearchControllerDelegate.h"

#include <QList>

// What a batching proxy (VTRLPathSearchControllerProxy) tells the pane behind it: the
// search's additions and removals in batches, on the main thread. A batch of one comes as
// the single-result message of VTRLPathSearchControllerDelegate (so a pane can animate one
// row); WillStart, DidStop and DidUpdate pass through at once. The list handed over is
// valid during the call only.
class VTRLPathSearchControllerProxyDelegate : public VTRLPathSearchControllerDelegate
{
public:
    virtual void pathSearchControllerDidAddResults(VTRLPathSearchController* controller,
                                                   const QList<VTRLModelObjectPtr>& results) = 0;
    virtual void pathSearchControllerDidRemoveResults(VTRLPathSearchController* controller,
                                                      const QList<VTRLModelObjectPtr>& results) = 0;
};
