#pragma once

class VTRLVolumesTableController;

// What a volumes table tells the pane it belongs to.
class VTRLVolumesTableControllerDelegate
{
public:
    virtual ~VTRLVolumesTableControllerDelegate() = default;

    // The selected row changed, or the selected volume is no longer listed.
    virtual void volumesTableControllerSelectionDidChange(VTRLVolumesTableController* controller) = 0;
};
