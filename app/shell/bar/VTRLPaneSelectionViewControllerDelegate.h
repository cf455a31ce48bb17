#pragma once

#include "app/shell/model/VTRLPaneDescription.h"

class VTRLPaneSelectionViewController;

// What the pane-selection bar's controller asks and tells about a click on a button.
class VTRLPaneSelectionViewControllerDelegate
{
public:
    virtual ~VTRLPaneSelectionViewControllerDelegate() = default;
    // Asked before the bar changes its selection on a click; false refuses the click.
    virtual bool
    paneSelectionViewControllerShouldSelectPaneWithDescription(VTRLPaneSelectionViewController* controller,
                                                               const VTRLPaneDescriptionPtr& description) = 0;
    // Told after the bar changed its selection on a click.
    virtual void
    paneSelectionViewControllerDidSelectPaneWithDescription(VTRLPaneSelectionViewController* controller,
                                                            const VTRLPaneDescriptionPtr& description) = 0;
};
