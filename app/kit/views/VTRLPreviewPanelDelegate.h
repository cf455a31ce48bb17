#pragma once

#include "app/kit/views/VTRLQuickLookPreviewItem.h"

#include <QRect>

#include <memory>

class QEvent;
class VTRLPreviewPanel;

// What the preview panel asks of whoever controls it. Held weakly by the panel: the object
// implementing this must be a QObject. Each operation answers what an object that does
// not implement it answers.
class VTRLPreviewPanelDelegate
{
public:
    virtual ~VTRLPreviewPanelDelegate() = default;

    // An event the panel received (key presses); true when handled.
    virtual bool previewPanelHandleEvent(VTRLPreviewPanel*, QEvent*) { return false; }
    // Where on the screen the item is shown, for the panel to open beside; a null
    // rectangle for nowhere.
    virtual QRect
    previewPanelSourceFrameOnScreenForPreviewItem(VTRLPreviewPanel*,
                                                  const std::shared_ptr<VTRLQuickLookPreviewItem>&)
    {
        return {};
    }
};
