#pragma once

#include "app/kit/views/VTRLQuickLookPreviewDataSource.h"

#include <QObject>
#include <QPointer>

class VTRLArrayController;

// The preview panel's data source of the App Data pane's containers table: the containers
// selected in the array controller, each previewed by its folder, opening beside its row.
// The array controller is not owned; without it there is nothing to preview.
class VTRLContainersPreviewDataSource : public QObject, public VTRLQuickLookPreviewDataSource
{
    Q_OBJECT

public:
    explicit VTRLContainersPreviewDataSource(VTRLArrayController* arrayController, QObject* parent = nullptr);
    ~VTRLContainersPreviewDataSource() override;

    int numberOfQuickLookItemsInTableView(VTRLTableViewBase* table) override;
    // Null when the selected object at index is no container.
    std::shared_ptr<VTRLQuickLookPreviewItem> tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase* table,
                                                                                   int index) override;
    // The item's row in the table, in screen coordinates; empty when the item has no row.
    QRect tableViewScreenRectForPreviewItem(VTRLTableViewBase* table,
                                            const std::shared_ptr<VTRLQuickLookPreviewItem>& item) override;

private:
    QPointer<VTRLArrayController> m_arrayController;
};
