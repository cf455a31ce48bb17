#pragma once

#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLTextField.h"
#include "app/panes/uninstall/VTRLApplicationsListController.h"
#include "app/panes/uninstall/VTRLApplicationsOutlineController.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupItem.h"
#include "app/panes/uninstall/model/VTRLApplicationsListModel.h"
#include "app/panes/uninstall/model/VTRLApplicationsSizingScheduler.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"
#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLRelatedFile.h"
#include "core/search/VTRLPathSearchControllerDelegate.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QMenu;
class QWidget;
class VTRLApplicationsFilterBar;
class VTRLApplicationsSearchController;
class VTRLButtonBar;
class VTRLLoadingIndicator;
class VTRLOutlineView;
class VTRLPanePlaceholderView;
class VTRLProtectedAppPlaceholderView;
class VTRLSplitView;
class VTRLTableView;

// The Applications pane ("applications"), where an uninstall starts: on the left every
// installed application that the applications search publishes, filtered, searched by
// words and sorted, with the filter bar under the list; on the right the related files
// of the one selected application as an outline with a button bar (Delete, Back, Reload).
//
// It opens on nothing, on an application's URL (dropped or opened), on an application
// record (a relic from the Relics pane, a related application), or on a map
// {"application": URL, "opener": pane path} from another pane; an application outside the
// searched folders is added to the list by the related-files search of its URL.
//
// The list is a VTRLApplicationsListController: the table's data source and delegate, with
// the list's rows (filters, search words, order: a VTRLApplicationsListModel) and the order
// in which the listed applications are sized (a VTRLApplicationsSizingScheduler); the pane
// feeds the rows and shows what they say. The outline is a
// VTRLApplicationsOutlineController: the outline's data source and delegate, with its
// groups, check marks and row views. Both tell the pane through signals. The opening, the
// items, the filters and sorting, the search's results, the selection and the related-files
// runs are in VTRLApplicationsPaneController.cpp; the button bar and the uninstall in
// VTRLApplicationsPaneController_Uninstall.cpp.
//
// Main thread only: the search's delegate calls, the runs' start and completion blocks.
// Every block the search or a delayed call may run after the pane went holds it through a
// QPointer and does nothing then.
class VTRLApplicationsPaneController : public VTRLNibLoadingViewController,
                                       public VTRLPaneController,
                                       public VTRLPathSearchControllerDelegate
{
    Q_OBJECT

public:
    // ---- The list side --------------------------------------------------------------------

    // The list's rules are the model's (VTRLApplicationsListModel): its filter and sort tags
    // are the pane's; the sort tag is stored under kSortingDefaultsKey.
    using Predicate = VTRLApplicationsListModel::Predicate;
    using FilterType = VTRLApplicationsListModel::FilterType;
    using SortingType = VTRLApplicationsListModel::SortingType;
    using enum VTRLApplicationsListModel::FilterType;
    using enum VTRLApplicationsListModel::SortingType;
    static constexpr char kSortingDefaultsKey[] = "ApplicationsSorting";
    static constexpr char kRelatedFilesSearchCountKey[] = "relatedFilesSearchCount";
    static constexpr char kSelectedRelatedFilesKey[] = "selectedRelatedFiles";
    static constexpr char kSearchingRelatedFilesKey[] = "searchingRelatedFiles";
    // The narrowest the list side gets.
    static constexpr double kMinimumListWidth = 300.0;
    // After opening, the list's no-search-results message waits this long.
    static constexpr std::chrono::milliseconds kNoSearchResultsPlaceholderDelay{100};
    // The longest the list lists new rows and measures their widths in one pass of the
    // event loop (once past it, the rest waits for the next pass), and how many rows it
    // lists at a time within that.
    static constexpr std::chrono::milliseconds kListingSlice{5};
    static constexpr qsizetype kListingChunk = 256;

    // The filter and sort pop-ups' rows in their order: tag and title key.
    using FilterRow = VTRLApplicationsListModel::FilterRow;
    static const QList<FilterRow>& filterRows() { return VTRLApplicationsListModel::filterRows(); }
    static const QList<FilterRow>& sortingRows() { return VTRLApplicationsListModel::sortingRows(); }

    // Opens the pane with no item.
    VTRLApplicationsPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    // Opens the pane on the item (a URL, an application record, or a map {"application",
    // "opener"}; invalid for none).
    VTRLApplicationsPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description,
                                   const QVariant& item);
    // Stops observing, unhooks the list's and the outline's data source and delegate.
    ~VTRLApplicationsPaneController() override;

    QString nibName() const override { return QStringLiteral("ApplicationsPane"); }

    // ---- The pane --------------------------------------------------------------------------
    VTRLPaneDescriptionPtr paneDescription() const override { return m_paneDescription; }
    QObject* asObject() override { return this; }
    // Empties the button bar, stops the applications search without waiting and leaves
    // its delegates.
    void willBeClosed() override;
    bool respondsToUpdateItem() const override { return true; }
    // A URL or an application record handed over while the pane is shown: selected, the
    // filter switched to one that shows it, the search text cleared.
    void updateItem(const QVariant& item) override;

    // ---- Process-wide state (shared by every instance) ----------------------------------------
    // The filter applied last by any instance; -1 before the first.
    static int rememberedFilterType();
    // The application selected last as the only selected row; null after any other
    // selection.
    static VTRLApplicationBundlePtr lastSelectedApplication();
    // Forgets both (tests).
    static void resetProcessWideState();
    // Makes the list rows' value transformers known by their class names.
    static void registerValueTransformers();

    // ---- Rules without views ----------------------------------------------------------------
    // A URL whose text ends with "/" (not "file:///" nor "file://localhost/") without it;
    // anything else unchanged.
    static QVariant normalizedItem(const QVariant& item);
    // A record of the application at the URL: identifier from its Info.plist, display
    // name, path protection (bundle contents checked), last use.
    static VTRLApplicationBundlePtr applicationWithURL(const QUrl& url);
    // A listed application matches an item that is a URL equal to its URL, or a record
    // equal to it (relic records: by identifier).
    static bool applicationMatchesItem(const VTRLApplicationBundle& application, const QVariant& item);
    // The model's rules (VTRLApplicationsListModel) under the pane's name.
    static int filterTypeForApplication(const VTRLApplicationBundle& application)
    {
        return VTRLApplicationsListModel::filterTypeForApplication(application);
    }
    static Predicate filterPredicate(int type, const QString& searchText)
    {
        return VTRLApplicationsListModel::filterPredicate(type, searchText);
    }
    static bool applicationLessThan(int sorting, const VTRLApplicationBundlePtr& a,
                                    const VTRLApplicationBundlePtr& b)
    {
        return VTRLApplicationsListModel::applicationLessThan(sorting, a, b);
    }
    // max(300, min(required, round((paneWidth - divider) * 0.5))).
    static double constrainedWidth(double requiredWidth, double paneWidth, double dividerThickness);

    // ---- The list: filters, search, sorting, selection -------------------------------------
    void showLoadingIndicator();
    void hideLoadingIndicator();
    // The search field's text changed: the filter again with the current type, then sorted.
    void controlTextDidChange();
    // Lists what the search publishes through the filter of the tag and the search
    // field's words; the pop-up shows the tag, which later panes open on; the selected
    // application stays selected when still listed, else the selection is dropped.
    void updateFilterUsingType(int type);
    // The stored sort order (kSortingName when absent).
    static int sorting();
    // The rows in the stored order, shown, the selected application kept selected.
    void sortApplications();
    // The applications of the list's selected rows, in row order.
    QList<VTRLApplicationBundlePtr> selectedApplications() const { return m_list->selectedApplications(); }

    // The search's results: added and updated ones are listed on the next pass of the event
    // loop, all that came meanwhile at once (listPendingResults()); a removed one at once,
    // after those. Only a result that may be the passed application is listed at once.
    void pathSearchControllerDidAddResult(VTRLPathSearchController* controller,
                                          const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;
    void pathSearchControllerDidUpdateResult(VTRLPathSearchController* controller,
                                             const VTRLModelObjectPtr& result) override;

    // The divider cannot be dragged: no rectangle.
    QRect splitViewEffectiveRectForDrawnRectOfDividerAtIndex(VTRLSplitView* splitView, const QRect& proposed,
                                                             const QRect& drawn, int dividerIndex) const;
    // Gives the list side constrainedWidth() and the outline side the rest.
    void splitViewResizeSubviewsWithOldSize(VTRLSplitView* splitView, const QSize& oldSize);
    double constrainedWidth() const;
    void updateSplitView();

    void putOverRelatedFiles(QWidget* placeholder);
    void showPlaceholderView();
    void hidePlaceholderView();
    void showNoResultsPlaceholderViewIfNeeded();
    void hideNoResultsPlaceholderView();
    void hideProtectedAppPlaceholderView();
    void showNoSearchResultsPlaceholderViewIfRequired();
    void hideNoSearchResultsPlaceholderView();

    // What the list's delegate answers for its rows' menus and type select.
    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row)
    {
        return m_list->tableViewShouldOpenMenuForRow(table, row);
    }
    QMenu* tableViewMenuForRow(VTRLTableView* table, int row)
    {
        return m_list->tableViewMenuForRow(table, row);
    }
    std::optional<QString> tableViewTypeSelectStringForTableColumnRow(VTRLTableView* table,
                                                                      VTRLTableColumn* column, int row)
    {
        return m_list->tableViewTypeSelectStringForTableColumnRow(table, column, row);
    }

    // Selects the file of the object (a path: an outline row's file, a list row's
    // application) in the file manager.
    void reveal(const QVariant& object);
    // The pop-ups' actions and the clip view's bounds change.
    void updateSorting();
    void updateFilter();
    // The Reload button: the selected application's related files searched again.
    void reload();
    // The applications of the list's visible rows (none while the list has no height)
    // are sized first: the sizing scheduler hears the rows and the range on screen.
    void priorizeApps() { m_list->priorizeApps(); }

    // Sets and announces searchingRelatedFiles.
    void setSearchingRelatedFiles(bool searching);

    // ---- State, for the outline side and tests ------------------------------------------------
    VTRLTableView* applicationsTable() const { return m_applicationsTable; }
    VTRLBarHostingScrollView* applicationsScrollView() const { return m_applicationsScrollView; }
    VTRLBarHostingScrollView* relatedFilesScrollView() const { return m_relatedFilesScrollView; }
    VTRLOutlineView* relatedFilesOutlineView() const { return m_relatedFilesOutlineView; }
    VTRLButtonBar* relatedFilesButtonBar() const { return m_relatedFilesButtonBar; }
    VTRLSplitView* splitView() const { return m_splitView; }
    VTRLApplicationBundlePtr selectedApplication() const { return m_selectedApplication; }
    QList<VTRLApplicationBundlePtr> applications() const { return m_list->model().rows(); }
    int filterType() const { return m_list->model().filterType(); }
    const VTRLApplicationsListModel& listModel() const { return m_list->model(); }
    const VTRLApplicationsSizingScheduler& sizingScheduler() const { return m_list->sizingScheduler(); }
    VTRLApplicationsFilterBar* optionsView() const { return m_optionsView; }
    QLineEdit* searchField() const { return m_searchField; }
    QComboBox* filterPopUp() const { return m_filterPopUp; }
    QComboBox* sortingPopUp() const { return m_sortingPopUp; }
    VTRLLoadingIndicator* loadingIndicator() const { return m_loadingIndicator; }
    VTRLPanePlaceholderView* placeholderView() const { return m_placeholderView.get(); }
    VTRLPanePlaceholderView* noResultsPlaceholderView() const { return m_noResultsPlaceholderView.get(); }
    VTRLPanePlaceholderView* noSearchResultsPlaceholderView() const
    {
        return m_noSearchResultsPlaceholderView.get();
    }
    VTRLProtectedAppPlaceholderView* protectedAppPlaceholderView() const
    {
        return m_protectedAppPlaceholderView.get();
    }
    QVariant passedApp() const { return m_passedApp; }
    VTRLApplicationBundlePtr passedRelicApplication() const { return m_passedRelicApplication; }
    bool searchingRelatedFiles() const { return m_searchingRelatedFiles; }
    QWidget* applicationRatingDescriptionView() const { return m_applicationRatingDescriptionView; }
    QString opener() const { return m_opener; }
    double requiredWidth() const { return m_requiredWidth; }
    // Results that wait for the next pass of the event loop, or listed rows whose widths are
    // still to be measured (tests and benchmarks wait for neither).
    bool isListingPending() const
    {
        return !m_pendingApplications.isEmpty() || !m_pendingUpdates.isEmpty() ||
               !m_unmeasuredApplications.isEmpty();
    }
    // What the last batch moved to the Trash, as the pane says it; empty once another
    // application was selected.
    QString movedItemsText() const { return m_movedItemsText; }
    VTRLTextField* movedItemsLabel() const { return m_movedItemsLabel; }
    // Subview 1 of the split view: the outline's side, where the placeholders go.
    QWidget* relatedFilesSide() const { return m_relatedFilesSide; }

    // ---- The outline side ------------------------------------------------------------------------
    // The outline of the selected application's related files is a
    // VTRLApplicationsOutlineController; the button bar over it and the uninstall are in
    // VTRLApplicationsPaneController_Uninstall.cpp. The outline's rules, under the pane's name:
    static constexpr qint64 kAppDataGroupType = VTRLApplicationsOutlineController::kAppDataGroupType;
    static constexpr qint64 kFurtherFilesGroupType =
        VTRLApplicationsOutlineController::kFurtherFilesGroupType;
    using Expansion = VTRLApplicationsOutlineController::Expansion;
    static void preSelectRelatedFile(const VTRLRelatedFilePtr& file)
    {
        VTRLApplicationsOutlineController::preSelectRelatedFile(file);
    }
    static QList<QList<VTRLRelatedFilePtr>> splitRelatedFilesByType(const QList<VTRLRelatedFilePtr>& files)
    {
        return VTRLApplicationsOutlineController::splitRelatedFilesByType(files);
    }
    static VTRLRelatedFilesGroupItem::Ptr groupItemWithRelatedFiles(const QList<VTRLRelatedFilePtr>& files)
    {
        return VTRLApplicationsOutlineController::groupItemWithRelatedFiles(files);
    }
    static QList<VTRLRelatedFilesGroupItem::Ptr>
    groupItemsForRelatedFiles(const QList<VTRLRelatedFilePtr>& topLevel)
    {
        return VTRLApplicationsOutlineController::groupItemsForRelatedFiles(topLevel);
    }
    static QList<Expansion> expansionOfItems(const QList<VTRLRelatedFilesGroupItem::Ptr>& items)
    {
        return VTRLApplicationsOutlineController::expansionOfItems(items);
    }
    static QList<VTRLRelatedFilePtr>
    relatedFilesInItemArray(const QList<VTRLRelatedFilesGroupItem::Ptr>& items)
    {
        return VTRLApplicationsOutlineController::relatedFilesInItemArray(items);
    }
    static void select(bool value, const QList<VTRLRelatedFilePtr>& files)
    {
        VTRLApplicationsOutlineController::select(value, files);
    }
    static void propagateCheckMark(const VTRLRelatedFilePtr& file)
    {
        VTRLApplicationsOutlineController::propagateCheckMark(file);
    }

    // The outline's top-level groups.
    const QList<VTRLRelatedFilesGroupItem::Ptr>& relatedFileItems() const;
    // Every ticked related file of the outline ("selectedRelatedFiles").
    QList<VTRLRelatedFilePtr> selectedRelatedFiles() const;
    // What Delete passes, and whether it passes the whole container folder (then its URL).
    void itemsForDeletion(QVariantList* items, bool* deleteCompleteContainer,
                          QUrl* containerURL = nullptr) const;
    // The file's mark reaches its descendants and ancestors, as a click on its box does.
    void reloadRelatedFile(const VTRLRelatedFilePtr& file);

    void updateButtonBar();
    void back();
    // The bar's Delete: the ticked files (or the container folder) to the Trash.
    void deleteSelectedRelatedFiles();
    // A row's delete button: that file alone.
    void deleteRelatedFile(const QVariant& file);

    QVariant valueForUndefinedKey(const QString& key) const override;

signals:
    // "selectedRelatedFiles" is about to change (its did-change goes through valueChanged).
    void willChangeSelectedRelatedFiles();

protected:
    QWidget* buildView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The opening (both constructors), in the named steps below.
    void openWithItem(const QVariant& item);
    // The placeholders of both sides, hidden; the list's no-search-results message is its
    // scroll view's overlay.
    void makePlaceholders();
    // No selection, an empty outline and its button bar in the outline's bar.
    void prepareRelatedFilesSide();
    // The filter bar in the list's bar, its pop-ups filled: third-party applications, the
    // stored order.
    void prepareFilterBar();
    // The row views, and the scroll bar, search field and pop-ups wired to the pane.
    void connectListControls();
    // The remembered filter, else the third-party one, else all: the first that shows
    // something once the search has run.
    void applyFirstFilterShowingApplications();
    // The application an item names: a record of the URL it gives (a map's "application";
    // its "opener" kept), or the record it is; null, and *application invalid, for none.
    VTRLApplicationBundlePtr applicationOfItem(const QVariant& item, QVariant* application);
    // The rows sorted and, for an application, a filter that shows it and its rows
    // selected; whether any row showed it.
    bool showApplicationInList(const VTRLApplicationBundlePtr& record, const QVariant& application);
    // Becomes the search's delegate and has it follow the installed applications, or
    // searches the application that was not listed; whether nothing lies where the item
    // points.
    bool followSearchForItem(const VTRLApplicationBundlePtr& record, const QVariant& application,
                             bool listed);
    // The application selected last in any pane, selected again when the item left
    // nothing to wait for.
    void reselectLastSelectedApplication(bool nothingThere);
    // A step of applyFirstFilterShowingApplications(): the filter of the tag; true while
    // the search has not run yet, else whether the list shows anything.
    bool tryInitialFilter(int type);
    // Applies the first filter that shows the application.
    void chooseFilterForApplication(const VTRLApplicationBundle& application);
    // Selects and scrolls to every listed application matching the item, each as the only
    // selected row; whether any matched.
    bool selectMatchingApplications(const QVariant& item);
    // The item was not listed: kept as passedApp and its related files searched. False when
    // no application lies at its place: the right side then shows the no-results
    // placeholder.
    bool searchPassedApplication(const VTRLApplicationBundlePtr& application, const QVariant& item);
    // Whether an application (of any kind the type rules know) lies at the URL.
    static bool isApplicationAtURL(const QUrl& url);
    // The four related-files runs.
    void startRelicItemRun(const VTRLApplicationBundlePtr& relic);
    void startURLItemRun(const QUrl& url);
    void startSelectionRun();
    void startReloadRun();
    // Asks for the community service's consent when due, then, while the pane lives, runs
    // the search call with the consent as it is then.
    void runAfterConsent(std::function<void(VTRLApplicationsSearchController* search, bool useKwivo)> run);
    // The end of a run: outline rebuilt, placeholders, searchingRelatedFiles off.
    void finishRelatedFilesRun();
    void announceWillChangeSelectedRelatedFiles();
    void announceDidChangeSelectedRelatedFiles();
    // Drops the selected application and empties the outline (announced).
    void clearSelectedApplication();
    // The list's selection changed (by the user or in code): one application alone has its
    // related files searched, and is remembered; any other selection empties the outline.
    void listSelectionDidChange();
    // The applications search.
    static VTRLApplicationsSearchController* applicationsSearch();
    // The applications it publishes, in its order.
    static QList<VTRLApplicationBundlePtr> publishedApplications();
    // The rows shown again, the selected application kept selected, the visible rows
    // handed to the sizing.
    void showSortedRows();
    // Lists the results that came since the last pass, at once: added ones at their
    // places, updated ones moved to theirs; the list shown again, its selection kept.
    void listPendingResults();
    void scheduleListing();
    // The list side widens to what these rows need: measured until the slice is over (one
    // row at least), the rest a slice at a time on the next passes.
    void noteRequiredWidths(const QList<VTRLApplicationBundlePtr>& applications, const QDeadlineTimer& slice);
    void measureRequiredWidths(const QDeadlineTimer& slice);
    // The widest listed row's width again (after rows left), from what each measured.
    void updateRequiredWidth();
    // The right side holds the outline's scroll view alone (no placeholder, legend or
    // loading indicator).
    void keepOnlyRelatedFilesScrollView();

    // ---- Fields, in the order of the pane's description ------------------------------------------
    VTRLPaneDescriptionPtr m_paneDescription;
    VTRLTableView* m_applicationsTable = nullptr;
    QPointer<VTRLBarHostingScrollView> m_relatedFilesScrollView;
    VTRLOutlineView* m_relatedFilesOutlineView = nullptr;
    // The outline's data source and delegate, with its groups and check marks.
    std::unique_ptr<VTRLApplicationsOutlineController> m_outline;
    VTRLButtonBar* m_relatedFilesButtonBar = nullptr;
    VTRLApplicationBundlePtr m_selectedApplication;
    // The list's data source and delegate, with its rows and their sizing.
    std::unique_ptr<VTRLApplicationsListController> m_list;
    VTRLApplicationsFilterBar* m_optionsView = nullptr;
    QLineEdit* m_searchField = nullptr;
    QComboBox* m_filterPopUp = nullptr;
    QComboBox* m_sortingPopUp = nullptr;
    VTRLLoadingIndicator* m_loadingIndicator = nullptr;
    std::unique_ptr<VTRLPanePlaceholderView> m_placeholderView;
    std::unique_ptr<VTRLPanePlaceholderView> m_noResultsPlaceholderView;
    std::unique_ptr<VTRLPanePlaceholderView> m_noSearchResultsPlaceholderView;
    std::unique_ptr<VTRLProtectedAppPlaceholderView> m_protectedAppPlaceholderView;
    QVariant m_passedApp; // a QUrl or an application record
    VTRLApplicationBundlePtr m_passedRelicApplication;
    bool m_searchingRelatedFiles = false;
    QPointer<QWidget> m_applicationRatingDescriptionView;
    QString m_opener;
    double m_requiredWidth = 0.0;
    // The search's results that wait for the next pass, and whether it is asked for.
    QList<VTRLApplicationBundlePtr> m_pendingApplications;
    QList<VTRLModelObjectPtr> m_pendingUpdates;
    bool m_listingScheduled = false;
    // Listed applications whose rows' widths are still to be measured; what each measured,
    // by the application while it lives.
    QList<VTRLApplicationBundlePtr> m_unmeasuredApplications;
    struct MeasuredWidth
    {
        std::weak_ptr<const VTRLApplicationBundle> application;
        double width = 0.0;
    };
    QHash<const VTRLApplicationBundle*, MeasuredWidth> m_rowWidths;
    bool m_measuringScheduled = false;

    // ---- The view tree the nib stands for ----------------------------------------------------
    VTRLSplitView* m_splitView = nullptr;
    QWidget* m_applicationsSide = nullptr;
    QWidget* m_relatedFilesSide = nullptr;
    VTRLBarHostingScrollView* m_applicationsScrollView = nullptr;

    // ---- Members of the outline side ----------------------------------------------------
    // Takes the deleted items out of the outline (when it shows the application) and of the
    // application's related files; whether nothing of the application is left.
    bool removeDeletedItems(const VTRLApplicationBundlePtr& application, const QVariantList& deleted,
                            bool removeContainers);
    void dropApplicationFromList(const VTRLApplicationBundlePtr& application);
    void bulkDeleteDidComplete(const VTRLApplicationBundlePtr& application, const QVariantList& deleted,
                               bool deleteCompleteContainer, const QUrl& containerURL);
    void rowDeleteDidComplete(const VTRLApplicationBundlePtr& application, const QVariantList& deleted);
    // Says what the last batch moved to the Trash (nothing: the placeholder's own text again)
    // until another application is selected: in the placeholder while nothing is selected,
    // else at the right of the outline's bar.
    void sayWhatWasMoved(const QVariantList& moved);
    void placeMovedItemsLabel();
    static constexpr double kMovedItemsPoints = 11.0;
    static constexpr double kMovedItemsMargin = 8.0;
    QString m_movedItemsText;
    QPointer<VTRLTextField> m_movedItemsLabel;
};
