#pragma once

#include "app/kit/views/VTRLPathGroup.h"

class VTRLGroupedPathsView;

// Told when a row's reveal or delete button was clicked (pressed and released on the
// same button of the same row). The delegate is a QObject that also derives from this
// class; the view holds it weakly.
class VTRLGroupedPathsViewDelegate
{
public:
    virtual ~VTRLGroupedPathsViewDelegate() = default;
    virtual void groupedPathsViewRevealPath(VTRLGroupedPathsView* view, const VTRLPathPtr& path) = 0;
    virtual void groupedPathsViewDeletePathFromGroup(VTRLGroupedPathsView* view, const VTRLPathPtr& path,
                                                     const VTRLPathGroupPtr& group) = 0;
};
