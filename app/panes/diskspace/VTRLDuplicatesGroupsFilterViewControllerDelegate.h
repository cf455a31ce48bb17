#pragma once

class VTRLDuplicatesGroupsFilterViewController;

// Told by the duplicates filter of every change of its choices (main thread).
class VTRLDuplicatesGroupsFilterViewControllerDelegate
{
public:
    virtual ~VTRLDuplicatesGroupsFilterViewControllerDelegate() = default;
    virtual void duplicatesGroupsFilterViewControllerFilterDidChange(
        VTRLDuplicatesGroupsFilterViewController* controller) = 0;
};
