#pragma once

#include "core/model/VTRLModelObject.h"

class VTRLRelicEntryView;

// Told when the inspect button of an entry of an application column was clicked, with the
// entry's represented object (the application).
class VTRLRelicEntryViewDelegate
{
public:
    virtual ~VTRLRelicEntryViewDelegate() = default;
    virtual void relicEntryViewInspectEntry(VTRLRelicEntryView* entryView,
                                            const VTRLModelObjectPtr& object) = 0;
};
