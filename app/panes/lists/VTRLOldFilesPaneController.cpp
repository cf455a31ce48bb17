/*
 * Runs one metadata query at a time and feeds what it finds into the list. startQuery() makes a
 * Run, keeps it in m_run and hands it to the global thread pool; queryDidFinish() does the slow
 * work there and returns to the main thread for each step through onMainThreadIfCurrent(). While
 * m_run is set startQuery() does nothing, so a restart has to go through stopQuery() first. The
 * Run is shared between pane and worker, so a cancelled worker can finish with it after the pane
 * has dropped it or is gone.
 */
#include "app/panes/lists/VTRLOldFilesPaneController.h"

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLPopover.h"
#include "app/kit/views/VTRLSortController.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/lists/ListPaneMembers.h"
#include "app/panes/lists/VTRLOldFilesFilterViewController.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/svg/SVGData.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/icons/VTRLIcon.h"
#include "core/icons/VTRLIconCache.h"
#include "core/model/VTRLFile.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/support/VTRLMetadataQuery.h"

#include "platform/proc/MainQueue.h"
#include "platform/proc/ThreadSanitizer.h"

#include <QFileInfo>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace {

// Stands for the global thread pool's queue in hand-overs (ThreadSanitizer.h).
const char kCollectionChannel = 0;

constexpr char kPathAttribute[] = "kMDItemPath";

// Counted up on the main thread before the worker starts and down as the worker's last act, so a
// queued or cancelled collection still counts.
std::atomic<int> g_collections{0};

// Held for the swap in setClock() and for the whole call in currentDate(), so the function is not
// replaced while it runs.
std::mutex& clockMutex()
{
    static std::mutex mutex;
    return mutex;
}

VTRLOldFilesPaneController::Clock& injectedClock()
{
    static VTRLOldFilesPaneController::Clock now;
    return now;
}

// A listed item: made off the main thread, its icon an image loaded by the cache's pool.
QVariant itemForURL(const QUrl& url, bool folder, const std::shared_ptr<VTRLIconCache>& icons)
{
    auto file = std::make_shared<VTRLFile>();
    file->setURL(url);
    file->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(url));
    file->setFiletype(URLAdditions::typeIdentifier(url));
    // A folder's own size, as a file's, is what the file system says of the entry; a
    // folder has none worth showing.
    if (!folder)
        file->setFilesize(quint64(QFileInfo(url.toLocalFile()).size()));
    // Without a search controller manager when the query started there is no cache, and the item
    // is listed without an icon.
    if (icons) {
        const std::shared_ptr<VTRLIcon> icon = icons->iconForFileAtURL(url);
        if (icon)
            icons->loadIcon(*icon);
        file->setIcon(icon);
    }
    // An unknown date becomes an invalid QDateTime; it does not keep the item out of the list.
    file->setCreationDate(URLAdditions::creationDate(url).value_or(QDateTime()));
    return VTRLModelObject::variant(file);
}

} // namespace

// One started query and its collection, shared by the pane and the worker. The pane and its
// generation are read on the main thread only; the flag from both threads.
struct VTRLOldFilesPaneController::Run
{
    quint64 generation = 0;
    std::atomic<bool> cancelled{false};
    std::shared_ptr<VTRLMetadataQuery> query;
    QPointer<VTRLOldFilesPaneController> pane;
    // The run's own reference keeps the cache alive while the worker makes items.
    std::shared_ptr<VTRLIconCache> icons;

    // Needs the query set, which startQuery() does before it stores the run in m_run. The flag
    // goes first: when cancelling makes executeSynchronous() return early, the worker already
    // finds the flag and drops the results.
    void cancel()
    {
        cancelled = true;
        query->cancel();
    }
};

VTRLOldFilesPaneController::VTRLOldFilesPaneController(QWidget* container,
                                                       const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::oldFiles(), container, description)
{
    // Made before startQuery() below, which asks this controller for the query's text.
    m_filterViewController = std::make_unique<VTRLOldFilesFilterViewController>();
    m_filterViewController->setDelegate(this);
    m_filterPopover = std::make_unique<VTRLPopover>();
    m_filterPopover->setContentView(m_filterViewController->view());
    m_filterPopover->setContentViewController(m_filterViewController.get());

    // Delete, Reload, Filter, sort.
    VTRLButtonBarButton* reloadButton =
        VTRLButtonBarButton::make("reloadButton", "ReloadIcon.svg", "_RELOAD_", "_TOOLTIP_RELOAD_", -1);
    connect(reloadButton, &VTRLButtonBarButton::clicked, this, [this] { reload(); });
    VTRLButtonBarButton* filterButton =
        VTRLButtonBarButton::make("filterButton", "FilterIcon.svg", "_FILTER_", "_TOOLTIP_FILTER_", 1);
    connect(filterButton, &VTRLButtonBarButton::clicked, this, [this] { showFilterSettings(); });
    m_reloadButton = reloadButton;
    m_filterButton = filterButton;
    buttonBar()->setButtons(
        {deleteButton(), reloadButton, filterButton, sortController()->buttonBarButton()});

    startQuery();
    // Bound once the query exists, so that Reload is off from the start.
    reloadButton->validateWithObjects({QVariant::fromValue<QObject*>(this)},
                                      {QLatin1String("!") + QLatin1String(kOperationRunningKey)});
}

VTRLOldFilesPaneController::~VTRLOldFilesPaneController()
{
    // A run still going adds nothing more: its steps find the pane gone or replaced.
    if (m_run)
        m_run->cancel();
    m_run.reset();
    // The filter controller is destroyed only after this body, so it must not keep a pointer to a
    // pane that is half gone.
    m_filterViewController->setDelegate(nullptr);
}

void VTRLOldFilesPaneController::willBeClosed()
{
    if (buttonBar())
        buttonBar()->setButtons({});
    stopQuery();
}

// The Reload button's "!operationRunning" binding asks for this key. The answer follows m_run, so
// whoever sets or clears m_run has to announce the key afterwards.
QVariant VTRLOldFilesPaneController::valueForUndefinedKey(const QString& key) const
{
    if (key == QLatin1String(kOperationRunningKey))
        return operationRunning() ? 1 : 0;
    return VTRLListPaneTemplate::valueForUndefinedKey(key);
}

QString VTRLOldFilesPaneController::runningQueryString() const
{
    return m_run ? m_run->query->string() : QString();
}

// An empty function brings the system clock back.
void VTRLOldFilesPaneController::setClock(Clock now)
{
    const std::lock_guard lock(clockMutex());
    injectedClock() = std::move(now);
}

// The injected clock is called with the mutex held, so it must not call setClock() or
// currentDate() itself: std::mutex is not recursive.
QDateTime VTRLOldFilesPaneController::currentDate()
{
    const std::lock_guard lock(clockMutex());
    return injectedClock() ? injectedClock()() : QDateTime::currentDateTimeUtc();
}

int VTRLOldFilesPaneController::collectionsInProgress()
{
    return g_collections.load();
}

// ---- Actions ------------------------------------------------------------------------------------

void VTRLOldFilesPaneController::reload()
{
    restartQuery();
}

void VTRLOldFilesPaneController::oldFilesFilterViewControllerFilterDidChange(
    VTRLOldFilesFilterViewController* controller)
{
    Q_UNUSED(controller)
    restartQuery();
}

void VTRLOldFilesPaneController::restartQuery()
{
    if (m_run)
        m_run->cancel();
    // Clears m_run; with it still set, startQuery() would return at once and the emptied list
    // would stay empty.
    stopQuery();
    arrayController()->setContent({});
    startQuery();
}

// The button is held by a QPointer, so once it has been destroyed this does nothing.
void VTRLOldFilesPaneController::showFilterSettings()
{
    // Above the button: the bar is at the pane's bottom.
    if (m_filterButton)
        m_filterPopover->showRelativeToRect(m_filterButton->rect(), m_filterButton, VTRLPopover::Edge::MinY);
}

void VTRLOldFilesPaneController::deleteSelection()
{
    const QVariantList selected = arrayController()->selectedObjects();
    if (selected.isEmpty())
        return;
    VTRLPaneHost* main = VTRLPaneHost::installed();
    VTRLPathOperationController* batchDelete = main ? main->pathOperationController() : nullptr;
    if (!batchDelete)
        return;
    // Copied out now because the completion counts the deletion even when the pane is gone by
    // then.
    const QString counterKey = deleteCounterKey();
    const QPointer<VTRLOldFilesPaneController> pane(this);
    batchDelete->performDeleteOperation(
        VTRLPathOperationController::kMoveToTrashOperation, selected,
        [counterKey, pane](const QVariantMap& result) {
            countDeletion(counterKey);
            const QVariantList deleted =
                result.value(QLatin1String(VTRLPathOperationController::kDeletedPathsKey)).toList();
            // No search follows the disk here: the list loses what went itself.
            if (!pane || deleted.isEmpty())
                return;
            // The list removes objects, so the entries of the result are turned into objects
            // first.
            QVariantList objects;
            for (const VTRLModelObjectPtr& object : VTRLPathOperationController::deletedObjects(deleted))
                objects.append(VTRLModelObject::variant(object));
            pane->arrayController()->removeObjects(objects);
        });
}

// ---- The query ----------------------------------------------------------------------------------

void VTRLOldFilesPaneController::startQuery()
{
    if (m_run)
        return;
    showLoadingIndicator();
    didChangeValueForKey(QLatin1String(kOperationRunningKey));
    hideNoResultsPlaceholderView();

    auto run = std::make_shared<Run>();
    // Tells this run from its successors. If the first run has 1 and a reload makes run 2, a late
    // step of run 1 compares 1 with 2 and does nothing.
    run->generation = ++m_generation;
    run->pane = this;
    run->query = std::make_shared<VTRLMetadataQuery>();
    // Settings and date are fixed here for the whole run. With a minimum age of 30 days, a query
    // started at noon UTC on 31 March counts back to noon UTC on 1 March, however long it takes.
    run->query->setString(m_filterViewController->queryString(currentDate()));
    run->query->setAttributes({QStringLiteral("kMDItemFSSize"), QLatin1String(kPathAttribute),
                               QStringLiteral("kMDItemContentType"),
                               QStringLiteral("kMDItemFSCreationDate")});
    if (VTRLPathSearchControllerManager* manager = VTRLPathSearchControllerManager::manager())
        run->icons = manager->iconCache();
    m_run = run;
    // Before the start, or a quick worker could take the count below zero.
    ++g_collections;
    std::function<void()> collect = [run]() mutable {
        // Pairs with the handOver() below on the same address; both have to name the same channel.
        platform::ThreadSanitizer::takeOver(&kCollectionChannel);
        queryDidFinish(run);
        // The run (and the icon cache it holds) is let go before the run counts as ended.
        run.reset();
        --g_collections;
    };
    platform::ThreadSanitizer::handOver(&kCollectionChannel); // once the run and its work are whole
    QThreadPool::globalInstance()->start(std::move(collect));
    // Announced again now that m_run is set: a reader of the key got 0 at the call above and gets
    // 1 here.
    didChangeValueForKey(QLatin1String(kOperationRunningKey));
}

// Serves both an early stop and the normal end, as the last step of queryDidFinish() calls it too.
void VTRLOldFilesPaneController::stopQuery()
{
    if (!m_run)
        return;
    hideLoadingIndicator();
    hideProgressIndicator();
    didChangeValueForKey(QLatin1String(kOperationRunningKey));
    // The worker has its own reference to the run, so resetting m_run alone would not tell it to
    // stop.
    m_run->cancel();
    m_run.reset();
    // Only after the reset does the key read 0, which lets Reload come on again.
    didChangeValueForKey(QLatin1String(kOperationRunningKey));
}

void VTRLOldFilesPaneController::showNoResultsPlaceholderIfNeeded()
{
    if (arrayController()->content().isEmpty())
        PaneOverlays::putAbove(placeholderView(), scrollView());
}

// The worker blocks in sync() until the step has run, which is why steps may capture its locals by
// reference. For the same reason the main thread must never wait for a collection: each would wait
// for the other.
bool VTRLOldFilesPaneController::onMainThreadIfCurrent(
    const std::shared_ptr<Run>& run, const std::function<void(VTRLOldFilesPaneController*)>& step)
{
    // Spares a cancelled worker the trip to the main thread. The check is repeated there, because
    // the run can be cancelled while the call waits its turn.
    if (run->cancelled)
        return false;
    bool ran = false;
    platform::MainQueue::sync([&] {
        // Read here and not on the worker, since the pane is destroyed on the main thread and the
        // pointer could go null between test and use.
        VTRLOldFilesPaneController* pane = run->pane;
        if (!pane || run->cancelled || !pane->m_run || pane->m_run->generation != run->generation)
            return;
        step(pane);
        ran = true;
    });
    return ran;
}

// Works through the results in three stages: the paths, the batches of items, the end steps. Each
// return on the way means that the run is no longer the pane's, so whoever replaced it has charge
// of the indicators and the list.
void VTRLOldFilesPaneController::queryDidFinish(const std::shared_ptr<Run>& run)
{
    // Once, with no live updates: the run's end is the query's end.
    const QVariantList results = run->query->executeSynchronous();

    QStringList paths;
    if (!onMainThreadIfCurrent(run, [&](VTRLOldFilesPaneController* pane) {
            pane->hideLoadingIndicator();
            for (const QVariant& result : results) {
                if (run->cancelled)
                    break;
                // A result without a path still adds an empty string, so positions in paths match
                // positions in the results.
                paths << result.toMap().value(QLatin1String(kPathAttribute)).toString();
            }
        }))
        return;

    // Files first, then folders, each in batches; a batch also goes at the query's result
    // count and at the end of the paths.
    const qsizetype resultCount = results.size();
    // Each pass walks all paths and builds items only for its own kind, which puts files before
    // folders without sorting and keeps the query's order within each kind.
    for (const bool folders : {false, true}) {
        QVariantList batch;
        for (qsizetype i = 1; i <= paths.size(); ++i) {
            if (run->cancelled)
                return;
            if (const QString& path = paths.at(i - 1); !path.isEmpty()) {
                const QUrl url = QUrl::fromLocalFile(path);
                const bool folder = URLAdditions::isDirectory(url);
                if (folder == folders)
                    batch.append(itemForURL(url, folder, run->icons));
            }
            // Tested for every path, also an empty one or one of the other kind, so that a last
            // partial batch is not left behind. With 120 results, 70 files and then 50 folders,
            // the first pass adds 50 files at path 50 and 20 at path 120; the second adds 50
            // folders at path 120.
            const bool flush =
                batch.size() == kBatchSize || (!batch.isEmpty() && i == resultCount) || i == paths.size();
            if (!flush || batch.isEmpty())
                continue;
            if (!onMainThreadIfCurrent(run, [&](VTRLOldFilesPaneController* pane) {
                    pane->arrayController()->addObjects(batch);
                }))
                return;
            batch.clear();
        }
    }

    // Reached with no results too, since both passes then do nothing; the list is empty and the
    // placeholder appears. stopQuery() cancels the run and clears m_run, so this has to be the
    // run's last step.
    onMainThreadIfCurrent(run, [](VTRLOldFilesPaneController* pane) {
        pane->showNoResultsPlaceholderIfNeeded();
        pane->stopQuery();
        pane->hideProgressIndicator();
    });
}
