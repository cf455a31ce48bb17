/*
 * Builds the disk usage pane and connects the map's controller with the rest of the application.
 * The constructor has the containers made first, then fills them with the map, its legend and the
 * path bar, and either scans the folders of the given item or asks the user for some. Both ways,
 * and a later updateItem, lead through scanDirectories, which counts the search and hands the
 * folders to the map's controller. When an update notification arrives, the legend's required
 * width goes to the split view, which divides its columns by it again on each resize.
 */
#include "app/panes/diskspace/VTRLDiskUsagePaneController.h"

#include "app/kit/views/VTRLSplitView.h"
#include "app/panes/diskspace/VTRLDiskUsageCaptionView.h"
#include "app/panes/diskspace/VTRLDiskUsagePathView.h"
#include "app/panes/diskspace/VTRLDiskUsageViewController.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/directories/VTRLDirectorySelectionView.h"
#include "app/shell/launch/VTRLMountController.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/window/FillingContainer.h"

#include "core/search/VTRLFolderSearchController.h"

#include "platform/widgets/Workspace.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

// The split of the map and the legend: the legend column keeps its width through every
// resize, the map column takes the rest.
class CaptionSplitView : public VTRLSplitView
{
public:
    using VTRLSplitView::VTRLSplitView;

    void setCaptionViewWidth(double width)
    {
        m_captionViewWidth = width;
        adjustColumns();
    }

    // Sets both sizes outright, so the legend gets the stored width whatever the split view had
    // given the two columns before.
    void adjustColumns()
    {
        // The split can be resized before buildView has added both columns.
        if (count() < 2)
            return;
        const auto [map, legend] = VTRLDiskUsagePaneController::columnWidths(width(), m_captionViewWidth);
        setSizes({map, legend});
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class handles the new size first; in the other order it could undo the widths
        // set here.
        VTRLSplitView::resizeEvent(event);
        adjustColumns();
    }

private:
    // Kept as the legend gave it; columnWidths rounds it. It is 0 until the first update, which
    // leaves the legend column no width.
    double m_captionViewWidth = 0;
};

} // namespace

VTRLDiskUsagePaneController::VTRLDiskUsagePaneController(QWidget* container,
                                                         const VTRLPaneDescriptionPtr& description)
    : VTRLDiskUsagePaneController(container, description, QVariant())
{}

VTRLDiskUsagePaneController::VTRLDiskUsagePaneController(QWidget* container,
                                                         const VTRLPaneDescriptionPtr& description,
                                                         const QVariant& item)
    : m_paneDescription(description)
{
    // Has to come first: the containers used below are made in buildView and are null until then.
    initWithContainer(container);

    // The handler holds the pane weakly, so a notification that comes after the pane has gone does
    // nothing.
    const QPointer<VTRLDiskUsagePaneController> pane(this);
    m_didUpdateObservation =
        platform::NotificationObservation(QLatin1String(VTRLDiskUsageViewController::kDidUpdateNotification),
                                          nullptr, [pane](const platform::Notification&) {
                                              if (pane)
                                                  pane->diskUsageViewDidUpdate();
                                          });
    m_diskUsageViewController = std::make_unique<VTRLDiskUsageViewController>(m_viewContainer);
    m_diskUsageViewController->setDelegate(this);
    FillingContainer::putIntoContainer(m_diskUsageViewController->diskUsageCaptionView(),
                                       m_captionViewContainer);
    m_pathView = new VTRLDiskUsagePathView(m_pathContainer);
    m_pathView->setObjectName(QStringLiteral("pathView"));
    FillingContainer::putIntoContainer(m_pathView, m_pathContainer);
    m_diskUsageViewController->setPathView(m_pathView);
    m_captionViewWidth = 0;

    // The two-argument constructor passes an invalid variant, which leads to the selection. A
    // valid item is scanned at once, even when it yields an empty list of folders.
    if (item.isValid())
        scanDirectories(directoriesOfItem(item));
    else
        showDirectorySelection();
}

VTRLDiskUsagePaneController::~VTRLDiskUsagePaneController()
{
    // Notifications and delegate calls are both cut off before the map's controller goes, so its
    // teardown cannot call back into a pane that is being destroyed.
    m_didUpdateObservation.reset();
    if (m_diskUsageViewController)
        m_diskUsageViewController->setDelegate(nullptr);
    // Before the views it puts into the pane's containers.
    m_diskUsageViewController.reset();
}

QWidget* VTRLDiskUsagePaneController::buildView()
{
    auto* view = new QWidget;
    // A starting size for the first layout below: with 800 by 500 the split gets a height of 478
    // and the path bar starts at y = 478.
    view->resize(800, 500);
    view->installEventFilter(this);

    auto* split = new CaptionSplitView(Qt::Horizontal, view);
    m_splitView = split;
    m_splitView->setObjectName(QStringLiteral("splitView"));
    m_viewContainer = new QWidget;
    m_viewContainer->setObjectName(QStringLiteral("viewContainer"));
    m_captionViewContainer = new QWidget;
    m_captionViewContainer->setObjectName(QStringLiteral("captionViewContainer"));
    // The order matters: index 0 is the map and index 1 the legend in setSizes and in the settings
    // below.
    m_splitView->addWidget(m_viewContainer);
    m_splitView->addWidget(m_captionViewContainer);
    // Only the legend column may collapse (to nothing when the legend is empty); the
    // divider cannot be dragged.
    m_splitView->setCollapsible(0, false);
    m_splitView->setCollapsible(1, true);
    m_splitView->setStretchFactor(0, 1);
    m_splitView->setStretchFactor(1, 0);
    // A splitter's handle i stands before widget i, so handle 1 is the divider between the two
    // columns.
    if (QSplitterHandle* handle = m_splitView->handle(1))
        handle->setEnabled(false);

    m_pathContainer = new QWidget(view);
    m_pathContainer->setObjectName(QStringLiteral("pathContainer"));
    layoutPaneView();
    // A hidden widget gets its resize event only when it is shown, so the columns are set here by
    // hand. With no legend width yet, 800 gives the map 799 and the legend 0.
    split->adjustColumns();
    return view;
}

bool VTRLDiskUsagePaneController::eventFilter(QObject* watched, QEvent* event)
{
    // The root widget has no layout object, so its resize has to place the split and the path bar.
    // The event itself is passed on.
    if (event->type() == QEvent::Resize && watched == view())
        layoutPaneView();
    return VTRLNibLoadingViewController::eventFilter(watched, event);
}

void VTRLDiskUsagePaneController::layoutPaneView()
{
    // Taken from the split view rather than from view(), because buildView calls this before it
    // has returned the widget.
    QWidget* pane = m_splitView ? m_splitView->parentWidget() : nullptr;
    if (!pane)
        return;
    const int width = pane->width();
    const int height = pane->height();
    // The bar keeps its full height and the split takes what is left. In a pane only 10 high the
    // split gets 0 and the bar starts at y = 0, cut off by the pane.
    m_splitView->setGeometry(0, 0, width, std::max(0, height - kPathBarHeight));
    m_pathContainer->setGeometry(0, std::max(0, height - kPathBarHeight), width, kPathBarHeight);
}

std::pair<int, int> VTRLDiskUsagePaneController::columnWidths(int splitWidth, double captionViewWidth)
{
    // One pixel goes to the divider. A split of 800 with a caption width of 150.2 gives a room of
    // 799, a legend of 151 and a map of 648. In a split of 100 the same legend is held to 99 and
    // the map gets 0; a width of 0 gives two zeros.
    const int room = std::max(0, splitWidth - 1);
    const int legend = std::clamp(int(std::ceil(captionViewWidth)), 0, room);
    return {room - legend, legend};
}

// ---- Folders ------------------------------------------------------------------------------------

QList<QUrl> VTRLDiskUsagePaneController::defaultSearchDirectories()
{
    return VTRLFolderSearchController::defaultSearchDirectories();
}

QList<QUrl> VTRLDiskUsagePaneController::directoriesOfItem(const QVariant& item)
{
    if (item.userType() == QMetaType::QUrl)
        return {item.toUrl()};
    if (item.canConvert<QList<QUrl>>())
        return item.value<QList<QUrl>>();
    // Other items are read as a list of variants, each turned into a URL. An item that is no list
    // gives no folders.
    QList<QUrl> directories;
    for (const QVariant& url : item.toList())
        directories.append(url.toUrl());
    return directories;
}

void VTRLDiskUsagePaneController::countSearch()
{
    // Without a description the key is just "SearchCount"; without shared statistics nothing is
    // counted.
    if (OrbeckStats* stats = OrbeckStats::sharedStats())
        stats->incrementCounterForStatsKey((m_paneDescription ? m_paneDescription->identifier() : QString()) +
                                           QStringLiteral("SearchCount"));
}

void VTRLDiskUsagePaneController::scanDirectories(const QList<QUrl>& directories)
{
    countSearch();
    m_diskUsageViewController->setRootDirectories(directories);
}

void VTRLDiskUsagePaneController::showDirectorySelection()
{
    const QPointer<VTRLDiskUsagePaneController> pane(this);
    m_directorySelectionView = VTRLDirectorySelectionView::showInContainer(
        view(), m_paneDescription ? m_paneDescription->title() : QString(), defaultSearchDirectories(),
        QLatin1String(kSelectionAutosaveName), [pane](const QList<QUrl>& directories) {
            if (!pane)
                return;
            // Cleared before the scan starts, so directorySelectionView() no longer names a
            // selection that has done its work.
            pane->m_directorySelectionView = nullptr;
            pane->scanDirectories(directories);
        });
}

void VTRLDiskUsagePaneController::updateItem(const QVariant& item)
{
    // The open selection goes first, so that it cannot start a scan of its own choice after the
    // item's. The running scan is then cancelled before the new folders are set.
    if (m_directorySelectionView)
        m_directorySelectionView->close();
    m_directorySelectionView = nullptr;
    m_diskUsageViewController->cancel();
    scanDirectories(directoriesOfItem(item));
}

void VTRLDiskUsagePaneController::willBeClosed()
{
    // Observation ends before the cancel, so an update posted while the scan stops no longer
    // changes the columns.
    m_didUpdateObservation.reset();
    m_diskUsageViewController->cancel();
}

// ---- The view controller's requests -------------------------------------------------------------

void VTRLDiskUsagePaneController::diskUsageViewControllerRevealURLInFinder(VTRLDiskUsageViewController*,
                                                                           const QUrl& url)
{
    platform::Workspace::selectFile(url.toLocalFile());
}

void VTRLDiskUsagePaneController::diskUsageViewControllerMountURL(VTRLDiskUsageViewController*,
                                                                  const QUrl& url)
{
    // Does nothing while no pane host is installed or the host has no mount controller.
    if (VTRLPaneHost* main = VTRLPaneHost::installed())
        if (VTRLMountController* mount = main->mountController())
            mount->mountURLs({url});
}

void VTRLDiskUsagePaneController::diskUsageViewControllerSelectDirectories(VTRLDiskUsageViewController*)
{
    // The scan stops before the user is asked, rather than running on behind the selection.
    m_diskUsageViewController->cancel();
    showDirectorySelection();
}

void VTRLDiskUsagePaneController::diskUsageViewDidUpdate()
{
    m_captionViewWidth = m_diskUsageViewController->diskUsageCaptionView()->requiredSize().width();
    // The cast holds because buildView makes the split view as a CaptionSplitView; the member has
    // the base type since that class is local to this source. The split keeps its own copy of the
    // width for resizes.
    static_cast<CaptionSplitView*>(m_splitView)->setCaptionViewWidth(m_captionViewWidth);
}
