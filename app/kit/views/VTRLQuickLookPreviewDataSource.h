#pragma once

#include "app/kit/views/VTRLQuickLookPreviewItem.h"

#include <QRect>

#include <memory>

class VTRLTableViewBase;

// What a pane implements to feed the preview panel from one of its tables or outlines
// (which is passed as the table). The table holds its data source weakly: the object
// implementing this must be a QObject.
class VTRLQuickLookPreviewDataSource
{
public:
    virtual ~VTRLQuickLookPreviewDataSource() = default;

    virtual int numberOfQuickLookItemsInTableView(VTRLTableViewBase* table) = 0;
    virtual std::shared_ptr<VTRLQuickLookPreviewItem>
    tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase* table, int index) = 0;
    // The item's row in screen coordinates, where the panel opens beside.
    virtual QRect
    tableViewScreenRectForPreviewItem(VTRLTableViewBase* table,
                                      const std::shared_ptr<VTRLQuickLookPreviewItem>& item) = 0;
};
