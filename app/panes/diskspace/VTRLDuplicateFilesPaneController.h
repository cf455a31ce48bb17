#pragma once

#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/panes/diskspace/VTRLDuplicatesTableController.h"
#include "app/shell/directories/VTRLDirectorySelectionView.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"
#include "core/search/VTRLPathSearchControllerProxyDelegate.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <memory>

class QWidget;
class VTRLArrayController;
class VTRLBarHostingScrollView;
class VTRLButtonBar;
class VTRLButtonBarButton;
class VTRLCellViewElement;
class VTRLDirectorySelectionView;
class VTRLDuplicateFilesLocationRelay;
class VTRLDuplicateFilesSearchController;
class VTRLDuplicatesGroup;
class VTRLDuplicatesGroupsFilterViewController;
class VTRLDuplicatesGroupsTableController;
class VTRLDuplicatesPreviewView;
class VTRLLoadingIndicator;
class VTRLLocationView;
class VTRLObjectController;
class VTRLPanePlaceholderView;
class VTRLPathSearchControllerProxy;
class VTRLPopover;
class VTRLSplitView;
class VTRLTableView;

// The duplicate files pane: the groups of identical files the duplicate-files search finds
// in folders the user chooses, on the left (sorted by size, largest first, and filtered by
// the filter popover), the selected group's preview and files on the right. The user checks
// the copies to remove and Delete moves them to the Trash; the pane never lets every file
// of a group be checked, and just before a deletion it makes sure an unchecked copy is
// still on disk as the scan found it, so one copy of the content always survives.
//
// Folders come from four roads, which differ only in what they do to the filter: opening
// without an item (the directory selection; the filter is reset quietly), the location
// view's button and the no-results placeholder's button (the selection again; the filter is
// reset and the list follows), and a routed item, a folder URL or a set of them (searched at
// once; the filter is kept). Reload searches the same folders again and resets the filter.
//
// Results come through a batching proxy. Main thread only; everything the pane hands to a
// later turn of the loop (measurements, previews, the warning, a delete's completion) holds
// it by QPointer.
class VTRLDuplicateFilesPaneController : public VTRLNibLoadingViewController,
                                         public VTRLPaneController,
                                         public VTRLPathSearchControllerProxyDelegate
{
    Q_OBJECT

public:
    static constexpr char kSelectionAutosaveName[] = "IdenticalFiles";
    static constexpr char kDeleteCounterKey[] = "duplicateFilesDeleteCount";
    static constexpr qreal kMinimumGroupsWidth = 150;
    static constexpr qreal kMinimumPreviewHeight = 110;
    static constexpr qreal kMaximumPreviewHeight = 220;
    static constexpr int kFileRowHeight = VTRLDuplicatesTableController::kRowHeight;
    // The lists have laid out their rows when the measurements run.
    static constexpr std::chrono::milliseconds kMeasureDelay = VTRLDuplicatesTableController::kMeasureDelay;

    VTRLDuplicateFilesPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    VTRLDuplicateFilesPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description,
                                     const QVariant& item);
    ~VTRLDuplicateFilesPaneController() override;

    // ---- VTRLPaneController -------------------------------------------------------------
    QString nibName() const override { return QStringLiteral("DuplicateFilesPane"); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }
    bool respondsToUpdateItem() const override { return true; }
    // Searches the item's folders (a URL or a set of them); the filter stays as it is.
    void updateItem(const QVariant& item) override;
    // Leaves the search (the proxy cleaned) and stops it without waiting.
    void willBeClosed() override;

    // ---- Geometry -----------------------------------------------------------------------
    // The width of the groups list for a measured width in a split of that width: at most
    // half the split (rounded); 150 when the measure rounds to 0; else the measure rounded
    // up, at least 150.
    static qreal constrainedDuplicatesGroupsTableWidth(qreal width, qreal splitWidth);
    qreal constrainedDuplicatesGroupsTableWidth(qreal width) const;
    // The preview's height in a split of that height: a third, rounded, within 110 to 220.
    static qreal previewHeight(qreal splitHeight);

    // ---- Outlets ------------------------------------------------------------------------
    VTRLDuplicateFilesSearchController* search() const;
    VTRLPathSearchControllerProxy* proxy() const { return m_proxy.get(); }
    VTRLLocationView* locationView() const { return m_locationView; }
    QWidget* duplicateFilesContainer() const { return m_duplicateFilesContainer; }
    VTRLSplitView* horizontalSplitView() const { return m_horizontalSplitView; }
    VTRLSplitView* verticalSplitView() const { return m_verticalSplitView; }
    VTRLDuplicatesPreviewView* previewImageView() const { return m_previewImageView; }
    VTRLTableView* duplicateGroupsTableView() const { return m_duplicateGroupsTableView; }
    VTRLTableView* duplicatesTableView() const { return m_duplicatesTableView; }
    VTRLBarHostingScrollView* duplicateGroupsScrollView() const { return m_groupsScrollView; }
    VTRLBarHostingScrollView* duplicatesScrollView() const { return m_duplicatesScrollView; }
    VTRLButtonBar* duplicateGroupsButtonBar() const { return m_duplicateGroupsButtonBar; }
    VTRLButtonBar* duplicatesButtonBar() const { return m_duplicatesButtonBar; }
    VTRLButtonBarButton* reloadButton() const { return m_reloadButton; }
    VTRLButtonBarButton* filterButton() const { return m_filterButton; }
    VTRLButtonBarButton* deleteButton() const { return m_deleteButton; }
    VTRLArrayController* unfilteredDuplicatesGroupController() const { return m_unfilteredGroups; }
    VTRLArrayController* duplicatesGroupsController() const { return m_groupsController; }
    VTRLObjectController* selectedDuplicateGroupController() const { return m_selectedGroupController; }
    VTRLArrayController* duplicatesController() const { return m_duplicatesController; }
    VTRLDuplicatesGroupsFilterViewController* filterViewController() const { return m_filterViewController; }
    VTRLPopover* filterPopover() const { return m_filterPopover; }
    VTRLPanePlaceholderView* placeholderView() const { return m_placeholderView.get(); }
    VTRLPanePlaceholderView* filterPlaceholderView() const { return m_filterPlaceholderView.get(); }
    // Null while none is shown.
    VTRLLoadingIndicator* loadingIndicator() const { return m_loadingIndicator.get(); }
    VTRLDirectorySelectionView* directorySelectionView() const { return m_directorySelectionView; }
    qreal duplicatesTableWidth() const { return m_duplicatesTableWidth; }
    // The one selected group; null for none or several.
    std::shared_ptr<VTRLDuplicatesGroup> selectedGroup() const;

    // ---- Actions ------------------------------------------------------------------------
    void reload();
    // Moves the selected group's checked files to the Trash, unless no unchecked copy is
    // still on disk as the scan found it (then the warning, and nothing happens).
    void deleteSelectedDuplicates();
    void selectDirectories();
    void showFilterSettings();
    void resetFilter();

    // ---- Overlays -----------------------------------------------------------------------
    void showNoResultsPlaceholderViewIfNeeded();
    void hideNoResultsPlaceholderView();
    void showLoadingAndProgressIndicator();
    void hideLoadingIndicator();
    void hideProgressIndicator();

    // ---- Measurements (run kMeasureDelay later) -----------------------------------------
    void updateDuplicateGroupTableWidth();

    // ---- The proxy ----------------------------------------------------------------------
    void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidAddResults(VTRLPathSearchController* controller,
                                           const QList<VTRLModelObjectPtr>& results) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResults(VTRLPathSearchController* controller,
                                              const QList<VTRLModelObjectPtr>& results) override;
    void pathSearchControllerDidStop(VTRLPathSearchController* controller) override;

    // ---- The location view ---------------------------------------------------------------
    // Its select button (told through the relay): the folders chosen anew; the filter is
    // reset and the list follows.
    void locationViewSelectFile(VTRLLocationView* view);

    // ---- Tables -------------------------------------------------------------------------
    // Asked of the table's own controller (the files' rows are never selected).
    bool tableViewShouldSelectRow(VTRLTableView* table, int row) const;

protected:
    QWidget* buildView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The group selection changed: the date column, the viewed mark, the preview.
    void groupSelectionDidChange();
    void addGroups(const QList<VTRLModelObjectPtr>& results);
    // The chosen folders shown and searched.
    void searchDirectories(const QList<QUrl>& directories);
    void showDirectorySelection(std::function<void(const QList<QUrl>&)> chosen);
    void scheduleGroupsWidthUpdate();
    void layoutHorizontalSplit();
    void layoutVerticalSplit();
    void showDeleteWarning();

    VTRLPaneDescriptionPtr m_paneDescription;
    std::unique_ptr<VTRLLoadingIndicator> m_loadingIndicator;
    std::unique_ptr<VTRLPanePlaceholderView> m_placeholderView;
    std::unique_ptr<VTRLPanePlaceholderView> m_filterPlaceholderView;
    VTRLArrayController* m_unfilteredGroups = nullptr;
    VTRLArrayController* m_groupsController = nullptr;
    VTRLObjectController* m_selectedGroupController = nullptr;
    VTRLArrayController* m_duplicatesController = nullptr;
    VTRLLocationView* m_locationView = nullptr;
    std::unique_ptr<VTRLDuplicateFilesLocationRelay> m_locationRelay;
    QWidget* m_duplicateFilesContainer = nullptr;
    VTRLDuplicatesPreviewView* m_previewImageView = nullptr;
    VTRLSplitView* m_verticalSplitView = nullptr;
    VTRLSplitView* m_horizontalSplitView = nullptr;
    VTRLTableView* m_duplicatesTableView = nullptr;
    VTRLTableView* m_duplicateGroupsTableView = nullptr;
    std::unique_ptr<VTRLDuplicatesGroupsTableController> m_groupsTable;
    std::unique_ptr<VTRLDuplicatesTableController> m_filesTable;
    VTRLBarHostingScrollView* m_groupsScrollView = nullptr;
    VTRLBarHostingScrollView* m_duplicatesScrollView = nullptr;
    VTRLDuplicatesGroupsFilterViewController* m_filterViewController = nullptr;
    VTRLPopover* m_filterPopover = nullptr;
    QPointer<VTRLButtonBarButton> m_filterButton;
    QPointer<VTRLButtonBarButton> m_reloadButton;
    QPointer<VTRLButtonBarButton> m_deleteButton;
    VTRLButtonBar* m_duplicateGroupsButtonBar = nullptr;
    VTRLButtonBar* m_duplicatesButtonBar = nullptr;
    QPointer<VTRLDirectorySelectionView> m_directorySelectionView;
    qreal m_duplicatesTableWidth = kMinimumGroupsWidth;
    bool m_groupsWidthUpdateScheduled = false;
    std::unique_ptr<VTRLPathSearchControllerProxy> m_proxy;
};
