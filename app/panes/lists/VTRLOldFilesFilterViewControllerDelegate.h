#pragma once

class VTRLOldFilesFilterViewController;

// Told on the main thread, once, when the old files filter closes after a change.
class VTRLOldFilesFilterViewControllerDelegate
{
public:
    virtual ~VTRLOldFilesFilterViewControllerDelegate() = default;
    virtual void
    oldFilesFilterViewControllerFilterDidChange(VTRLOldFilesFilterViewController* controller) = 0;
};
