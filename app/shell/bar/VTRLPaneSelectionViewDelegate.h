#pragma once

#include "app/shell/model/VTRLPaneDescription.h"

class VTRLPaneSelectionView;

// What the pane-selection bar asks and tells about a click on one of its buttons.
class VTRLPaneSelectionViewDelegate
{
public:
    virtual ~VTRLPaneSelectionViewDelegate() = default;
    virtual bool
    paneSelectionViewShouldSelectPaneWithDescription(VTRLPaneSelectionView* view,
                                                     const VTRLPaneDescriptionPtr& description) = 0;
    virtual void paneSelectionViewDidSelectPaneWithDescription(VTRLPaneSelectionView* view,
                                                               const VTRLPaneDescriptionPtr& description) = 0;
};
