#pragma once

class VTRLPreviewPanel;

// A widget that can control the preview panel. When the panel is made key it asks the
// focus widget of the active window, then its ancestors, for the first one that accepts
// control, and hands control over: the one that had it gets endPreviewPanelControl.
class VTRLPreviewPanelController
{
public:
    virtual ~VTRLPreviewPanelController() = default;

    virtual bool acceptsPreviewPanelControl(VTRLPreviewPanel* panel) = 0;
    // Typically makes the controller the panel's data source and delegate.
    virtual void beginPreviewPanelControl(VTRLPreviewPanel* panel) = 0;
    virtual void endPreviewPanelControl(VTRLPreviewPanel* panel) = 0;
};
