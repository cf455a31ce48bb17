/*
 * Searches chosen folders for duplicate files and shows the groups found, a preview of the
 * selected group and its copies, whose checked ones can be moved to the trash. Results come from
 * the search controller through the proxy into the unfiltered list; bindings carry them on to the
 * filtered list, the selected group and the files list. A new search on an open pane stops the old
 * one and empties the unfiltered list before it starts. Overlays report the state: a loading
 * indicator until the first results, then a placeholder if nothing was found or the filter hides
 * everything.
 */
#include "app/panes/diskspace/VTRLDuplicateFilesPaneController.h"
#include "app/panes/common/PaneItems.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLObjectController.h"
#include "app/kit/bindings/VTRLSortDescriptor.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLButtonBar.h"
#include "app/kit/views/VTRLButtonBarButton.h"
#include "app/kit/views/VTRLLoadingIndicator.h"
#include "app/kit/views/VTRLLocationView.h"
#include "app/kit/views/VTRLPopover.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/diskspace/VTRLDuplicateFilesLocationRelay.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupsFilterViewController.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupsTableController.h"
#include "app/panes/diskspace/VTRLDuplicatesPreviewView.h"
#include "app/panes/diskspace/VTRLDuplicatesTableController.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/directories/VTRLDirectorySelectionView.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/window/FillingContainer.h"
#include "app/svg/SVGData.h"

#include "core/model/VTRLDuplicate.h"
#include "core/search/VTRLDuplicateFilesSearchController.h"
#include "core/search/VTRLPathSearchControllerProxy.h"
#include "core/search/engine/VTRLDuplicatesGroup.h"

#include "platform/fs/FileDates.h"
#include "platform/proc/MainQueue.h"

#include <QEvent>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace {

using KitStrings::text;

// Whether the copy is still on disk as the scan found it: the same kind of item, not
// reached through a link, with the group's size (files) and the recorded date.
bool isUnchangedOnDisk(const VTRLDuplicate& file, const VTRLDuplicatesGroup& group)
{
    // A URL that is not a local file gives an empty path and counts as changed. lstat() does not
    // follow a link in the last place of the path, so a copy replaced by a symbolic link fails the
    // type tests below, even if the link leads to the same content.
    const QString path = file.url().toLocalFile();
    struct stat status = {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    // A package is a folder, so its kind and date alone are compared. For a plain file the size
    // must match too, and a group without a recorded size can confirm no file.
    if (group.package()) {
        if (!S_ISDIR(status.st_mode))
            return false;
    } else if (!S_ISREG(status.st_mode) || !group.filesize() ||
               quint64(status.st_size) != *group.filesize()) {
        return false;
    }
    // A date missing on either side counts as changed, so doubt leads to a refused deletion and
    // not to the loss of the last copy.
    const QDateTime recorded = file.modificationDate();
    const std::optional<QDateTime> now = platform::modificationDate(path, false);
    return recorded.isValid() && now && *now == recorded;
}

} // namespace

// The invalid item passed on means that no folders are given, so the other constructor asks the
// user for them.
VTRLDuplicateFilesPaneController::VTRLDuplicateFilesPaneController(QWidget* container,
                                                                   const VTRLPaneDescriptionPtr& description)
    : VTRLDuplicateFilesPaneController(container, description, QVariant())
{}

VTRLDuplicateFilesPaneController::VTRLDuplicateFilesPaneController(QWidget* container,
                                                                   const VTRLPaneDescriptionPtr& description,
                                                                   const QVariant& item)
    : m_paneDescription(description)
{
    // Must come first: the tables, scroll views, bars and controllers wired up below are made in
    // buildView().
    initWithContainer(container);

    // Made after the views, because the search's results arrive through it in the delegate
    // methods, which write to the lists and overlays at once.
    m_proxy = std::make_unique<VTRLPathSearchControllerProxy>(
        search(), static_cast<VTRLPathSearchControllerProxyDelegate*>(this));

    // The filter, made before its view, which the popover makes when it first shows.
    m_filterViewController = new VTRLDuplicatesGroupsFilterViewController(this);
    m_groupsTable->setFilterViewController(m_filterViewController);
    m_filterPopover = new VTRLPopover(view());
    m_filterPopover->setObjectName(QStringLiteral("filterPopover"));
    m_filterPopover->setContentViewController(m_filterViewController);
    // The placeholders follow the list through every heard change of the filter.
    connect(m_groupsTable.get(), &VTRLDuplicatesGroupsTableController::filterWillChange, this,
            [this] { hideNoResultsPlaceholderView(); });
    connect(m_groupsTable.get(), &VTRLDuplicatesGroupsTableController::filterDidChange, this,
            [this] { showNoResultsPlaceholderViewIfNeeded(); });

    // The groups' bar: Reload, Filter; the files' bar: Delete.
    m_reloadButton =
        VTRLButtonBarButton::make("reloadButton", "ReloadIcon.svg", "_RELOAD_", "_TOOLTIP_RELOAD_", -1);
    connect(m_reloadButton, &VTRLButtonBarButton::clicked, this, [this] { reload(); });
    // Ties the button to the search's own running state, negated, so that Reload is offered
    // between searches and not during one.
    m_reloadButton->validateWithObjects({QVariant::fromValue<QObject*>(search())},
                                        {QStringLiteral("!isRunning")});
    m_filterButton =
        VTRLButtonBarButton::make("filterButton", "FilterIcon.svg", "_FILTER_", "_TOOLTIP_FILTER_", 1);
    connect(m_filterButton, &VTRLButtonBarButton::clicked, this, [this] { showFilterSettings(); });
    m_duplicateGroupsButtonBar->setButtons({m_reloadButton, m_filterButton});
    m_deleteButton =
        VTRLButtonBarButton::make("deleteButton", "DeleteIcon.svg", "_DELETE_", "_TOOLTIP_DELETE_", 0);
    m_deleteButton->setUseAlternateColor(true);
    connect(m_deleteButton, &VTRLButtonBarButton::clicked, this, [this] { deleteSelectedDuplicates(); });
    // Bound to the number of checked copies, through the selected group's controller, so that the
    // button follows both a new check mark and another group.
    m_deleteButton->validateWithObjects({QVariant::fromValue<QObject*>(m_selectedGroupController)},
                                        {QStringLiteral("content.selectedDuplicates.@count")});
    m_duplicatesButtonBar->setButtons({m_deleteButton});

    // The relay is the location view's delegate in place of the pane. Its signal reaches the pane
    // over a Qt connection made with the pane as receiver, which ends by itself when the pane
    // goes.
    m_locationRelay = std::make_unique<VTRLDuplicateFilesLocationRelay>();
    connect(m_locationRelay.get(), &VTRLDuplicateFilesLocationRelay::selectFile, this,
            [this](VTRLLocationView* view) { locationViewSelectFile(view); });
    m_locationView->setDelegate(m_locationRelay.get());
    m_locationView->setShouldDrawSelectButton(true);

    m_placeholderView = std::make_unique<VTRLPanePlaceholderView>(QRect(), description);
    m_placeholderView->setObjectName(QStringLiteral("placeholderView"));
    m_placeholderView->setShowButton(true);
    m_placeholderView->button()->cell()->setTitle(text("_SELECT_DIRECTORIES_"));
    m_placeholderView->button()->setToolTip(text("_TOOLTIP_SELECT_DIRECTORIES_"));
    m_placeholderView->setInfoString(text("_PANE_PLACEHOLDER_VIEW_NO_RESULTS_"));
    connect(m_placeholderView->button(), &QAbstractButton::clicked, this, [this] { selectDirectories(); });
    m_filterPlaceholderView = std::make_unique<VTRLPanePlaceholderView>(QRect(), description);
    m_filterPlaceholderView->setObjectName(QStringLiteral("filterPlaceholderView"));
    m_filterPlaceholderView->setShowButton(true);
    m_filterPlaceholderView->button()->cell()->setTitle(text("_DUPLICATE_FILES_PANE_REMOVE_FILTER_"));
    m_filterPlaceholderView->setInfoString(text("_DUPLICATE_FILES_NO_RESULTS_FILTER_LABEL_"));
    connect(m_filterPlaceholderView->button(), &QAbstractButton::clicked, this, [this] { resetFilter(); });
    // The pane goes on owning the placeholder, so the destructor must take it out of the scroll
    // view before freeing it.
    m_groupsScrollView->setOverlay(m_filterPlaceholderView.get());

    // An item brings its own folders, so the search starts at once and no selection is shown.
    // Without one, nothing is searched until the user has chosen.
    if (item.isValid()) {
        const QList<QUrl> directories = PaneItems::directoriesOfItem(item);
        m_locationView->setLocation(QVariant::fromValue(directories));
        searchDirectories(directories);
        return;
    }
    // Opening is the first choice: the filter starts from its defaults without a round
    // through the list.
    showDirectorySelection([this](const QList<QUrl>& directories) {
        m_locationView->setLocation(QVariant::fromValue(directories));
        m_groupsTable->resetFilter(true);
        searchDirectories(directories);
    });
}

// Cuts the links between objects that are freed at different times: the views belong to the widget
// tree, the table controllers and overlays to this pane. Each step removes a pointer before the
// object behind it goes.
VTRLDuplicateFilesPaneController::~VTRLDuplicateFilesPaneController()
{
    // First, so that no result is handed to a pane being taken apart. willBeClosed() calls clean()
    // too and keeps the proxy, so clean() must bear being called twice.
    if (m_proxy)
        m_proxy->clean();
    // The popover is a child of the view and the filter controller a child of the pane. Without
    // this the popover could be left with a pointer to a freed controller.
    if (m_filterPopover)
        m_filterPopover->setContentViewController(nullptr);
    // The overlays before the view that may hold them.
    m_loadingIndicator.reset();
    m_placeholderView.reset();
    if (m_groupsScrollView)
        m_groupsScrollView->setOverlay(nullptr);
    m_filterPlaceholderView.reset();
    // The table views may outlive this pane's members, so they must let go of their delegates and
    // preview sources now. The null test covers a table already freed with its view.
    for (VTRLTableView* table : {m_duplicateGroupsTableView, m_duplicatesTableView})
        if (table) {
            table->setDelegate(nullptr);
            table->setQuickLookPreviewDataSource(nullptr);
        }
}

VTRLDuplicateFilesSearchController* VTRLDuplicateFilesPaneController::search() const
{
    // Looked up by type at each call and not stored, because the pane does not own the search.
    return VTRLBasePathSearchController::controller<VTRLDuplicateFilesSearchController>();
}

// Builds the views from the outside in: the location view above a container, in it a split with
// the groups on the left, and on the right a second split with the preview above the files. The
// controllers are made and bound before the tables that read them.
QWidget* VTRLDuplicateFilesPaneController::buildView()
{
    auto* view = new QWidget;
    view->resize(800, 500);
    // No Qt layout manages this level: eventFilter() places the location view and the container at
    // each resize of the view.
    view->installEventFilter(this);

    m_locationView = new VTRLLocationView(view);
    m_locationView->setObjectName(QStringLiteral("locationView"));
    m_duplicateFilesContainer = new QWidget(view);
    m_duplicateFilesContainer->setObjectName(QStringLiteral("duplicateFilesContainer"));

    m_horizontalSplitView = new VTRLSplitView(Qt::Horizontal, m_duplicateFilesContainer);
    m_horizontalSplitView->setObjectName(QStringLiteral("horizontalSplitView"));
    m_horizontalSplitView->setChildrenCollapsible(false);
    FillingContainer::keepFilling(m_horizontalSplitView);

    // The groups.
    m_unfilteredGroups = new VTRLArrayController(this);
    m_unfilteredGroups->setObjectName(QStringLiteral("unfilteredDuplicatesGroupController"));
    // Two controllers serve one list. The unfiltered one holds what the search reported, and the
    // pane adds and removes there; this one takes the other's arranged objects as its content and
    // is the one sorted, filtered and selected in. Content there with nothing arranged here means
    // that the filter hides every group.
    m_groupsController = new VTRLArrayController(this);
    m_groupsController->setObjectName(QStringLiteral("duplicatesGroupsController"));
    m_groupsController->setSortDescriptors({VTRLSortDescriptor(QStringLiteral("filesize"), false)});
    m_groupsController->bindContent(QVariant::fromValue<QObject*>(m_unfilteredGroups),
                                    QStringLiteral("arrangedObjects"));
    // Stands between the groups and what depends on the selected one, so that key paths such as
    // content.duplicates and content.selectedDuplicates.@count follow the selection without being
    // bound again.
    m_selectedGroupController = new VTRLObjectController(this);
    m_selectedGroupController->setObjectName(QStringLiteral("selectedDuplicateGroupController"));
    m_selectedGroupController->bindContent(QVariant::fromValue<QObject*>(m_groupsController),
                                           QStringLiteral("selection"));
    m_duplicatesController = new VTRLArrayController(this);
    m_duplicatesController->setObjectName(QStringLiteral("duplicatesController"));
    m_duplicatesController->bindContent(QVariant::fromValue<QObject*>(m_selectedGroupController),
                                        QStringLiteral("content.duplicates"));

    m_groupsScrollView = new VTRLBarHostingScrollView(m_horizontalSplitView);
    m_groupsScrollView->setObjectName(QStringLiteral("duplicateGroupsScrollView"));
    m_duplicateGroupsTableView = new VTRLTableView;
    m_duplicateGroupsTableView->setObjectName(QStringLiteral("duplicateGroupsTableView"));
    m_groupsTable =
        std::make_unique<VTRLDuplicatesGroupsTableController>(m_duplicateGroupsTableView, m_groupsController);
    connect(m_groupsTable.get(), &VTRLDuplicatesGroupsTableController::selectionDidChange, this,
            [this] { groupSelectionDidChange(); });
    m_groupsScrollView->setDocumentView(m_duplicateGroupsTableView);
    // Before the button bar's own filter, so that its scaling runs first and the exact
    // bounds are set after it (filters run last installed first).
    m_groupsScrollView->barView()->installEventFilter(this);
    m_duplicateGroupsButtonBar = new VTRLButtonBar(m_groupsScrollView->barView());
    m_duplicateGroupsButtonBar->setObjectName(QStringLiteral("duplicateGroupsButtonBar"));
    // The first geometry is set by hand; from then on eventFilter() repeats it at each resize of
    // the bar view.
    m_duplicateGroupsButtonBar->setGeometry(m_groupsScrollView->barView()->rect());

    // The right side: the preview above the files.
    auto* rightSide = new QWidget(m_horizontalSplitView);
    rightSide->setObjectName(QStringLiteral("rightSide"));
    m_verticalSplitView = new VTRLSplitView(Qt::Vertical, rightSide);
    m_verticalSplitView->setObjectName(QStringLiteral("verticalSplitView"));
    m_verticalSplitView->setChildrenCollapsible(false);
    FillingContainer::keepFilling(m_verticalSplitView);
    m_previewImageView = new VTRLDuplicatesPreviewView(m_verticalSplitView);
    m_previewImageView->setObjectName(QStringLiteral("previewImageView"));
    m_duplicatesScrollView = new VTRLBarHostingScrollView(m_verticalSplitView);
    m_duplicatesScrollView->setObjectName(QStringLiteral("duplicatesScrollView"));
    m_duplicatesTableView = new VTRLTableView;
    m_duplicatesTableView->setObjectName(QStringLiteral("duplicatesTableView"));
    // Takes a plain pointer to the groups' table controller, which therefore has to be made before
    // this one.
    m_filesTable = std::make_unique<VTRLDuplicatesTableController>(
        m_duplicatesTableView, m_duplicatesController, m_groupsTable.get());
    // The user gets the same warning here as when deleteSelectedDuplicates() refuses to delete.
    connect(m_filesTable.get(), &VTRLDuplicatesTableController::lastCopyKeptUnchecked, this,
            [this] { showDeleteWarning(); });
    m_duplicatesScrollView->setDocumentView(m_duplicatesTableView);
    // Before the button bar's own filter, so that its scaling runs first and the exact
    // bounds are set after it (filters run last installed first).
    m_duplicatesScrollView->barView()->installEventFilter(this);
    m_duplicatesButtonBar = new VTRLButtonBar(m_duplicatesScrollView->barView());
    m_duplicatesButtonBar->setObjectName(QStringLiteral("duplicatesButtonBar"));
    m_duplicatesButtonBar->setGeometry(m_duplicatesScrollView->barView()->rect());

    // Only the second side follows a resize; neither divider can be dragged.
    for (VTRLSplitView* split : {m_horizontalSplitView, m_verticalSplitView}) {
        split->setStretchFactor(0, 0);
        split->setStretchFactor(1, 1);
        // A QSplitter also counts a handle 0, which is always hidden; handle 1 is the one between
        // the two sides.
        if (QSplitterHandle* handle = split->handle(1))
            handle->setEnabled(false);
    }
    m_verticalSplitView->installEventFilter(this);
    m_horizontalSplitView->installEventFilter(this);
    return view;
}

bool VTRLDuplicateFilesPaneController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == view()) {
            // The location view keeps its preferred height and the container gets the rest. With a
            // hint of 40 in a view 500 high, the container starts at 40 and is 460 high; a view
            // lower than the hint gives it a height of 0, not a negative one.
            const int locationHeight = m_locationView->sizeHint().height();
            m_locationView->setGeometry(0, 0, view()->width(), locationHeight);
            m_duplicateFilesContainer->setGeometry(0, locationHeight, view()->width(),
                                                   std::max(0, view()->height() - locationHeight));
        } else if (watched == m_groupsScrollView->barView()) {
            m_duplicateGroupsButtonBar->setGeometry(m_groupsScrollView->barView()->rect());
        } else if (watched == m_duplicatesScrollView->barView()) {
            m_duplicatesButtonBar->setGeometry(m_duplicatesScrollView->barView()->rect());
        } else if (watched == m_horizontalSplitView) {
            // After the split's own layout, which the stretch factors already keep close.
            QTimer::singleShot(0, this, [this] { layoutHorizontalSplit(); });
        } else if (watched == m_verticalSplitView) {
            // Runs on the next turn of the event loop. With the pane as the timer's context, a
            // call still pending when the pane is destroyed is dropped.
            QTimer::singleShot(0, this, [this] { layoutVerticalSplit(); });
        }
    }
    // The resizes are only observed: the base class still gets every event and decides whether it
    // goes on to the widget.
    return VTRLNibLoadingViewController::eventFilter(watched, event);
}

// ---- Geometry -----------------------------------------------------------------------------------

qreal VTRLDuplicateFilesPaneController::constrainedDuplicatesGroupsTableWidth(qreal width, qreal splitWidth)
{
    // Below a split of twice the minimum the minimum wins: a list narrower than that cuts
    // its names and sizes past reading.
    const qreal half = std::max(kMinimumGroupsWidth, std::round(splitWidth / 2));
    // The groups get at most half of the split. In a split 1000 wide half is 500, so a wish for
    // 620 gives 500, as long as the minimum is below that.
    if (width > half)
        return half;
    if (std::round(width) == 0)
        return kMinimumGroupsWidth;
    // Rounded up, so that a fraction of a pixel does not cut the widest row: 430.2 becomes 431, or
    // the minimum if that is larger.
    return std::max(kMinimumGroupsWidth, std::ceil(width));
}

qreal VTRLDuplicateFilesPaneController::constrainedDuplicatesGroupsTableWidth(qreal width) const
{
    // Before the split exists its width counts as 0. Half then equals the minimum, so the answer
    // is the minimum whatever width is asked for.
    return constrainedDuplicatesGroupsTableWidth(width,
                                                 m_horizontalSplitView ? m_horizontalSplitView->width() : 0);
}

qreal VTRLDuplicateFilesPaneController::previewHeight(qreal splitHeight)
{
    // A third of the height, kept between the two limits: a split 600 high asks for 200. On a low
    // split the lower limit wins, on a tall one the upper limit leaves the extra room to the
    // files.
    return std::clamp<qreal>(std::round(splitHeight / 3), kMinimumPreviewHeight, kMaximumPreviewHeight);
}

void VTRLDuplicateFilesPaneController::layoutHorizontalSplit()
{
    // The sizes of a QSplitter do not include its handle, so the handle is taken off first. A
    // split 1000 wide with a handle of 1 and groups of 431 leaves 999 - 431 = 568 for the right
    // side.
    const int total = m_horizontalSplitView->width() - m_horizontalSplitView->handleWidth();
    const int groups = int(constrainedDuplicatesGroupsTableWidth(m_duplicatesTableWidth));
    const QList<int> sizes{groups, std::max(0, total - groups)};
    // Left alone when the sizes already fit, so that a resize which changes nothing sets off no
    // further layout.
    if (m_horizontalSplitView->sizes() != sizes)
        m_horizontalSplitView->setSizes(sizes);
}

void VTRLDuplicateFilesPaneController::layoutVerticalSplit()
{
    const int total = m_verticalSplitView->height() - m_verticalSplitView->handleWidth();
    // The preview is worked out from the full height, handle included; only the share left for the
    // files has the handle taken off.
    const int preview = int(previewHeight(m_verticalSplitView->height()));
    const QList<int> sizes{preview, std::max(0, total - preview)};
    if (m_verticalSplitView->sizes() != sizes)
        m_verticalSplitView->setSizes(sizes);
}

void VTRLDuplicateFilesPaneController::scheduleGroupsWidthUpdate()
{
    // Results can come in many small batches. The first request starts the timer and later ones
    // are dropped until it fires, since the measurement then covers all the rows present.
    if (m_groupsWidthUpdateScheduled)
        return;
    m_groupsWidthUpdateScheduled = true;
    QTimer::singleShot(kMeasureDelay, this, [this] {
        // Cleared before measuring, so that a request made during the measurement starts a new
        // timer and is not lost.
        m_groupsWidthUpdateScheduled = false;
        updateDuplicateGroupTableWidth();
    });
}

void VTRLDuplicateFilesPaneController::updateDuplicateGroupTableWidth()
{
    // Kept in a member because layoutHorizontalSplit() also runs at each resize and then
    // constrains this width again, without measuring the rows anew.
    m_duplicatesTableWidth = m_groupsTable->fittingWidth(m_groupsScrollView->width());
    // The table's intercell spacing is none.
    layoutHorizontalSplit();
}

// ---- Folders ------------------------------------------------------------------------------------

void VTRLDuplicateFilesPaneController::searchDirectories(const QList<QUrl>& directories)
{
    VTRLDuplicateFilesSearchController* duplicates = search();
    // The folders have to be set before the start. This method neither stops a running search nor
    // empties the list, so callers on an open pane do both beforehand.
    duplicates->setSearchDirectories(directories);
    duplicates->startSearch();
    showLoadingAndProgressIndicator();
}

void VTRLDuplicateFilesPaneController::showDirectorySelection(std::function<void(const QList<QUrl>&)> chosen)
{
    // The selection view may answer after the pane has gone. The wrapper therefore checks a weak
    // pointer before it calls chosen, which is why the callers can capture the pane directly in
    // their callbacks.
    const QPointer<VTRLDuplicateFilesPaneController> pane(this);
    m_directorySelectionView = VTRLDirectorySelectionView::showInContainer(
        view(), m_paneDescription ? m_paneDescription->title() : QString(),
        VTRLFolderSearchController::defaultSearchDirectories(), QLatin1String(kSelectionAutosaveName),
        [pane, chosen = std::move(chosen)](const QList<QUrl>& directories) {
            if (!pane)
                return;
            // Cleared before chosen runs, because selectDirectories() takes a pointer that is
            // still set for a selection still open.
            pane->m_directorySelectionView = nullptr;
            chosen(directories);
        });
}

void VTRLDuplicateFilesPaneController::locationViewSelectFile(VTRLLocationView*)
{
    // The search stops and the list is emptied as soon as the button is pressed, before any folder
    // is chosen. selectDirectories() differs: it leaves everything in place until the choice is
    // made.
    search()->stopSearch();
    hideNoResultsPlaceholderView();
    m_unfilteredGroups->setContent({});
    showDirectorySelection([this](const QList<QUrl>& directories) {
        m_locationView->setLocation(QVariant::fromValue(directories));
        m_groupsTable->resetFilter(false);
        // Hidden a second time, because the filter reset can come back through filterDidChange and
        // put a placeholder up again.
        hideNoResultsPlaceholderView();
        searchDirectories(directories);
    });
}

void VTRLDuplicateFilesPaneController::selectDirectories()
{
    // One selection at a time: a further click on the placeholder's button does nothing while one
    // is open.
    if (m_directorySelectionView)
        return;
    showDirectorySelection([this](const QList<QUrl>& directories) {
        // Runs only once folders are chosen. The old search is stopped before the list is emptied,
        // so that its results do not land among those of the new folders.
        search()->stopSearch();
        hideNoResultsPlaceholderView();
        m_locationView->setLocation(QVariant::fromValue(directories));
        m_unfilteredGroups->setContent({});
        m_groupsTable->resetFilter(false);
        searchDirectories(directories);
    });
}

void VTRLDuplicateFilesPaneController::updateItem(const QVariant& item)
{
    // A selection shown now is not applied: the item's folders take its place.
    if (m_directorySelectionView)
        m_directorySelectionView->close();
    m_directorySelectionView = nullptr;
    const QList<QUrl> directories = PaneItems::directoriesOfItem(item);
    // The same order as after a choice by the user, stop, clear, search, but the filter keeps its
    // settings here.
    search()->stopSearch();
    hideNoResultsPlaceholderView();
    m_locationView->setLocation(QVariant::fromValue(directories));
    m_unfilteredGroups->setContent({});
    searchDirectories(directories);
}

void VTRLDuplicateFilesPaneController::reload()
{
    VTRLDuplicateFilesSearchController* duplicates = search();
    duplicates->stopSearch(true);
    // Comes between the stop and the new start. The folders are not set again, so the search goes
    // over the same ones as before.
    duplicates->invalidate();
    m_unfilteredGroups->setContent({});
    hideNoResultsPlaceholderView();
    m_groupsTable->resetFilter(false);
    // Started last, so that the first results meet an empty list, no placeholder and a filter
    // already reset.
    duplicates->startSearch();
    showLoadingAndProgressIndicator();
}

void VTRLDuplicateFilesPaneController::willBeClosed()
{
    // The proxy is cleaned before the search is stopped, so the pane does not count on
    // pathSearchControllerDidStop() and takes the group's progress indicator down itself.
    if (m_proxy)
        m_proxy->clean();
    search()->stopSearch(false);
    hideProgressIndicator();
}

// ---- The filter ---------------------------------------------------------------------------------

// Against the button's top edge, as the sort popovers are: the bar lies along the window's
// bottom.
void VTRLDuplicateFilesPaneController::showFilterSettings()
{
    if (m_filterButton)
        m_filterPopover->showRelativeToRect(m_filterButton->rect(), m_filterButton, VTRLPopover::Edge::MinY);
}

void VTRLDuplicateFilesPaneController::resetFilter()
{
    m_groupsTable->resetFilter(false);
    // An announced reset already takes the placeholder away through filterWillChange; this line
    // covers a reset that sends no signal.
    PaneOverlays::takeAway(m_filterPlaceholderView.get());
}

// ---- Overlays -----------------------------------------------------------------------------------

void VTRLDuplicateFilesPaneController::showNoResultsPlaceholderViewIfNeeded()
{
    VTRLDuplicateFilesSearchController* duplicates = search();
    // Before the first run and during a run an empty list proves nothing, as results may still
    // come. pathSearchControllerDidStop() asks again when the search ends.
    if (!duplicates->didRun() || duplicates->isRunning())
        return;
    // Groups were found but the filter hides them all, for example 12 in the unfiltered list and 0
    // arranged. Tested first and left with a return, so that the placeholder for an empty search
    // is not put up as well.
    if (!m_unfilteredGroups->content().isEmpty() && m_groupsController->arrangedObjects().isEmpty()) {
        PaneOverlays::putAbove(m_filterPlaceholderView.get(), m_groupsScrollView, false);
        m_groupsScrollView->layoutOverlay();
        return;
    }
    // Asks the search and not the list, because the pane empties the list itself when it changes
    // folders or reloads.
    if (duplicates->results().empty())
        PaneOverlays::putOnTop(m_placeholderView.get(), m_duplicateFilesContainer);
}

void VTRLDuplicateFilesPaneController::hideNoResultsPlaceholderView()
{
    PaneOverlays::takeAway(m_placeholderView.get());
    PaneOverlays::takeAway(m_filterPlaceholderView.get());
}

void VTRLDuplicateFilesPaneController::showLoadingAndProgressIndicator()
{
    // An indicator that is already up is kept, so a second start does not lay another one over it.
    if (!m_loadingIndicator) {
        m_loadingIndicator = std::make_unique<VTRLLoadingIndicator>();
        m_loadingIndicator->setDrawsBackground(true);
        m_loadingIndicator->setText(text("_DUPLICATE_FILES_PANE_SEARCH_LABEL_"));
        PaneOverlays::putAbove(m_loadingIndicator.get(), m_verticalSplitView);
    }
    // This one lasts until the search stops or the pane closes, while the loading indicator
    // already goes when the first results arrive.
    PaneOverlays::showGroupProgressIndicator(m_paneDescription);
}

void VTRLDuplicateFilesPaneController::hideLoadingIndicator()
{
    PaneOverlays::hideLoadingIndicator(m_loadingIndicator);
}

void VTRLDuplicateFilesPaneController::hideProgressIndicator()
{
    PaneOverlays::hideGroupProgressIndicator(m_paneDescription);
}

// ---- The proxy ----------------------------------------------------------------------------------

void VTRLDuplicateFilesPaneController::addGroups(const QList<VTRLModelObjectPtr>& results)
{
    // Read before the results go in, because it decides whether a group gets selected at the end.
    // It looks at the filtered list, so if the filter has hidden everything so far, the next batch
    // tries again; once groups are listed, later batches leave the user's selection alone.
    const bool wasEmpty = m_groupsController->arrangedObjects().isEmpty();
    hideLoadingIndicator();
    // Added to the unfiltered list; the binding passes them on to the filtered one, which the
    // table shows.
    m_unfilteredGroups->addObjects(VTRLModelObject::variants(results));
    scheduleGroupsWidthUpdate();
    showNoResultsPlaceholderViewIfNeeded();
    if (wasEmpty)
        m_groupsController->selectNext();
}

void VTRLDuplicateFilesPaneController::pathSearchControllerDidAddResult(VTRLPathSearchController*,
                                                                        const VTRLModelObjectPtr& result)
{
    addGroups({result});
}

void VTRLDuplicateFilesPaneController::pathSearchControllerDidAddResults(
    VTRLPathSearchController*, const QList<VTRLModelObjectPtr>& results)
{
    addGroups(results);
}

void VTRLDuplicateFilesPaneController::pathSearchControllerDidRemoveResult(VTRLPathSearchController*,
                                                                           const VTRLModelObjectPtr& result)
{
    m_unfilteredGroups->removeObject(VTRLModelObject::variant(result));
    showNoResultsPlaceholderViewIfNeeded();
}

void VTRLDuplicateFilesPaneController::pathSearchControllerDidRemoveResults(
    VTRLPathSearchController*, const QList<VTRLModelObjectPtr>& results)
{
    m_unfilteredGroups->removeObjects(VTRLModelObject::variants(results));
    // The rows removed may have been the widest, so the column is measured again, once for several
    // batches in quick succession.
    scheduleGroupsWidthUpdate();
}

void VTRLDuplicateFilesPaneController::pathSearchControllerDidStop(VTRLPathSearchController*)
{
    // A search that found nothing never went through addGroups(), so its loading indicator is
    // still up. The placeholder is considered last, when both indicators have been told to go.
    hideLoadingIndicator();
    hideProgressIndicator();
    showNoResultsPlaceholderViewIfNeeded();
}

// ---- Selection ----------------------------------------------------------------------------------

std::shared_ptr<VTRLDuplicatesGroup> VTRLDuplicateFilesPaneController::selectedGroup() const
{
    return m_groupsTable->selectedGroup();
}

void VTRLDuplicateFilesPaneController::groupSelectionDidChange()
{
    const std::shared_ptr<VTRLDuplicatesGroup> group = selectedGroup();
    // With no group selected, for instance after the list was emptied, the old picture must not
    // stay.
    if (!group) {
        m_previewImageView->setImage(QImage());
        return;
    }
    m_filesTable->updateModificationDateColumnSize();
    // Merely selecting a group marks it as viewed, and this includes the selection that
    // addGroups() makes for the first results.
    group->setViewed(true);
    // Image files are only ever scaled down, so a small picture keeps its own size; previews of
    // other types may also be enlarged to fill the area.
    m_previewImageView->setScaling(group->isImageType()
                                       ? VTRLDuplicatesPreviewView::Scaling::ProportionallyDown
                                       : VTRLDuplicatesPreviewView::Scaling::ProportionallyUpOrDown);
    // Set even when the group has no preview yet: the null image clears the previous group's
    // picture while the new one is being made.
    m_previewImageView->setImage(group->previewImage());
    if (!group->previewImage().isNull())
        return;
    const QPointer<VTRLDuplicateFilesPaneController> pane(this);
    // Held weakly, so that a pending preview does not keep a removed group alive. The callback
    // tests selectedGroup() before comparing, because otherwise no selection and a group already
    // freed, both null, would count as equal.
    const std::weak_ptr<VTRLDuplicatesGroup> made = group;
    group->createPreviewImage([pane, made](const QImage& image) {
        // Shown only while its group is still the selected one.
        if (pane && pane->selectedGroup() && pane->selectedGroup() == made.lock())
            pane->m_previewImageView->setImage(image);
    });
}

// ---- Tables -------------------------------------------------------------------------------------

bool VTRLDuplicateFilesPaneController::tableViewShouldSelectRow(VTRLTableView* table, int row) const
{
    if (table == m_duplicatesTableView)
        return m_filesTable->tableViewShouldSelectRow(table, row);
    if (table == m_duplicateGroupsTableView)
        return m_groupsTable->tableViewShouldSelectRow(table, row);
    // Any other table places no limit on its selection.
    return true;
}

// ---- Actions ------------------------------------------------------------------------------------

void VTRLDuplicateFilesPaneController::showDeleteWarning()
{
    // Queued, so that the dialog opens after the current event has been dealt with, such as the
    // click that led here. The block captures nothing and so does not depend on the pane being
    // there when it runs.
    platform::MainQueue::async([] {
        const auto dialog = VTRLMessageDialog::dialog();
        dialog->setButtons(VTRLMessageDialog::kConfirmButton);
        dialog->setTitle(text("_DUPLICATE_FILES_PANE_DELETE_WARNING_LABEL_"));
        dialog->setMessage(text("_DUPLICATE_FILES_PANE_DELETE_WARNING_"));
        dialog->setConfirmButtonTitle(text("_OK_"));
        dialog->beginModalForWindow(nullptr);
    });
}

void VTRLDuplicateFilesPaneController::deleteSelectedDuplicates()
{
    const auto group = selectedGroup();
    if (!group)
        return;
    const VTRLDuplicatesGroup::Duplicates selected = group->selectedDuplicates();
    if (selected.isEmpty())
        return;
    // The list may be older than the disk: an unchecked copy deleted or changed since the
    // scan would leave the checked ones as the last of their content.
    const VTRLDuplicatesGroup::Duplicates members = group->duplicates();
    // One unchecked copy confirmed on disk is enough. With copies A, B and C and the first two
    // checked, the deletion goes ahead if C is unchanged and is refused if C is gone. With all
    // three checked no member can qualify, so that is refused as well.
    const bool survivor = std::any_of(members.begin(), members.end(), [&](const auto& member) {
        return !member->selected() && isUnchangedOnDisk(*member, *group);
    });
    if (!survivor) {
        showDeleteWarning();
        return;
    }
    VTRLPathOperationController* batchDelete = VTRLPaneHost::installedPathOperationController();
    // Without an installed operation controller nothing is deleted and nothing is reported.
    if (!batchDelete)
        return;
    const QPointer<VTRLDuplicateFilesPaneController> pane(this);
    // The callback can run after the pane was closed, so it holds the pane weakly and uses it only
    // for the selection at the end.
    batchDelete->performDeleteOperation(
        VTRLPathOperationController::kMoveToTrashOperation, VTRLModelObject::variants(selected),
        [pane](const QVariantMap& result) {
            // Counts finished operations, not files: deleting five copies at once adds one, and so
            // does an operation that deleted nothing.
            if (OrbeckStats* stats = OrbeckStats::sharedStats())
                stats->incrementCounterForStatsKey(QLatin1String(kDeleteCounterKey));
            const QVariantList deleted =
                result.value(QLatin1String(VTRLPathOperationController::kDeletedPathsKey)).toList();
            // Only what was really deleted is reported, and to the search, not to the pane's
            // lists. The search is fetched by type here, so that it learns of the deletions even
            // when the pane no longer exists.
            if (!deleted.isEmpty())
                VTRLBasePathSearchController::controller<VTRLDuplicateFilesSearchController>()
                    ->notePathsWereDeleted(VTRLPathOperationController::deletedObjects(deleted));
            if (pane)
                pane->m_groupsController->selectNext();
        });
}
