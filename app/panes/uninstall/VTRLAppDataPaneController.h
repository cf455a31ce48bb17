#pragma once

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/tables/VTRLTableViewDataSource.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/kit/views/VTRLQuickLookPreviewDataSource.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLContainersTableDelegate.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"

#include "core/model/VTRLContainer.h"
#include "core/search/VTRLPathSearchControllerDelegate.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QRectF>
#include <QVariantList>

#include <memory>
#include <utility>

class QWidget;
class VTRLAppDataSearchController;
class VTRLKeyPathObserver;

// The App Data pane: the sandbox containers the app data search finds, and for the
// selected one its typed parts with their sizes. The user deletes a whole container or one
// part through the batch delete controller (moved to the Trash, or deleted outright when
// moveFilesToTrash is off, as in the clean-up pane's overlay); after a container of a known
// application is gone the pane offers to look for that application's other files in the
// Applications pane.
//
// The containers table is an array controller's list sorted by name; the contents table
// reads cachedContents(): the selected container's parts sorted by kind, then a null entry
// for the delete-all row. The selected container is observed for "containerContents", so
// that a part the search drops leaves the list.
//
// Everything runs on the main thread; completions and the queued offer hold the pane by
// QPointer (the overlay may close it first).
class VTRLAppDataPaneController : public VTRLNibLoadingViewController,
                                  public VTRLPaneController,
                                  public VTRLTableViewDataSource,
                                  public VTRLTableViewDelegate,
                                  public VTRLPathSearchControllerDelegate,
                                  public VTRLQuickLookPreviewDataSource
{
    Q_OBJECT

public:
    static constexpr char kWarningHiddenKey[] = "AppDataPaneWarningHidden";
    static constexpr char kContainerDeleteCountKey[] = "appDataContainerDeleteCount";
    static constexpr char kContainerContentDeleteCountKey[] = "appDataContainerContentDeleteCount";
    static constexpr char kContentViewIdentifier[] = "contentView";
    static constexpr char kDeleteButtonViewIdentifier[] = "deleteButtonTableCellView";
    // The batch delete's operations.
    static constexpr int kDeleteOperation = 1;
    static constexpr int kMoveToTrashOperation = 2;
    // Row heights.
    static constexpr int kContainerRowHeight = 44;
    static constexpr int kContentRowHeight = 40;
    static constexpr int kDeleteAllRowHeight = 48;
    // The accent blue of the kinds' icons.
    static QColor contentIconColor();

    // The container may be null: the clean-up pane places the view in its overlay.
    VTRLAppDataPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    ~VTRLAppDataPaneController() override;

    QString nibName() const override { return QStringLiteral("AppDataPane"); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }
    // Stops the search without waiting, leaves it as its delegate and stops observing.
    void willBeClosed() override;

    // True after creation: deletions move to the Trash; false deletes outright.
    bool moveFilesToTrash() const { return m_moveFilesToTrash; }
    void setMoveFilesToTrash(bool move) { m_moveFilesToTrash = move; }

    // The split view's two sides in its bounds: the first round((W − d) × 0.5) wide (single
    // precision), the second after the divider to the right edge.
    static std::pair<QRectF, QRectF> splitViewSubviewFrames(const QRectF& bounds, qreal dividerThickness);

    // ---- The lists ---------------------------------------------------------------------
    // The selected container's parts by kind, then a null entry; empty without a selection
    // or parts.
    QVariantList cachedContents() const { return m_cachedContents; }
    // The container now observed; null without a selection.
    VTRLContainerPtr observedContainer() const { return m_observedContainer; }
    // The selection of the containers table changed: observe the selected container and
    // read its parts again.
    void containersSelectionDidChange();
    // The observed container's parts changed.
    void containerContentsDidChange();
    void showPlaceholderView();
    void hidePlaceholderView();

    // VTRLPathSearchControllerDelegate: results join and leave the containers list.
    void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;

    // VTRLTableViewDataSource of the contents table.
    int numberOfRowsInTableView(VTRLTableView* table) override;
    QVariant tableViewObjectValueForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column,
                                                   int row) override;
    // VTRLTableViewDelegate of the contents table: rows cannot be selected; the last row is
    // the delete-all row, the table's only group row, which spans it and has no menu;
    // parts of the rest (kind 0) have no delete button and no menu.
    bool tableViewShouldSelectRow(VTRLTableView* table, int row) override;
    bool tableViewIsGroupRow(VTRLTableView* table, int row) const;
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    std::optional<int> tableViewHeightOfRow(VTRLTableView* table, int row) override;
    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row) override;
    QMenu* tableViewMenuForRow(VTRLTableView* table, int row) override;

    // The containers table's type select text: the container's localized name, else its
    // file name.
    QString typeSelectStringForContainerAtRow(int row) const;
    // Scrolls the containers table to the selected container.
    void scrollSelectionToVisibleInContainersTable();

    // ---- Actions -------------------------------------------------------------------------
    // Delete of a container (its menu, the delete-all row): counts, then performDeletion.
    void deleteAll(const VTRLContainerPtr& container);
    // Delete of one part (its button, its menu): counts, then performDeletion.
    void deleteContent(const VTRLContainerContentPtr& content);
    // Shows a container's folder, or a part's folder, in the file manager.
    void reveal(const VTRLModelObjectPtr& object);
    // Asks (unless the warning is hidden), then hands the container, or the part's root
    // paths, to the batch delete controller; its completion stores the choice, tells the
    // search what went and, for a container of a known application, queues the offer.
    void performDeletion(const VTRLModelObjectPtr& object);
    // Offers to look for the application's other files in the Applications pane.
    void askForRelatedFilesSearch(const VTRLContainerPtr& container);

    // VTRLQuickLookPreviewDataSource of the containers table: the selected containers.
    int numberOfQuickLookItemsInTableView(VTRLTableViewBase* table) override;
    std::shared_ptr<VTRLQuickLookPreviewItem> tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase* table,
                                                                                   int index) override;
    QRect tableViewScreenRectForPreviewItem(VTRLTableViewBase* table,
                                            const std::shared_ptr<VTRLQuickLookPreviewItem>& item) override;

    // The outlets.
    VTRLSplitView* splitView() const { return m_splitView; }
    VTRLTableView* containersTable() const { return m_containersTable; }
    VTRLArrayController* containersController() const { return m_containersController; }
    // The contents table scrolls by itself: it is its own scroll view.
    QAbstractScrollArea* contentsScrollView() const { return m_contentsTable; }
    VTRLTableView* contentsTable() const { return m_contentsTable; }
    QMenu* contentsMenu() const { return m_contentsMenu; }
    QAction* deleteContentMenuItem() const { return m_deleteContentMenuItem; }
    QAction* revealContentMenuItem() const { return m_revealContentMenuItem; }
    VTRLPanePlaceholderView* placeholderView() const { return m_placeholderView.get(); }
    VTRLContainersTableDelegate* containersTableDelegate() const { return m_containersTableDelegate; }

    // The shared app data search.
    static VTRLAppDataSearchController* appDataSearch();

protected:
    QWidget* buildView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutSplitView();
    void stopObservingContainer();
    // The represented object of a menu item (a model object in its data).
    static VTRLModelObjectPtr representedObject(const QAction* item);

    QPointer<VTRLSplitView> m_splitView;
    QPointer<QWidget> m_containersSide;
    QPointer<QWidget> m_contentsSide;
    QPointer<VTRLTableView> m_containersTable;
    QPointer<VTRLArrayController> m_containersController;
    QPointer<VTRLTableView> m_contentsTable;
    QVariantList m_cachedContents;
    VTRLPaneDescriptionPtr m_paneDescription;
    QPointer<VTRLContainersTableDelegate> m_containersTableDelegate;
    QPointer<QMenu> m_contentsMenu;
    QPointer<QAction> m_revealContentMenuItem;
    QPointer<QAction> m_deleteContentMenuItem;
    VTRLContainerPtr m_observedContainer;
    std::unique_ptr<VTRLKeyPathObserver> m_containerObserver;
    // Kept while it is away from the view.
    std::unique_ptr<VTRLPanePlaceholderView> m_placeholderView;
    bool m_moveFilesToTrash = true;
    bool m_searchDelegate = false;
};
