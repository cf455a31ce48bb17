#pragma once

class VTRLDiskUsagePathView;
struct VTRLDiskUsageNode;

// Told what the user chose in a disk-usage path bar: a node of the tree to show (a name or
// a menu entry), or the select button. The delegate is a QObject that also derives from
// this class; the bar holds it weakly.
class VTRLDiskUsagePathViewDelegate
{
public:
    virtual ~VTRLDiskUsagePathViewDelegate() = default;
    virtual void diskUsagePathViewDidSelectNode(VTRLDiskUsagePathView* view, VTRLDiskUsageNode* node) = 0;
    virtual void diskUsagePathViewSelectDirectories(VTRLDiskUsagePathView* view) = 0;
};
