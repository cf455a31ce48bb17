#pragma once

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/VTRLContainerContentsTableController.h"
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
class VTRLContainersPreviewDataSource;

// The App Data pane: the sandbox containers the app data search finds, and for the
// selected one its typed parts with their sizes. The user deletes a whole container or one
// part through the batch delete controller (moved to the Trash, or deleted outright when
// moveFilesToTrash is off, as in the clean-up pane's overlay); after a container of a known
// application is gone the pane offers to look for that application's other files in the
// Applications pane.
//
// The containers table is an array controller's list sorted by name, with its own delegate
// and preview data source; the contents table's data source and delegate is a
// VTRLContainerContentsTableController listing the selected container's parts, whose
// requests (delete, reveal) the pane carries out.
//
// Everything runs on the main thread; completions and the queued offer hold the pane by
// QPointer (the overlay may close it first).
class VTRLAppDataPaneController : public VTRLNibLoadingViewController,
                                  public VTRLPaneController,
                                  public VTRLPathSearchControllerDelegate
{
    Q_OBJECT
    // Turned off by the clean-up pane for the panes of its overlay, which delete outright.
    Q_PROPERTY(bool moveFilesToTrash READ moveFilesToTrash WRITE setMoveFilesToTrash)

public:
    static constexpr char kWarningHiddenKey[] = "AppDataPaneWarningHidden";
    static constexpr char kContainerDeleteCountKey[] = "appDataContainerDeleteCount";
    static constexpr char kContainerContentDeleteCountKey[] = "appDataContainerContentDeleteCount";
    // The batch delete's operations.
    static constexpr int kDeleteOperation = 1;
    static constexpr int kMoveToTrashOperation = 2;
    // Row heights.
    static constexpr int kContainerRowHeight = 44;
    static constexpr int kContentRowHeight = VTRLContainerContentsTableController::kContentRowHeight;
    static constexpr int kDeleteAllRowHeight = VTRLContainerContentsTableController::kDeleteAllRowHeight;
    // The accent blue of the kinds' icons.
    static QColor contentIconColor() { return VTRLContainerContentsTableController::contentIconColor(); }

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
    QVariantList cachedContents() const { return m_contentsTableController->cachedContents(); }
    // The container now observed; null without a selection.
    VTRLContainerPtr observedContainer() const { return m_contentsTableController->observedContainer(); }
    // The selection of the containers table changed: the placeholder shows without a
    // selection, and the contents table lists the selected container's parts.
    void containersSelectionDidChange();
    void showPlaceholderView();
    void hidePlaceholderView();

    // VTRLPathSearchControllerDelegate: results join and leave the containers list.
    void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;

    // The contents table's answers, as its controller gives them: rows cannot be selected;
    // the last row is the delete-all row, the table's only group row, which spans it and
    // has no menu; parts of the rest (kind 0) have no delete button and no menu.
    bool tableViewShouldSelectRow(VTRLTableView* table, int row)
    {
        return m_contentsTableController->tableViewShouldSelectRow(table, row);
    }
    bool tableViewIsGroupRow(VTRLTableView* table, int row) const
    {
        return m_contentsTableController->tableViewIsGroupRow(table, row);
    }
    std::optional<int> tableViewHeightOfRow(VTRLTableView* table, int row)
    {
        return m_contentsTableController->tableViewHeightOfRow(table, row);
    }
    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row)
    {
        return m_contentsTableController->tableViewShouldOpenMenuForRow(table, row);
    }
    QMenu* tableViewMenuForRow(VTRLTableView* table, int row)
    {
        return m_contentsTableController->tableViewMenuForRow(table, row);
    }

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

    // The outlets.
    VTRLSplitView* splitView() const { return m_splitView; }
    VTRLTableView* containersTable() const { return m_containersTable; }
    VTRLArrayController* containersController() const { return m_containersController; }
    // The contents table scrolls by itself: it is its own scroll view.
    QAbstractScrollArea* contentsScrollView() const { return m_contentsTable; }
    VTRLTableView* contentsTable() const { return m_contentsTable; }
    QMenu* contentsMenu() const { return m_contentsTableController->contentsMenu(); }
    QAction* deleteContentMenuItem() const { return m_contentsTableController->deleteContentMenuItem(); }
    QAction* revealContentMenuItem() const { return m_contentsTableController->revealContentMenuItem(); }
    VTRLPanePlaceholderView* placeholderView() const { return m_placeholderView.get(); }
    VTRLContainersTableDelegate* containersTableDelegate() const { return m_containersTableDelegate; }
    // The contents table's data source and delegate; the pane owns it.
    VTRLContainerContentsTableController* contentsTableController() const
    {
        return m_contentsTableController.get();
    }
    // The containers table's preview data source; the pane owns it.
    VTRLContainersPreviewDataSource* containersPreviewDataSource() const
    {
        return m_containersPreviewDataSource.get();
    }

    // The shared app data search.
    static VTRLAppDataSearchController* appDataSearch();

protected:
    QWidget* buildView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutSplitView();

    QPointer<VTRLSplitView> m_splitView;
    QPointer<QWidget> m_containersSide;
    QPointer<QWidget> m_contentsSide;
    QPointer<VTRLTableView> m_containersTable;
    QPointer<VTRLArrayController> m_containersController;
    QPointer<VTRLTableView> m_contentsTable;
    VTRLPaneDescriptionPtr m_paneDescription;
    QPointer<VTRLContainersTableDelegate> m_containersTableDelegate;
    std::unique_ptr<VTRLContainersPreviewDataSource> m_containersPreviewDataSource;
    std::unique_ptr<VTRLContainerContentsTableController> m_contentsTableController;
    // Kept while it is away from the view.
    std::unique_ptr<VTRLPanePlaceholderView> m_placeholderView;
    bool m_moveFilesToTrash = true;
    bool m_searchDelegate = false;
};
