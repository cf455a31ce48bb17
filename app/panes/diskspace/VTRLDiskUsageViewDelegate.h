#pragma once

class VTRLDiskUsageView;

// Told when the user asks the disk-usage map for other folders (the path bar's select
// button). The delegate is a QObject that also derives from this class; the map holds it
// weakly.
class VTRLDiskUsageViewDelegate
{
public:
    virtual ~VTRLDiskUsageViewDelegate() = default;
    virtual void diskUsageViewSelectDirectories(VTRLDiskUsageView* view) = 0;
};
