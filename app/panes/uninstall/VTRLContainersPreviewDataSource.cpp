/*
 * Answers the preview panel from the array controller's selection and finds an item's place on
 * screen through the arranged objects. The container's variant travels in the preview item as its
 * represented object, and this is what leads back from a preview to a row. Nothing is kept between
 * calls, so an answer reflects the controller's lists at that moment.
 */
#include "app/panes/uninstall/VTRLContainersPreviewDataSource.h"

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/tables/VTRLTableViewBase.h"
#include "app/kit/views/VTRLQuickLookPreviewItem.h"

#include "core/model/VTRLContainer.h"

VTRLContainersPreviewDataSource::VTRLContainersPreviewDataSource(VTRLArrayController* arrayController,
                                                                 QObject* parent)
    : QObject(parent), m_arrayController(arrayController)
{}

VTRLContainersPreviewDataSource::~VTRLContainersPreviewDataSource() = default;

int VTRLContainersPreviewDataSource::numberOfQuickLookItemsInTableView(VTRLTableViewBase*)
{
    return m_arrayController ? int(m_arrayController->selectedObjects().size()) : 0;
}

std::shared_ptr<VTRLQuickLookPreviewItem>
VTRLContainersPreviewDataSource::tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase*, int index)
{
    if (!m_arrayController)
        return nullptr;
    // The index counts within the selection, not the table's rows; value() gives an invalid
    // variant when the index is beyond the list.
    const QVariant object = m_arrayController->selectedObjects().value(index);
    const auto container = std::dynamic_pointer_cast<VTRLContainer>(VTRLModelObject::fromVariant(object));
    if (!container)
        return nullptr;
    return VTRLQuickLookPreviewItem::previewItemWithURL(container->url(), object);
}

QRect VTRLContainersPreviewDataSource::tableViewScreenRectForPreviewItem(
    VTRLTableViewBase* table, const std::shared_ptr<VTRLQuickLookPreviewItem>& item)
{
    if (!item || !table || !m_arrayController)
        return {};
    const VTRLModelObjectPtr object = VTRLModelObject::fromVariant(item->representedObject());
    const QVariantList arranged = m_arrayController->arrangedObjects();
    int row = -1;
    // Model objects are compared by identity and the first match ends the loop: with A, B, C
    // arranged and an item for B, row becomes 1.
    for (int index = 0; index < arranged.size() && row < 0; ++index) {
        if (object && VTRLModelObject::fromVariant(arranged.at(index)) == object)
            row = index;
    }
    const QRect rect = table->rectOfRow(row);
    if (row < 0 || rect.isNull())
        return {};
    return QRect(table->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}
