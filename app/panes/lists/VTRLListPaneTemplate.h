#pragma once

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLQuickLookPreviewDataSource.h"
#include "app/panes/common/SearchedFolders.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"
#include "core/search/VTRLPathSearchController.h"
#include "core/search/VTRLPathSearchControllerDelegate.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class VTRLFileManager;

class QAction;
class VTRLBarHostingScrollView;
class VTRLButtonBar;
class VTRLLoadingIndicator;
class VTRLPanePlaceholderView;
class RepeatedTitles;
class VTRLSortController;
class VTRLTableView;

// What the list panes of the extensions and free-disk-space groups share: one table of
// what one search finds, sortable through the sort popover, with Quick Look, a row menu
// that shows the item in the file manager, and Delete through the batch delete controller.
// Each member gives its values (Member); its class only names itself and passes its row.
//
// The list is built from the search's results when the pane is made and then follows the
// search's additions and removals. The no-results placeholder shows once the search has run
// and has nothing; the loading indicator (and the spinner in the group pane's row) while
// the first result or the end of the run is awaited. Closing leaves the search and stops it,
// so the next opening searches again.
//
// Main thread only. A delete's completion holds only values (the counter's key, the search
// for the members that report deletions): the pane may be gone when the batch ends, and the
// batch is counted all the same.
class VTRLListPaneTemplate : public VTRLNibLoadingViewController,
                             public VTRLPaneController,
                             public VTRLTableViewDelegate,
                             public VTRLPathSearchControllerDelegate,
                             public VTRLQuickLookPreviewDataSource
{
    Q_OBJECT

public:
    // How a member departs from the template.
    enum Flag : unsigned
    {
        // Closing stops the search and waits for a run in progress to end.
        WaitsOnClose = 1u << 0,
        // Refuses to delete while a selected item is the screen saver in use.
        RefusesScreenSaverInUse = 1u << 1,
        // Refuses to delete while a selected item is a widget in use.
        RefusesWidgetInUse = 1u << 2,
        // Tells its search what a batch removed.
        NotesDeletions = 1u << 3,
        // moveFilesToTrash chooses the operation; the loading indicator only until the
        // search has run once.
        MobileDevice = 1u << 4,
        // Sorted by date, then display name; type select and the columns by display name.
        DeviceBackups = 1u << 5,
        // Becomes the search's delegate and starts it before the list and its overlays are
        // made; the loading indicator only until the search has run once.
        StartsSearchFirst = 1u << 6,
        // A third column, the bundle's version through the member's version transformer.
        VersionColumn = 1u << 7,
        // The member fills its list, shows its overlays, becomes the search's delegate and
        // starts it itself; the template only makes the view, the bar and the placeholder.
        OpensItsOwnWay = 1u << 8,
        // Hears the search through a batching proxy of its own: the template neither becomes
        // the search's delegate nor starts it, and shows no loading indicator and no spinner.
        // The member puts Delete and the sort button in the bar itself, with its own.
        Proxied = 1u << 9,
        // The member puts Delete and the sort button in the bar itself, with its own.
        SetsItsOwnBar = 1u << 10,
    };

    // One member's values.
    struct Member
    {
        const char* nibName;
        // The outlets' names: the table's and the array controller's.
        const char* tableName;
        const char* controllerName;
        const char* loadingTextKey;
        const char* sortAutosaveName;
        // Null: the sort offers no date.
        const char* dateSortKey;
        // The transformer (by class name) of the column beside the name.
        const char* infoTransformerName;
        // The transformer (by class name) of the version column; null without one.
        const char* versionTransformerName;
        // The operation Delete hands over (a mobile-device member: while moving to the Trash).
        int deleteOperation;
        unsigned flags;
        // The member's shared search.
        VTRLPathSearchController* (*search)();

        // What the no-results placeholder says. A member whose folders a Linux system does not
        // fill names what it lists and where it looks, so that its empty list does not read as
        // a search that failed; the others say "Nothing found.".
        struct NoResults
        {
            // A format of one "%@", the folders; null: "Nothing found.".
            const char* textKey = nullptr;
            // The folders the search reads, afresh at each call.
            QList<QUrl> (*folders)() = nullptr;
            SearchedFolders::Reading reading = SearchedFolders::Reading::Entries;
        };
        NoResults noResults;
    };

    static constexpr int kRowHeight = 44;
    static constexpr char kDeleteCountSuffix[] = "DeleteCount";

    ~VTRLListPaneTemplate() override;

    const Member& member() const { return m_member; }
    bool hasFlag(Flag flag) const { return (m_member.flags & flag) != 0; }

    // ---- VTRLPaneController -------------------------------------------------------------
    QString nibName() const override { return QLatin1String(m_member.nibName); }
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }
    // No buttons in the bar, leaves the search, stops it (waiting, for the members that
    // wait), and takes the spinner off the group pane's row.
    void willBeClosed() override;

    // ---- Outlets ------------------------------------------------------------------------
    VTRLTableView* tableView() const { return m_table; }
    VTRLArrayController* arrayController() const { return m_arrayController; }
    VTRLBarHostingScrollView* scrollView() const { return m_scrollView; }
    VTRLButtonBar* buttonBar() const { return m_buttonBar; }
    // Null once the bar has let it go (after willBeClosed).
    VTRLButtonBarButton* deleteButton() const { return m_deleteButton; }
    VTRLSortController* sortController() const { return m_sortController; }
    // The titles more than one listed row shows: those rows give their folder's path.
    const RepeatedTitles& repeatedTitles() const { return *m_repeatedTitles; }
    VTRLPanePlaceholderView* placeholderView() const { return m_placeholderView.get(); }
    // Null while none is shown.
    VTRLLoadingIndicator* loadingIndicator() const { return m_loadingIndicator.get(); }
    // The member's shared search; null once it has gone.
    VTRLPathSearchController* search() const { return m_search; }

    // The operation Delete hands over now.
    int deleteOperation() const;
    // The member's no-results text (Member::NoResults), with its folders as they are now.
    QString noResultsText() const;

    // ---- Overlays -----------------------------------------------------------------------
    // Once the search has run and has no results: the placeholder just above the list.
    void showNoResultsPlaceholderViewIfNeeded();
    void hideNoResultsPlaceholderView();
    // The loading indicator with the member's text (unless one shows), and the spinner in
    // the group pane's row.
    void showLoadingAndProgressIndicator();
    void hideLoadingIndicator();
    void hideProgressIndicator();

    // ---- VTRLPathSearchControllerDelegate -----------------------------------------------
    // A result already listed (an equal one) is not listed twice: results read at opening
    // may arrive again through callbacks queued before the pane became a delegate.
    void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidStop(VTRLPathSearchController* controller) override;

    // Whether a listed object is locked: a path that belongs to the system (its protection
    // has the system-path bit), which the list shows with a shield and a faded icon, and
    // which can be neither selected nor deleted.
    static bool isLocked(const QVariant& object);

    // ---- Table --------------------------------------------------------------------------
    // Every row but a locked one.
    bool tableViewShouldSelectRow(VTRLTableView* table, int row) override;
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    // Rows only; none below the last.
    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row) override;
    // One action, "_REVEAL_IN_FINDER_", carrying the row's object.
    QMenu* tableViewMenuForRow(VTRLTableView* table, int row) override;
    std::optional<QString> tableViewTypeSelectStringForTableColumnRow(VTRLTableView* table,
                                                                      VTRLTableColumn* column,
                                                                      int row) override;
    void scrollSelectionToVisibleInTableView(VTRLTableView* table) override;
    // The text type select matches for a listed object: its localized file name, else its
    // file name; the backups' display name first.
    QString typeSelectStringForObject(const QVariant& object) const;

    // ---- Quick Look of the selection ----------------------------------------------------
    int numberOfQuickLookItemsInTableView(VTRLTableViewBase* table) override;
    std::shared_ptr<VTRLQuickLookPreviewItem> tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase* table,
                                                                                   int index) override;
    QRect tableViewScreenRectForPreviewItem(VTRLTableViewBase* table,
                                            const std::shared_ptr<VTRLQuickLookPreviewItem>& item) override;

    // ---- Actions ------------------------------------------------------------------------
    // Shows the item of the action's object selected in the file manager.
    void reveal(const QAction* sender);
    void reveal(const QVariant& object);
    // Hands the selection, less any locked item, to the batch delete controller, unless it
    // is empty or (screen savers, widgets) an item of it is in use, which a dialog then
    // says. A member may remove its items its own way.
    virtual void deleteSelection();

protected:
    VTRLListPaneTemplate(const Member& member, QWidget* container, const VTRLPaneDescriptionPtr& description);

    QWidget* buildView() override;
    // The bar keeps the bar view's bounds.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Becomes the search's delegate (left again on closing or destruction) without starting it.
    void becomeSearchDelegate();

    // The statistics key under which this pane counts its deletions: the description's
    // identifier and "DeleteCount". countDeletion adds one under a key taken earlier (a
    // completion may run after the pane has gone), when a collector is shared.
    QString deleteCounterKey() const;
    static void countDeletion(const QString& counterKey);

    // What a member's confirmed privileged removal works with, read from the pane once before
    // the run (the runs serve events while they wait, and the pane may close meanwhile): the
    // selected rows, the search, and the file manager with its transaction begun, asking for
    // administrator rights once for the whole run. The deletion is counted.
    struct PrivilegedRun
    {
        QVariantList selected;
        QPointer<VTRLPathSearchController> search;
        VTRLFileManager* files = nullptr;
    };
    static PrivilegedRun beginPrivilegedRun(VTRLListPaneTemplate& pane);

    // Mobile-device members: whether Delete moves to the Trash (else deletes outright); the
    // delete button's tool tip follows.
    void setMoveFilesToTrash(bool move);
    // Mobile-device members: true after creation.
    bool m_moveFilesToTrash = true;

private:
    // The delete button's tool tip for the operation Delete runs.
    void updateDeleteToolTip();
    // The first selected object in use, with the dialog's keys; false when none is.
    bool refuseDeletion(const QVariantList& selected);

    // The loading indicator and the group row's spinner, unless a member that shows what
    // the last run found has had its search run once.
    void showLoadingAndProgressIndicatorIfNeeded();
    void becomeDelegateAndStartSearch();

    const Member& m_member;
    VTRLPaneDescriptionPtr m_paneDescription;
    QPointer<VTRLPathSearchController> m_search;
    bool m_searchDelegate = false;
    // Children of the view.
    VTRLBarHostingScrollView* m_scrollView = nullptr;
    VTRLTableView* m_table = nullptr;
    VTRLButtonBar* m_buttonBar = nullptr;
    QPointer<VTRLButtonBarButton> m_deleteButton;
    // Children of the pane.
    VTRLArrayController* m_arrayController = nullptr;
    VTRLSortController* m_sortController = nullptr;
    // Shared with the name cells, which the table may keep after the pane.
    std::shared_ptr<RepeatedTitles> m_repeatedTitles;
    // Owned by the pane; in the view only while shown.
    std::unique_ptr<VTRLPanePlaceholderView> m_placeholderView;
    std::unique_ptr<VTRLLoadingIndicator> m_loadingIndicator;
};
