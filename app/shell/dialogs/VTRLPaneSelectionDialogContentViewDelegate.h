#pragma once

#include "app/shell/model/VTRLPaneDescription.h"

class VTRLPaneSelectionDialogContentView;

// Told which row of the pane selection list was clicked.
class VTRLPaneSelectionDialogContentViewDelegate
{
public:
    virtual ~VTRLPaneSelectionDialogContentViewDelegate() = default;
    // The description of the clicked row, or null for Cancel.
    virtual void
    paneSelectionDialogContentViewDidSelectPaneWithDescription(VTRLPaneSelectionDialogContentView* view,
                                                               const VTRLPaneDescriptionPtr& description) = 0;
};
