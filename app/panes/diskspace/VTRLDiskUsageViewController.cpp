/*
 * Runs a disk-usage scan on a background queue, owns the tree it yields, and shows that tree in a
 * map view and a caption view. setRootDirectories() detaches the old tree and queues a scan; its
 * completion returns to the main thread in scanDidEnd(), which keeps or drops the result. While a
 * scan runs, scanner callbacks store the latest progress and a timer copies it to the map. Option
 * setters change one record shared with scan and views, then refresh at once or, between
 * beginUpdate() and endUpdate(), set flags. The views hold plain pointers into the tree, so they
 * must be given no root before it is freed.
 */
#include "app/panes/diskspace/VTRLDiskUsageViewController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/diskspace/VTRLDiskUsageCaptionView.h"
#include "app/panes/diskspace/VTRLDiskUsageNode.h"
#include "app/panes/diskspace/VTRLDiskUsageNodeLayout.h"
#include "app/panes/diskspace/VTRLDiskUsageScanner.h"
#include "app/panes/diskspace/VTRLDiskUsageView.h"
#include "app/panes/diskspace/VTRLDiskUsageViewControllerDelegate.h"
#include "app/shell/window/FillingContainer.h"

#include "core/files/VTRLFileManager.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include "platform/bus/NotificationCenter.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <atomic>
#include <mutex>
#include <thread>

// What one scan shares between the main thread and the queue. The tree is written by the
// operation before its completion posts to the main thread, and read there only after.
struct VTRLDiskUsageViewController::ScanJob
{
    // Goes null when the controller is deleted, so a completion that arrives later finds no one to
    // call and the tree is freed with the job.
    QPointer<VTRLDiskUsageViewController> controller;
    // The controller's generation when the scan was queued; scanDidEnd() compares the two to tell
    // a superseded scan from the current one.
    quint64 generation = 0;
    QStringList folders;
    // Empty if the operation was cancelled or stopped before its walk. scanDidEnd() moves it out.
    std::unique_ptr<VTRLDiskUsageNode> result;
    // While the queue holds it.
    std::weak_ptr<platform::Operation> operation;
    // Set by the main thread when the scan is stopped; a walk that has not begun then never
    // begins. `walking` is up while the walk runs; both change under the lock.
    std::mutex lock;
    bool stopped = false;
    // Atomic because stopScan() polls it from another thread without taking the lock.
    std::atomic<bool> walking{false};
};

// Sets up the timer and the menu but starts no scan and makes no view: initWithContainer() makes
// the views, and setRootDirectories() starts the timer. The menu has no parent, so the destructor
// deletes it.
VTRLDiskUsageViewController::VTRLDiskUsageViewController()
    : m_options(diskUsageCreateDrawingOptions()), m_scanner(std::make_unique<VTRLDiskUsageScanner>())
{
    m_progressStringsUpdateTimer.setInterval(kProgressStringsUpdateInterval);
    connect(&m_progressStringsUpdateTimer, &QTimer::timeout, this, [this] { updateProgressStrings(); });

    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("diskUsageViewMenu"));
    m_revealMenuItem = m_menu->addAction(KitStrings::localizedString(QStringLiteral("_REVEAL_IN_FINDER_")));
    m_revealMenuItem->setObjectName(QStringLiteral("revealMenuItem"));
    connect(m_revealMenuItem, &QAction::triggered, this, [this] { reveal(); });
    // The items are enabled here, not by Qt.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        // Runs each time the menu is about to open, because the answer depends on the cell
        // highlighted at that moment.
        for (QAction* item : m_menu->actions())
            item->setEnabled(validateMenuItem(item));
    });
}

VTRLDiskUsageViewController::VTRLDiskUsageViewController(QWidget* container) : VTRLDiskUsageViewController()
{
    initWithContainer(container);
}

// The order matters. The cancel flag goes up first because stopScan() may serve main-thread
// events, and a completion delivered during that wait must drop its tree instead of handing it to
// the views. Once no walk runs, the views go, then the scanner, then the tree. A queued operation
// that has not begun sees its job stopped and returns before it touches the scanner or the
// options.
VTRLDiskUsageViewController::~VTRLDiskUsageViewController()
{
    m_cancel = true;
    stopScan();
    m_progressStringsUpdateTimer.stop();
    PaneOverlays::hideLoadingIndicator(m_loadingIndicator);
    // The views keep plain pointers into the tree: they go first.
    if (m_diskUsageView) {
        m_diskUsageView->clean();
        delete m_diskUsageView.data();
    }
    delete m_diskUsageCaptionView.data();
    delete m_menu.data();
    m_scanner->setDelegate(nullptr);
    m_scanner.reset();
    m_rootNode.reset();
}

// Makes the views once; a later call returns early and does not move the view to the new
// container. Both views get a pointer to the controller's option record, so they must not outlive
// it.
void VTRLDiskUsageViewController::initWithContainer(QWidget* container)
{
    if (m_diskUsageView)
        return;
    m_diskUsageCaptionView = new VTRLDiskUsageCaptionView(&m_options);
    m_diskUsageCaptionView->setObjectName(QStringLiteral("diskUsageCaptionView"));
    m_diskUsageView = new VTRLDiskUsageView(&m_options);
    m_diskUsageView->setObjectName(QStringLiteral("diskUsageView"));
    m_diskUsageView->setDelegate(this);
    addViewToContainer(container);
}

// ---- VTRLViewController ------------------------------------------------------------------------

QWidget* VTRLDiskUsageViewController::view() const
{
    return m_diskUsageView;
}

void VTRLDiskUsageViewController::addViewToContainer(QWidget* container)
{
    FillingContainer::putIntoContainer(m_diskUsageView, container);
}

void VTRLDiskUsageViewController::removeViewFromContainer()
{
    FillingContainer::takeOutOfContainer(m_diskUsageView);
}

// ---- Scanning -----------------------------------------------------------------------------------

void VTRLDiskUsageViewController::setRootDirectories(const QList<QUrl>& directories)
{
    // Clearing the flag cannot revive a scan cancelled earlier, since the generation raised next
    // no longer matches that scan's job.
    m_cancel = false;
    ++m_generation;
    m_rootDirectories.clear();
    if (m_diskUsageView)
        m_diskUsageView->setRootNode(nullptr);
    if (m_diskUsageCaptionView)
        m_diskUsageCaptionView->setRootNode(nullptr);
    // Safe to free only now that both views have let go of the tree.
    m_rootNode.reset();
    m_progressStringsUpdateTimer.start();
    if (directories.isEmpty())
        return;

    m_rootDirectories = directories;
    m_scanner->setDelegate(this);
    showLoadingIndicator();

    auto job = std::make_shared<ScanJob>();
    job->controller = this;
    job->generation = m_generation;
    for (const QUrl& url : directories)
        job->folders << url.toLocalFile();
    VTRLDiskUsageScanner* scanner = m_scanner.get();
    const VTRLDiskUsageNodeDrawingOptions* options = &m_options;
    // The scanner and the options outlive the walk: stopScan() waits for a walk that runs
    // before either goes.
    auto operation = std::make_shared<platform::BlockOperation>([job, scanner, options] {
        {
            // The check of the stop flag and the raising of the walking flag form one step under
            // the lock. Either this sees the stop and never walks, or stopScan() sees the walk and
            // waits for it. The lock is released before the walk, so the main thread is not
            // blocked on it for the length of a scan.
            const std::lock_guard lock(job->lock);
            if (job->stopped)
                return;
            job->walking = true;
        }
        job->result = scanner->newRootNodeWithURLs(job->folders, options);
        job->walking = false;
    });
    // Also for an operation cancelled before it ran.
    operation->setCompletionBlock([job] {
        // The hop to the main thread keeps the job list, the tree and the views to one thread.
        platform::MainQueue::async([job] {
            if (VTRLDiskUsageViewController* controller = job->controller)
                controller->scanDidEnd(job);
        });
    });
    // Held weakly because the operation's own blocks hold the job; a strong pointer here would
    // make a cycle that keeps both alive.
    job->operation = operation;
    m_scanJobs.push_back(job);
    VTRLPathSearchControllerManager::manager()->ioOperationQueue()->addOperation(operation);
}

// Takes the result of a finished, stopped or never begun scan and removes its job from the list.
// The tree is kept if the scan is the latest and was not cancelled. Both tests are needed:
// cancel() leaves the generation as it is, while a new setRootDirectories() lowers the cancel flag
// but raises the generation.
void VTRLDiskUsageViewController::scanDidEnd(const std::shared_ptr<ScanJob>& job)
{
    std::unique_ptr<VTRLDiskUsageNode> result = std::move(job->result);
    const bool current = job->generation == m_generation;
    std::erase(m_scanJobs, job);
    if (m_cancel || !current) {
        result.reset();
        // A superseded scan must leave the indicator and the timer alone, as the newer
        // setRootDirectories() has restarted the timer and may be showing the indicator for its
        // own scan.
        if (current) {
            hideLoadingIndicator();
            m_progressStringsUpdateTimer.stop();
        }
        // Posted for a dropped scan as well, so the notification alone does not mean that a tree
        // is there.
        platform::NotificationCenter::defaultCenter().post(QLatin1String(kDidUpdateNotification));
        return;
    }
    m_rootNode = std::move(result);
    if (m_diskUsageCaptionView) {
        m_diskUsageCaptionView->setRootNode(m_rootNode.get());
        m_diskUsageCaptionView->updateCaptions();
    }
    hideLoadingIndicator();
    m_progressStringsUpdateTimer.stop();
    // A scan can end without a tree; the map then keeps no root and the captions have been given
    // none.
    if (m_rootNode) {
        if (m_diskUsageView)
            m_diskUsageView->setRootNode(m_rootNode.get());
        if (m_diskUsageCaptionView)
            m_diskUsageCaptionView->setNodeTypes(m_rootNode->subtreeTypes);
    }
    platform::NotificationCenter::defaultCenter().post(QLatin1String(kDidUpdateNotification));
}

// Cancels queued scans and waits for walking ones. With one job walking and one queued, both are
// marked stopped, but just the first is collected and waited for. On return no collected walk
// still uses the scanner or the options.
void VTRLDiskUsageViewController::stopScan()
{
    // Every scan not yet ended: a scan started while another ran still holds the queue.
    std::vector<std::shared_ptr<ScanJob>> walking;
    for (const std::shared_ptr<ScanJob>& job : m_scanJobs) {
        // Fails once the operation has been released; the job may still be listed because its
        // completion has yet to reach the main thread.
        if (const std::shared_ptr<platform::Operation> operation = job->operation.lock())
            operation->cancel();
        const std::lock_guard lock(job->lock);
        job->stopped = true;
        if (job->walking)
            walking.push_back(job);
    }
    if (walking.empty())
        return;
    // The walk's flag is set and the main thread serves its events until the walk has
    // ended. The scanner clears its flag as a scan begins, so it is set again until the scan
    // is seen running (a moment at most); its cancel() then waits for the end.
    VTRLDiskUsageScanner* scanner = m_scanner.get();
    // Works on its own copies of the job pointers, since scanDidEnd() may erase jobs from the list
    // while the main thread serves events.
    platform::MainQueue::runOffMainThread([walking, scanner] {
        for (const std::shared_ptr<ScanJob>& job : walking)
            while (job->walking.load()) {
                scanner->cancel();
                if (job->walking.load())
                    std::this_thread::yield();
            }
    });
}

// Stops the scan and drops the tree. The flag is raised before stopScan() for completions
// delivered during its wait. The loading indicator is not hidden here: the generation is
// unchanged, so the cancelled scan still counts as current in scanDidEnd(), which hides it.
void VTRLDiskUsageViewController::cancel()
{
    m_cancel = true;
    stopScan();
    if (m_diskUsageView)
        m_diskUsageView->setRootNode(nullptr);
    if (m_diskUsageCaptionView) {
        m_diskUsageCaptionView->setRootNode(nullptr);
        m_diskUsageCaptionView->updateCaptions();
    }
    m_rootNode.reset();
    m_progressStringsUpdateTimer.stop();
    if (m_diskUsageView)
        m_diskUsageView->clean();
}

// ---- Progress -----------------------------------------------------------------------------------

void VTRLDiskUsageViewController::showLoadingIndicator()
{
    PaneOverlays::showLoadingIndicator(m_loadingIndicator,
                                       KitStrings::localizedString(QStringLiteral("_DISK_USAGE_SCAN_LABEL_")),
                                       m_diskUsageView);
}

void VTRLDiskUsageViewController::hideLoadingIndicator()
{
    PaneOverlays::hideLoadingIndicator(m_loadingIndicator);
}

// Called by the timer, so the texts change at its interval however fast the scanner reports.
void VTRLDiskUsageViewController::updateProgressStrings()
{
    if (!m_diskUsageView)
        return;
    const auto lastComponent = [](const QUrl& url) {
        // A null string tells the view that the name is not known yet.
        if (url.isEmpty())
            return QString();
        const std::optional<QUrl> localized = VTRLLanguageAuxiliaries::localizedFileURL(url);
        // The last part of the path: "/data/photos" gives "photos", and a path ending in a slash
        // gives an empty name.
        return QFileInfo((localized ? *localized : url).path()).fileName();
    };
    m_diskUsageView->setDirectoryCount(m_directoryScanCount);
    m_diskUsageView->setFileCount(m_fileScanCount);
    m_diskUsageView->setDirectoryString(lastComponent(m_directory));
    m_diskUsageView->setFileString(lastComponent(m_file));
    m_diskUsageView->update();
}

void VTRLDiskUsageViewController::clean()
{
    if (m_diskUsageView)
        m_diskUsageView->clean();
    m_progressStringsUpdateTimer.stop();
}

void VTRLDiskUsageViewController::diskUsageScannerDirectoryScanCountFileScanCount(VTRLDiskUsageScanner*,
                                                                                  quint64 directoryScanCount,
                                                                                  quint64 fileScanCount)
{
    m_directoryScanCount = directoryScanCount;
    m_fileScanCount = fileScanCount;
}

void VTRLDiskUsageViewController::diskUsageScannerDidStartScanOfDirectoryAtURL(VTRLDiskUsageScanner*,
                                                                               const QUrl& url)
{
    m_directory = url;
}

void VTRLDiskUsageViewController::diskUsageScannerDidStartScanOfFileAtURL(VTRLDiskUsageScanner*,
                                                                          const QUrl& url)
{
    m_file = url;
}

// ---- Options ------------------------------------------------------------------------------------

void VTRLDiskUsageViewController::updateTree()
{
    if (!m_diskUsageView || !m_diskUsageView->rootNode())
        return;
    diskUsageNodeUpdateTree(m_diskUsageView->rootNode());
    ++m_treeUpdateCount;
    m_diskUsageView->redisplay();
}

// Lays out from the root of the whole tree, not from the node zoomed into, so the other levels are
// right when the user moves to them.
void VTRLDiskUsageViewController::layoutMap()
{
    if (!m_diskUsageView || !m_diskUsageView->rootNode())
        return;
    diskUsageNodeLayoutRoot(m_diskUsageView->rootNode());
    m_diskUsageView->redisplay();
}

void VTRLDiskUsageViewController::updateCaptionView()
{
    if (m_diskUsageCaptionView)
        m_diskUsageCaptionView->updateCaptions();
}

// Starts a batch in which option setters note what is due instead of doing it. The state is a
// flag, not a count, so batches do not nest: an inner endUpdate() would end the outer one.
void VTRLDiskUsageViewController::beginUpdate()
{
    m_update = true;
    m_rootNodeNeedsUpdate = false;
    m_diskUsageViewNeedsLayout = false;
    m_captionViewNeedsUpdate = false;
}

// Does each kind of due work once, in the order the setters use outside a batch: tree, layout,
// captions. Changing the length scale, width scale and border width in one batch costs one layout
// instead of three.
void VTRLDiskUsageViewController::endUpdate()
{
    m_update = false;
    if (m_rootNodeNeedsUpdate)
        updateTree();
    if (m_diskUsageViewNeedsLayout)
        layoutMap();
    if (m_captionViewNeedsUpdate)
        updateCaptionView();
    m_rootNodeNeedsUpdate = false;
    m_diskUsageViewNeedsLayout = false;
    m_captionViewNeedsUpdate = false;
}

void VTRLDiskUsageViewController::setNodeColorizationMode(qint32 mode)
{
    if (m_options.colorizationMode == mode)
        return;
    m_options.colorizationMode = mode;
    if (m_update) {
        m_rootNodeNeedsUpdate = m_diskUsageViewNeedsLayout = m_captionViewNeedsUpdate = true;
        return;
    }
    updateTree();
    layoutMap();
    updateCaptionView();
}

// Unlike the colour mode, this leaves the captions as they are, in a batch or not.
void VTRLDiskUsageViewController::setNodesSegmentationMode(qint32 mode)
{
    if (m_options.segmentationMode == mode)
        return;
    m_options.segmentationMode = mode;
    if (m_update) {
        m_rootNodeNeedsUpdate = m_diskUsageViewNeedsLayout = true;
        return;
    }
    updateTree();
    layoutMap();
}

void VTRLDiskUsageViewController::setLengthScale(float scale)
{
    if (m_options.lengthScale == scale)
        return;
    m_options.lengthScale = scale;
    if (m_update)
        m_diskUsageViewNeedsLayout = true;
    else
        layoutMap();
}

void VTRLDiskUsageViewController::setWidthScale(float scale)
{
    if (m_options.widthScale == scale)
        return;
    m_options.widthScale = scale;
    if (m_update)
        m_diskUsageViewNeedsLayout = true;
    else
        layoutMap();
}

// The border changes layout and captions but not the nodes' own values, so the tree is not
// updated.
void VTRLDiskUsageViewController::setDrawNodeBorder(bool draw)
{
    if (m_options.drawBorder == draw)
        return;
    m_options.drawBorder = draw;
    if (m_update) {
        m_diskUsageViewNeedsLayout = m_captionViewNeedsUpdate = true;
        return;
    }
    layoutMap();
    updateCaptionView();
}

void VTRLDiskUsageViewController::setNodeBorderWidth(float width)
{
    if (m_options.borderWidth == width)
        return;
    m_options.borderWidth = width;
    if (m_update)
        m_diskUsageViewNeedsLayout = true;
    else
        layoutMap();
}

void VTRLDiskUsageViewController::setDrawTitle(bool draw)
{
    if (m_options.drawTitle == draw)
        return;
    m_options.drawTitle = draw;
    if (m_update)
        m_diskUsageViewNeedsLayout = true;
    else
        layoutMap();
}

void VTRLDiskUsageViewController::setDrawShadedGradients(bool draw)
{
    if (m_options.drawShadedGradients == draw)
        return;
    m_options.drawShadedGradients = draw;
    // Only flags, in a batch or not: the next endUpdate() applies them.
    m_rootNodeNeedsUpdate = m_captionViewNeedsUpdate = true;
}

// ---- Views, menu and actions --------------------------------------------------------------------

VTRLDiskUsagePathView* VTRLDiskUsageViewController::pathView() const
{
    return m_diskUsageView ? m_diskUsageView->pathView() : nullptr;
}

void VTRLDiskUsageViewController::setPathView(VTRLDiskUsagePathView* pathView)
{
    if (m_diskUsageView)
        m_diskUsageView->setPathView(pathView);
}

// Connects the menu and the double click to the map, or disconnects them for a null delegate. It
// reaches a view that already exists, so initWithContainer() has to come first.
void VTRLDiskUsageViewController::setDelegate(VTRLDiskUsageViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    if (!m_diskUsageView)
        return;
    if (delegate) {
        m_diskUsageView->setMenu(m_menu);
        m_diskUsageView->setTarget(this);
        const QPointer<VTRLDiskUsageViewController> controller(this);
        // The node passed in is ignored; inspect() asks the view for the highlighted one. The weak
        // pointer guards against a controller that is gone.
        m_diskUsageView->setDoubleAction([controller](VTRLDiskUsageNode*) {
            if (controller)
                controller->inspect();
        });
    } else {
        m_diskUsageView->setMenu(nullptr);
        m_diskUsageView->setTarget(nullptr);
        m_diskUsageView->setDoubleAction(nullptr);
    }
}

// Disables the items when no single node is highlighted, which includes a remainder of several
// slices. The reveal item also needs a URL whose file still exists, as it may have been removed
// since the scan.
bool VTRLDiskUsageViewController::validateMenuItem(const QAction* item) const
{
    const VTRLDiskUsageNode* node = m_diskUsageView ? m_diskUsageView->highlightedNode() : nullptr;
    if (!node)
        return false;
    if (item != m_revealMenuItem)
        return true;
    const std::optional<QUrl> url = diskUsageNodeURL(node);
    return url && VTRLFileManager::sharedInstance()->fileExistsAtURL(*url);
}

void VTRLDiskUsageViewController::reveal()
{
    const VTRLDiskUsageNode* node = m_diskUsageView ? m_diskUsageView->highlightedNode() : nullptr;
    if (!node || !m_delegate)
        return;
    if (const std::optional<QUrl> url = diskUsageNodeURL(node))
        m_delegate->diskUsageViewControllerRevealURLInFinder(this, *url);
}

// Reached by a double click on the map. Without a single highlighted node, a delegate or a URL for
// the node, nothing happens.
void VTRLDiskUsageViewController::inspect()
{
    const VTRLDiskUsageNode* node = m_diskUsageView ? m_diskUsageView->highlightedNode() : nullptr;
    if (!node || !m_delegate)
        return;
    if (const std::optional<QUrl> url = diskUsageNodeURL(node))
        m_delegate->diskUsageViewControllerMountURL(this, *url);
}

void VTRLDiskUsageViewController::diskUsageViewSelectDirectories(VTRLDiskUsageView*)
{
    if (m_delegate)
        m_delegate->diskUsageViewControllerSelectDirectories(this);
}
