#pragma once

#include <QRectF>
#include <QString>

struct VTRLDiskUsageNode;

// One name of the disk-usage path bar: a node from the root of the tree to the node
// shown, its label and where the bar placed it.
class VTRLDiskUsagePathViewItem
{
public:
    // The item of the node: labelled with the localized last component of its URL, or,
    // for the nameless root of a several-folder tree, with the multiple-folders text.
    explicit VTRLDiskUsagePathViewItem(VTRLDiskUsageNode* node);

    QString label;
    // In the bar's coordinates (y down); empty until the bar lays it out.
    QRectF rect;
    // Not owned: a node of the tree the bar shows.
    VTRLDiskUsageNode* node = nullptr;
    bool visible = false;
    bool multipeDirectoriesItem = false;
};
