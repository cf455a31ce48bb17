#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLOutlineViewDataSource.h"
#include "app/kit/tables/VTRLOutlineViewDelegate.h"
#include "app/kit/tables/VTRLTableViewDataSource.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupItem.h"
#include "app/panes/uninstall/model/VTRLApplicationsListModel.h"
#include "app/panes/uninstall/model/VTRLApplicationsSizingScheduler.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "app/shell/window/VTRLNibLoadingViewController.h"
#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLRelatedFile.h"
#include "core/search/VTRLPathSearchControllerDelegate.h"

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

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QWidget;
class VTRLApplicationsFilterBar;
class VTRLApplicationsSearchController;
class VTRLButtonBar;
class VTRLButtonCell;
class VTRLCellViewElement;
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
// The list's rows (filters, search words, order) are a VTRLApplicationsListModel, and the
// order in which the listed applications are sized a VTRLApplicationsSizingScheduler; the
// pane feeds both and shows what they say. The list side, the opening, the items, the
// search's results, the selection and the related-files runs are in
// VTRLApplicationsPaneController.cpp; the outline, its check marks, the button bar and the
// uninstall in VTRLApplicationsPaneController_Outline.cpp.
//
// Main thread only: the search's delegate calls, the runs' start and completion blocks.
// Every block the search or a delayed call may run after the pane went holds it through a
// QPointer and does nothing then.
class VTRLApplicationsPaneController : public VTRLNibLoadingViewController,
                                       public VTRLPaneController,
                                       public VTRLPathSearchControllerDelegate,
                                       public VTRLTableViewDelegate,
                                       public VTRLTableViewDataSource,
                                       public VTRLOutlineViewDataSource,
                                       public VTRLOutlineViewDelegate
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
    static constexpr char kApplicationTableCellViewIdentifier[] = "applicationTableCellView";
    static constexpr char kRelicApplicationTableCellViewIdentifier[] = "relicApplicationTableCellView";
    // The narrowest the list side gets.
    static constexpr double kMinimumListWidth = 300.0;
    // After opening, the list's no-search-results message waits this long.
    static constexpr std::chrono::milliseconds kNoSearchResultsPlaceholderDelay{100};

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
    QList<VTRLApplicationBundlePtr> selectedApplications() const;
    // Their rows in the list, ascending; applications no longer listed add none.
    QList<int> indexesOfApplications(const QList<VTRLApplicationBundlePtr>& applications) const;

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

    void showPlaceholderView();
    void hidePlaceholderView();
    void showNoResultsPlaceholderViewIfNeeded();
    void hideNoResultsPlaceholderView();
    void hideProtectedAppPlaceholderView();
    void showNoSearchResultsPlaceholderViewIfRequired();
    void hideNoSearchResultsPlaceholderView();

    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row) override;
    QMenu* tableViewMenuForRow(VTRLTableView* table, int row) override;
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    void tableViewSelectionDidChange(VTRLTableView* table) override;
    std::optional<QString> tableViewTypeSelectStringForTableColumnRow(VTRLTableView* table,
                                                                      VTRLTableColumn* column,
                                                                      int row) override;
    int numberOfRowsInTableView(VTRLTableView* table) override;
    QVariant tableViewObjectValueForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column,
                                                   int row) override;
    void scrollSelectionToVisibleInTableView(VTRLTableView* table) override;

    // Selects the file of the sender's represented object in the file manager: a row
    // button's cell, or the list's menu item.
    void reveal(const VTRLButtonCell& sender);
    void reveal(const QAction& sender);
    // The pop-ups' actions and the clip view's bounds change.
    void updateSorting();
    void updateFilter();
    // The Reload button: the selected application's related files searched again.
    void reload();
    // The applications of the list's visible rows (none while the list has no height)
    // are sized first: the sizing scheduler hears the rows and the range on screen.
    void priorizeApps();
    void scroll();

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
    QList<VTRLApplicationBundlePtr> applications() const { return m_model.rows(); }
    int filterType() const { return m_model.filterType(); }
    const VTRLApplicationsListModel& listModel() const { return m_model; }
    const VTRLApplicationsSizingScheduler& sizingScheduler() const { return m_sizing; }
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
    // Subview 1 of the split view: the outline's side, where the placeholders go.
    QWidget* relatedFilesSide() const { return m_relatedFilesSide; }

    // ---- The outline side (VTRLApplicationsPaneController_Outline.cpp) -------------------
    // Group types of the pane's own: the app data (container files) and the further files
    // (everything not ticked in advance).
    static constexpr qint64 kAppDataGroupType = 0x8000;
    static constexpr qint64 kFurtherFilesGroupType = 0x10000;
    // A rating at least this high (read in single precision) ticks a file in advance.
    static constexpr double kPreSelectionRating = 0.8;
    static constexpr int kGroupRowHeight = 27;
    static constexpr int kFileRowHeight = 33;

    // One step of expandItems(): a group expanded one level, or with all descendants.
    struct Expansion
    {
        VTRLRelatedFilesGroupItem::Ptr group;
        bool completely = false;
    };

    // The rebuild's rules, on any tree (they touch no view):
    // ticks the file when its rating reaches kPreSelectionRating, else gives it its parent's
    // mark (none without a parent); then its children in order, which are then sorted by
    // their localized file names.
    static void preSelectRelatedFile(const VTRLRelatedFilePtr& file);
    // The application's items (type bit 1 or 0x200); of the rest, the ticked files and
    // container files, and the unticked ones; each in the order given.
    static void filterAppsAndContainers(const QList<VTRLRelatedFilePtr>& files,
                                        QList<VTRLRelatedFilePtr>* apps,
                                        QList<VTRLRelatedFilePtr>* relatedFiles,
                                        QList<VTRLRelatedFilePtr>* relatedContainerFiles,
                                        QList<VTRLRelatedFilePtr>* furtherRelatedFiles,
                                        QList<VTRLRelatedFilePtr>* furtherRelatedContainerFiles);
    // The files in lists of one type each (the type without bit 0x100), in ascending type,
    // each list sorted by localized URL.
    static QList<QList<VTRLRelatedFilePtr>> splitRelatedFilesByType(const QList<VTRLRelatedFilePtr>& files);
    // A group of the files, typed by the first one (bit 0x100 cleared unless the type is
    // exactly 0x100).
    static VTRLRelatedFilesGroupItem::Ptr groupItemWithRelatedFiles(const QList<VTRLRelatedFilePtr>& files);
    // One group per list, appended to the target.
    static void buildItemsFromSplittedRelatedFiles(const QList<QList<VTRLRelatedFilePtr>>& splitted,
                                                   QList<VTRLRelatedFilesGroupItem::Ptr>& target);
    static void buildItemsFromSplittedRelatedFiles(const QList<QList<VTRLRelatedFilePtr>>& splitted,
                                                   VTRLRelatedFilesGroupItem& target);
    // The top level of the outline for these top-level related files, pre-selected: the
    // application's groups, the ticked files' groups, one app-data group of the ticked
    // container files, one further-files group (ending with its own app-data group).
    static QList<VTRLRelatedFilesGroupItem::Ptr>
    groupItemsForRelatedFiles(const QList<VTRLRelatedFilePtr>& topLevel);
    // What expandItems() expands, in order.
    static QList<Expansion> expansionOfItems(const QList<VTRLRelatedFilesGroupItem::Ptr>& items);
    // Every related file below the items, depth first, each once.
    static QList<VTRLRelatedFilePtr>
    relatedFilesInItemArray(const QList<VTRLRelatedFilesGroupItem::Ptr>& items);
    // Gives the files and all their descendants the mark, depth first.
    static void select(bool value, const QList<VTRLRelatedFilePtr>& files);
    // The file's descendants take its mark; an ancestor with fewer than all children ticked
    // is unticked (never ticked).
    static void propagateCheckMark(const VTRLRelatedFilePtr& file);
    // The app-data groups among the items and below every group that is not one.
    static QList<VTRLRelatedFilesGroupItem::Ptr>
    findContainerItems(const QList<VTRLRelatedFilesGroupItem::Ptr>& items);
    // Every group fully ticked (also for none).
    static bool shouldDeleteCompleteContainer(const QList<VTRLRelatedFilesGroupItem::Ptr>& items);
    // Every ticked file below the items, except that app-data groups give the container
    // folder instead (once; nothing when it is null).
    static QVariantList
    findSelectedRelatedFileItemsIgnoringContainerContents(const QList<VTRLRelatedFilesGroupItem::Ptr>& items,
                                                          const VTRLRelatedFilePtr& containerFolder);
    // The application's whole container folder, ~/Library/Containers/<identifier>: only for
    // an identifier that is one name (not empty, no "/", not "." or "..") and a folder that
    // exists there as a real folder, not a link.
    static std::optional<QUrl> completeContainerURL(const QString& identifier);
    // Takes the deleted items out of a file's children, a group, or the whole outline.
    static void removePaths(const QVariantList& deleted, const VTRLRelatedFilePtr& file);
    static void removePaths(const QVariantList& deleted, VTRLRelatedFilesGroupItem& group);
    void removePaths(const QVariantList& deleted);
    static void removeContainerItems(QList<VTRLRelatedFilesGroupItem::Ptr>& items);
    static void removeContainerItems(VTRLRelatedFilesGroupItem& group);
    void removeContainerItems();
    // Registers the outline's row views by identifier (a step of the opening).
    void registerOutlineRowViews();

    // The outline's top-level groups.
    const QList<VTRLRelatedFilesGroupItem::Ptr>& relatedFileItems() const { return m_relatedFileItems; }
    // Every ticked related file of the outline ("selectedRelatedFiles").
    QList<VTRLRelatedFilePtr> selectedRelatedFiles() const;
    QList<VTRLRelatedFilesGroupItem::Ptr> containerItems() const;
    // What Delete passes, and whether it passes the whole container folder (then its URL).
    void itemsForDeletion(QVariantList* items, bool* deleteCompleteContainer,
                          QUrl* containerURL = nullptr) const;

    void reloadRelatedFilesTable();
    void preSelectAndSortRelatedFiles();
    void expandItems();
    void reloadRelatedFile(const VTRLRelatedFilePtr& file);
    // A row's check box was clicked: its file takes the box's state.
    void select(VTRLCellViewElement& checkBox);
    void updateButtonBar();
    void back();
    // The bar's Delete: the ticked files (or the container folder) to the Trash.
    void deleteSelectedRelatedFiles();
    // A row's delete button: that file alone.
    void deleteRelatedFile(const QVariant& file);

    QVariant valueForUndefinedKey(const QString& key) const override;

    // The outline's data source and delegate.
    int outlineViewNumberOfChildrenOfItem(VTRLOutlineView* outline, const QVariant& item) override;
    QVariant outlineViewChildOfItem(VTRLOutlineView* outline, int index, const QVariant& item) override;
    bool outlineViewIsItemExpandable(VTRLOutlineView* outline, const QVariant& item) override;
    QVariant outlineViewObjectValueForTableColumnByItem(VTRLOutlineView* outline, VTRLTableColumn* column,
                                                        const QVariant& item) override;
    std::optional<int> outlineViewHeightOfRowByItem(VTRLOutlineView* outline, const QVariant& item) override;
    bool outlineViewShouldSelectItem(VTRLOutlineView* outline, const QVariant& item) override;
    std::unique_ptr<VTRLTableCellView> outlineViewViewForTableColumnItem(VTRLOutlineView* outline,
                                                                         VTRLTableColumn* column,
                                                                         const QVariant& item) override;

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
    // Selects exactly these rows (the delegate hears the change) and, with scroll, shows
    // the last of them.
    void selectRows(const QList<int>& rows, bool scroll);
    int rowOfApplication(const VTRLApplicationBundlePtr& application) const;
    // The width a row's cell view needs; 0 without one.
    double requiredWidthOfRow(int row) const;
    // The applications search.
    static VTRLApplicationsSearchController* applicationsSearch();
    // The applications it publishes, in its order.
    static QList<VTRLApplicationBundlePtr> publishedApplications();
    // The rows shown again, the selected application kept selected, the visible rows
    // handed to the sizing.
    void showSortedRows();
    // The right side holds the outline's scroll view alone (no placeholder, legend or
    // loading indicator).
    void keepOnlyRelatedFilesScrollView();
    // The relic rows of the list: their cell view, and the width one needs.
    void registerRelicRowView();
    static double requiredWidthOfRelicRowView(VTRLTableCellView* view);

    // ---- Fields, in the order of the pane's description ------------------------------------------
    VTRLPaneDescriptionPtr m_paneDescription;
    VTRLTableView* m_applicationsTable = nullptr;
    QPointer<VTRLBarHostingScrollView> m_relatedFilesScrollView;
    VTRLOutlineView* m_relatedFilesOutlineView = nullptr;
    QList<std::shared_ptr<VTRLRelatedFilesGroupItem>> m_relatedFileItems;
    VTRLButtonBar* m_relatedFilesButtonBar = nullptr;
    VTRLApplicationBundlePtr m_selectedApplication;
    VTRLApplicationsListModel m_model;
    // Hands the visible rows' applications to the applications search.
    VTRLApplicationsSizingScheduler m_sizing;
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

    // ---- The view tree the nib stands for ----------------------------------------------------
    VTRLSplitView* m_splitView = nullptr;
    QWidget* m_applicationsSide = nullptr;
    QWidget* m_relatedFilesSide = nullptr;
    VTRLBarHostingScrollView* m_applicationsScrollView = nullptr;
    // While a change of the list's selection comes from the pane itself, Selection still
    // runs (as the list's delegate hears every change) but the user did not make it.
    bool m_selectingRows = false;

    // ---- Members of the outline side ----------------------------------------------------
    void watchRelatedFileItems();
    // Takes the deleted items out of the outline (when it shows the application) and of the
    // application's related files; whether nothing of the application is left.
    bool removeDeletedItems(const VTRLApplicationBundlePtr& application, const QVariantList& deleted,
                            bool removeContainers);
    void dropApplicationFromList(const VTRLApplicationBundlePtr& application);
    void bulkDeleteDidComplete(const VTRLApplicationBundlePtr& application, const QVariantList& deleted,
                               bool deleteCompleteContainer, const QUrl& containerURL);
    void rowDeleteDidComplete(const VTRLApplicationBundlePtr& application, const QVariantList& deleted);

    QList<QMetaObject::Connection> m_relatedFileItemConnections;
};
