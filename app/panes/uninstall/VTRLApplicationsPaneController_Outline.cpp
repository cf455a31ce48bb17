// The outline side of the Applications pane: the related files of the selected
// application, their check marks, the button bar and the uninstall. The outline stays
// empty until these are built.
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"

QVariant VTRLApplicationsPaneController::valueForUndefinedKey(const QString& key) const
{
    if (key == QLatin1StringView(kSearchingRelatedFilesKey))
        return m_searchingRelatedFiles;
    return {};
}

void VTRLApplicationsPaneController::updateButtonBar() {}

QList<VTRLRelatedFilePtr>
VTRLApplicationsPaneController::relatedFilesInItemArray(const QVariantList& items) const
{
    Q_UNUSED(items)
    return {};
}

QList<VTRLRelatedFilesGroupItem*>
VTRLApplicationsPaneController::findContainerItems(const QVariantList& items) const
{
    Q_UNUSED(items)
    return {};
}

QList<VTRLRelatedFilesGroupItem*> VTRLApplicationsPaneController::containerItems() const
{
    return {};
}

bool VTRLApplicationsPaneController::shouldDeleteCompleteContainer(
    const QList<VTRLRelatedFilesGroupItem*>& containerItems) const
{
    Q_UNUSED(containerItems)
    return false;
}

QList<VTRLRelatedFilePtr>
VTRLApplicationsPaneController::findSelectedRelatedFileItemsIgnoringContainerContents(
    const QVariantList& items) const
{
    Q_UNUSED(items)
    return {};
}

void VTRLApplicationsPaneController::itemsForDeletion(QList<VTRLRelatedFilePtr>& items,
                                                      bool& deleteCompleteContainer)
{
    items.clear();
    deleteCompleteContainer = false;
}

void VTRLApplicationsPaneController::removeContainerItems(QVariantList& items)
{
    Q_UNUSED(items)
}

void VTRLApplicationsPaneController::removeContainerItems(VTRLRelatedFilesGroupItem* groupItem)
{
    Q_UNUSED(groupItem)
}

void VTRLApplicationsPaneController::removeContainerItems() {}

std::optional<int> VTRLApplicationsPaneController::outlineViewHeightOfRowByItem(VTRLOutlineView* outline,
                                                                                const QVariant& item)
{
    Q_UNUSED(outline)
    Q_UNUSED(item)
    return std::nullopt;
}

bool VTRLApplicationsPaneController::outlineViewShouldSelectItem(VTRLOutlineView* outline,
                                                                 const QVariant& item)
{
    Q_UNUSED(outline)
    Q_UNUSED(item)
    return false;
}

bool VTRLApplicationsPaneController::outlineViewIsItemExpandable(VTRLOutlineView* outline,
                                                                 const QVariant& item)
{
    Q_UNUSED(outline)
    Q_UNUSED(item)
    return false;
}

int VTRLApplicationsPaneController::outlineViewNumberOfChildrenOfItem(VTRLOutlineView* outline,
                                                                      const QVariant& item)
{
    Q_UNUSED(outline)
    Q_UNUSED(item)
    return 0;
}

QVariant VTRLApplicationsPaneController::outlineViewChildOfItem(VTRLOutlineView* outline, int index,
                                                                const QVariant& item)
{
    Q_UNUSED(outline)
    Q_UNUSED(index)
    Q_UNUSED(item)
    return {};
}

QVariant VTRLApplicationsPaneController::outlineViewObjectValueForTableColumnByItem(VTRLOutlineView* outline,
                                                                                    VTRLTableColumn* column,
                                                                                    const QVariant& item)
{
    Q_UNUSED(outline)
    Q_UNUSED(column)
    return item;
}

std::unique_ptr<VTRLTableCellView> VTRLApplicationsPaneController::outlineViewViewForTableColumnItem(
    VTRLOutlineView* outline, VTRLTableColumn* column, const QVariant& item)
{
    Q_UNUSED(outline)
    Q_UNUSED(column)
    Q_UNUSED(item)
    return nullptr;
}

void VTRLApplicationsPaneController::filterAppsAndContainers(
    QList<VTRLRelatedFilePtr>& appsAndContainers, QList<VTRLRelatedFilePtr>& relatedFiles,
    QList<VTRLRelatedFilePtr>& relatedContainerFiles, QList<VTRLRelatedFilePtr>& furtherRelatedFiles,
    QList<VTRLRelatedFilePtr>& furtherRelatedContainerFiles) const
{
    appsAndContainers.clear();
    relatedFiles.clear();
    relatedContainerFiles.clear();
    furtherRelatedFiles.clear();
    furtherRelatedContainerFiles.clear();
}

QList<QList<VTRLRelatedFilePtr>>
VTRLApplicationsPaneController::splitRelatedFilesByType(const QList<VTRLRelatedFilePtr>& relatedFiles) const
{
    Q_UNUSED(relatedFiles)
    return {};
}

VTRLRelatedFilesGroupItem*
VTRLApplicationsPaneController::groupItemWithRelatedFiles(const QList<VTRLRelatedFilePtr>& relatedFiles)
{
    Q_UNUSED(relatedFiles)
    return nullptr;
}

void VTRLApplicationsPaneController::buildItemsFromSplittedRelatedFiles(
    const QList<QList<VTRLRelatedFilePtr>>& splittedRelatedFiles, QVariantList& addTo)
{
    Q_UNUSED(splittedRelatedFiles)
    Q_UNUSED(addTo)
}

void VTRLApplicationsPaneController::buildItemsFromSplittedRelatedFiles(
    const QList<QList<VTRLRelatedFilePtr>>& splittedRelatedFiles, VTRLRelatedFilesGroupItem* addTo)
{
    Q_UNUSED(splittedRelatedFiles)
    Q_UNUSED(addTo)
}

void VTRLApplicationsPaneController::expandItems() {}

void VTRLApplicationsPaneController::preSelectRelatedFile(const VTRLRelatedFilePtr& relatedFile)
{
    Q_UNUSED(relatedFile)
}

void VTRLApplicationsPaneController::preSelectAndSortRelatedFiles() {}

void VTRLApplicationsPaneController::reloadRelatedFilesTable() {}

void VTRLApplicationsPaneController::removePaths(const QList<QUrl>& paths,
                                                 const VTRLRelatedFilePtr& fromRelatedFileChildren)
{
    Q_UNUSED(paths)
    Q_UNUSED(fromRelatedFileChildren)
}

void VTRLApplicationsPaneController::removePaths(const QList<QUrl>& paths,
                                                 VTRLRelatedFilesGroupItem* fromGroupItem)
{
    Q_UNUSED(paths)
    Q_UNUSED(fromGroupItem)
}

void VTRLApplicationsPaneController::removePaths(const QList<QUrl>& paths)
{
    Q_UNUSED(paths)
}

void VTRLApplicationsPaneController::deleteAction(QObject* sender)
{
    Q_UNUSED(sender)
}

void VTRLApplicationsPaneController::select(VTRLCellViewElement& checkBox)
{
    Q_UNUSED(checkBox)
}

void VTRLApplicationsPaneController::select(int selected, const QList<VTRLRelatedFilePtr>& files)
{
    Q_UNUSED(selected)
    Q_UNUSED(files)
}

void VTRLApplicationsPaneController::reloadRelatedFile(const VTRLRelatedFilePtr& relatedFile)
{
    Q_UNUSED(relatedFile)
}

void VTRLApplicationsPaneController::back() {}

void VTRLApplicationsPaneController::registerOutlineRowViews() {}
