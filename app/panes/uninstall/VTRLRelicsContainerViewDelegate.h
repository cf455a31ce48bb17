#pragma once

#include "core/model/VTRLModelObject.h"

class VTRLRelicsContainerView;

// Told when an application of a relic is to be inspected (its entry's inspect button was
// clicked), with that application.
class VTRLRelicsContainerViewDelegate
{
public:
    virtual ~VTRLRelicsContainerViewDelegate() = default;
    virtual void relicContainerViewInspectEntry(VTRLRelicsContainerView* containerView,
                                                const VTRLModelObjectPtr& object) = 0;
};
