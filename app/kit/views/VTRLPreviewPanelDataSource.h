#pragma once

#include "app/kit/views/VTRLQuickLookPreviewItem.h"

#include <memory>

class VTRLPreviewPanel;

// The items the preview panel shows, asked afresh on every reload. Held weakly by the
// panel: the object implementing this must be a QObject.
class VTRLPreviewPanelDataSource
{
public:
    virtual ~VTRLPreviewPanelDataSource() = default;

    virtual int numberOfPreviewItemsInPreviewPanel(VTRLPreviewPanel* panel) = 0;
    // Null for none.
    virtual std::shared_ptr<VTRLQuickLookPreviewItem> previewPanelPreviewItemAtIndex(VTRLPreviewPanel* panel,
                                                                                     int index) = 0;
};
