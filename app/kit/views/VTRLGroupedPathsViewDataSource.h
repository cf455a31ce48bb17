#pragma once

#include "app/kit/views/VTRLPathGroup.h"

class VTRLGroupedPathsView;

// Where a grouped paths view takes its groups from, each time it lays out, draws or hit
// tests. The data source is a QObject that also derives from this class; the view holds
// it weakly.
class VTRLGroupedPathsViewDataSource
{
public:
    virtual ~VTRLGroupedPathsViewDataSource() = default;
    virtual quint64 numberOfGroupsInGroupedPathsView(VTRLGroupedPathsView* view) = 0;
    // The group at an index below the number of groups; null counts as a group without
    // paths.
    virtual VTRLPathGroupPtr groupedPathsViewGroupAtIndex(VTRLGroupedPathsView* view, quint64 index) = 0;
};
