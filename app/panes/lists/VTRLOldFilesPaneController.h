#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"
#include "app/panes/lists/VTRLOldFilesFilterViewControllerDelegate.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class VTRLOldFilesFilterViewController;
class VTRLPopover;

// The old files pane: large files created long ago, found by a metadata query of the
// pane's own over the default scopes and moved to the Trash by Delete. The filter popover
// (Filter, above its button) chooses the minimum age, the minimum size and the kinds of
// file; a change restarts the query when the popover closes, as Reload does.
//
// A query runs once on the global thread pool. Its collection reads the paths in result
// order and hands the list files first, then folders, in batches of 50, each batch made
// off the main thread and added on it. Every step on the main thread first checks that its
// run is still the pane's current one: a run that a filter change, Reload, closing or the
// pane's end replaced adds nothing and leaves out its end steps. Nothing waits for a run.
//
// The key "operationRunning" (1 while a query exists, else 0) turns Reload off. Everything
// else is the list-pane template (VTRLListPaneTemplate.h). Main thread only.
class VTRLOldFilesPaneController : public VTRLListPaneTemplate,
                                   public VTRLOldFilesFilterViewControllerDelegate
{
    Q_OBJECT

public:
    static constexpr int kBatchSize = 50;
    static constexpr char kOperationRunningKey[] = "operationRunning";

    VTRLOldFilesPaneController(QWidget* container, const VTRLPaneDescriptionPtr& description);
    ~VTRLOldFilesPaneController() override;

    // No buttons, the query stopped.
    void willBeClosed() override;

    // "operationRunning"; the base answers the rest.
    QVariant valueForUndefinedKey(const QString& key) const override;
    bool operationRunning() const { return m_run != nullptr; }
    // The text of the query running now; empty without one.
    QString runningQueryString() const;

    // ---- Outlets
    VTRLTableView* oldFIlesTable() const { return tableView(); }
    VTRLArrayController* oldFilesController() const { return arrayController(); }
    VTRLButtonBarButton* reloadButton() const { return m_reloadButton; }
    VTRLButtonBarButton* filterButton() const { return m_filterButton; }
    VTRLOldFilesFilterViewController* filterViewController() const { return m_filterViewController.get(); }
    VTRLPopover* filterPopover() const { return m_filterPopover.get(); }

    // ---- Actions
    void reload();
    void showFilterSettings();
    // Hands the selection to the batch delete (move to the Trash); its completion counts the
    // batch and takes what went out of the list.
    void deleteSelection() override;

    // ---- The query
    // Unless one exists: the loading indicator and the group row's spinner, no placeholder,
    // and a query of the filter's current settings started.
    void startQuery();
    // Unless none exists: the indicators hidden and the query and its run cancelled.
    void stopQuery();
    void showLoadingIndicator() { showLoadingAndProgressIndicator(); }
    // When the list is empty: the placeholder over the list.
    void showNoResultsPlaceholderIfNeeded();

    void oldFilesFilterViewControllerFilterDidChange(VTRLOldFilesFilterViewController* controller) override;

    // The "now" the minimum age counts back from; the system clock when unset (tests).
    using Clock = std::function<QDateTime()>;
    static void setClock(Clock clock);
    static QDateTime currentDate();
    // Collections still running on the thread pool, whichever pane they were for (tests
    // wait for none before they end).
    static int collectionsInProgress();

private:
    struct Run;

    // Cancels the running collection, stops the query, empties the list and starts anew.
    void restartQuery();
    // The run's query has ended (on the thread pool, where it ran): collects its results.
    static void queryDidFinish(const std::shared_ptr<Run>& run);
    // Runs the step on the main thread, waiting, when the run is still the pane's current
    // one; false (nothing run) otherwise.
    static bool onMainThreadIfCurrent(const std::shared_ptr<Run>& run,
                                      const std::function<void(VTRLOldFilesPaneController*)>& step);

    QPointer<VTRLButtonBarButton> m_reloadButton;
    QPointer<VTRLButtonBarButton> m_filterButton;
    std::unique_ptr<VTRLOldFilesFilterViewController> m_filterViewController;
    // After the filter's controller, so that it goes first.
    std::unique_ptr<VTRLPopover> m_filterPopover;
    // The run of the query that exists; null while none does.
    std::shared_ptr<Run> m_run;
    quint64 m_generation = 0;
};
