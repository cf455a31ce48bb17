/*
 * Shows the sandbox containers found by the app data search on the left and the parts of the
 * selected one on the right, and deletes or reveals them on request. The pane is a delegate of the
 * search, which feeds the containers list; the list's selection decides which container the
 * contents table observes and whether a placeholder covers that side. Requests from the contents
 * table come back as signals and lead to a deletion run by the path operation controller of the
 * pane host. Its completion reports the deleted objects to the search and may offer to look for
 * the application's related files. The pane can be gone by then, so the delayed steps use only
 * shared objects or a guarded pointer to it.
 */
#include "app/panes/uninstall/VTRLAppDataPaneController.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/ContainerContentDisplay.h"
#include "app/panes/uninstall/UninstallPaneRows.h"
#include "app/panes/uninstall/VTRLContainerContentsTableController.h"
#include "app/panes/uninstall/VTRLContainerValueTransformer.h"
#include "app/panes/uninstall/VTRLContainersPreviewDataSource.h"
#include "app/panes/uninstall/VTRLContainersTableDelegate.h"
#include "app/services/stats/OrbeckStats.h"
#include "app/shell/pane/VTRLPaneHost.h"
#include "app/shell/pane/VTRLPaneSelectionController.h"
#include "app/shell/window/FillingContainer.h"
#include "app/svg/SVGData.h"

#include "core/model/VTRLContainerContent.h"
#include "core/model/VTRLPath.h"
#include "core/search/VTRLAppDataSearchController.h"

#include "platform/plist/UserDefaults.h"
#include "platform/widgets/Workspace.h"

#include <QEvent>
#include <QHeaderView>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr char kNameKey[] = "name";
constexpr char kContainerColumn[] = "container";
constexpr char kContentColumn[] = "content";
// These two are handed to the applications pane as its "opener", telling it from where it was
// reached.
constexpr char kOpenerMore[] = "more.freeDiskSpace.containers";
constexpr char kOpenerCleanUp[] = "cleanUp";

using KitStrings::text;

// Without a statistics object the event is simply not counted.
void count(const char* key)
{
    if (OrbeckStats* stats = OrbeckStats::sharedStats())
        stats->incrementCounterForStatsKey(QLatin1String(key));
}

// Gives null for an object of another type, so callers test the result instead of the variant.
template <class T> std::shared_ptr<T> modelObject(const QVariant& value)
{
    return std::dynamic_pointer_cast<T>(VTRLModelObject::fromVariant(value));
}

} // namespace

VTRLAppDataSearchController* VTRLAppDataPaneController::appDataSearch()
{
    return VTRLBasePathSearchController::controller<VTRLAppDataSearchController>();
}

// The view has to be set up first, because the lines after it use the table and the array
// controller that buildView() creates. The selection is connected before any container is added,
// so a change of selection while the list fills is handled too.
VTRLAppDataPaneController::VTRLAppDataPaneController(QWidget* container,
                                                     const VTRLPaneDescriptionPtr& description)
    : m_paneDescription(description)
{
    initWithContainer(container);
    m_placeholderView = std::make_unique<VTRLPanePlaceholderView>(QRect(), description);
    m_placeholderView->setInfoString(text("_APP_DATA_PANE_PLACEHOLDER_INFO_LABEL_"));
    m_moveFilesToTrash = true;

    m_containersTableDelegate = new VTRLContainersTableDelegate(this, m_containersController, this);
    m_containersTable->setDelegate(m_containersTableDelegate);
    connect(m_containersController, &VTRLArrayController::selectionChanged, this,
            &VTRLAppDataPaneController::containersSelectionDidChange);
    m_containersController->setSortDescriptors({VTRLSortDescriptor(
        QLatin1String(kNameKey), true, VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)});

    VTRLAppDataSearchController* search = appDataSearch();
    QVariantList results;
    // Containers the search already holds are added here by hand; those found later arrive through
    // pathSearchControllerDidAddResult().
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(search->results()))
        results.append(VTRLModelObject::variant(result));
    m_containersController->addObjects(results);
    search->addDelegate(this);
    // Records that the pane is registered with the search, so that the destructor knows whether it
    // still has to withdraw.
    m_searchDelegate = true;
    // A search that has already run is not repeated when the pane opens; its results were just
    // added above.
    if (!search->didRun())
        search->startSearch();
    showPlaceholderView();
}

VTRLAppDataPaneController::~VTRLAppDataPaneController()
{
    // After willBeClosed() the flag is false and the pane has already left the search; this covers
    // a pane destroyed without being closed.
    if (m_searchDelegate)
        appDataSearch()->removeDelegate(this);
    // It stops observing and leaves the contents table.
    m_contentsTableController.reset();
    // The table delegate was made for this pane, so the table must not go on pointing to it after
    // the pane is gone.
    if (m_containersTable)
        m_containersTable->setDelegate(nullptr);
}

// Creates the widgets, the array controller behind the containers list and the controller of the
// contents table, and connects the latter's three requests to this pane. The constructor and the
// selection handling rely on all of them being there.
QWidget* VTRLAppDataPaneController::buildView()
{
    auto* view = new QWidget();
    view->resize(800, 500);
    m_splitView = new VTRLSplitView(Qt::Horizontal, view);
    m_splitView->setChildrenCollapsible(false);
    m_splitView->setGeometry(view->rect());

    // The containers side.
    m_containersSide = new QWidget();
    m_containersController = new VTRLArrayController(this);
    m_containersTable = new VTRLTableView(m_containersSide);
    m_containersTable->setHeaderHidden(true);
    m_containersTable->setRowHeight(kContainerRowHeight);
    m_containersTable->addTableColumn(new VTRLTableColumn(QLatin1String(kContainerColumn)));
    // The column's value is the whole container object, passed through the transformer, so the
    // path cell receives the converted form and not the container itself.
    auto* model = new VTRLArrayControllerModel(m_containersController,
                                               {{QLatin1String(kContainerColumn), QStringLiteral("self"),
                                                 &VTRLContainerValueTransformer::transformedValue}},
                                               m_containersTable);
    m_containersTable->setModel(model);
    // Has to follow setModel(), since a Qt item view gets a new selection model whenever its model
    // is set.
    model->setSelectionModel(m_containersTable->selectionModel());
    // Adds a tool tip to the shared path row, bound through the same transformer as the column, so
    // tip and cell work from the same value.
    m_containersTable->registerCellViewFactory(QLatin1String(kContainerColumn), [] {
        auto view = UninstallPaneRows::makePathCellView(VTRLPathCell::kFilesizeSupplement);
        if (VTRLCellViewElement* field =
                view->elementWithIdentifier(QLatin1String(UninstallPaneRows::kPathField)))
            field->bindToolTip(QStringLiteral("self"), &VTRLContainerValueTransformer::transformedValue);
        return view;
    });
    m_containersPreviewDataSource = std::make_unique<VTRLContainersPreviewDataSource>(m_containersController);
    // The table is given a plain pointer; the pane keeps the ownership of the data source.
    m_containersTable->setQuickLookPreviewDataSource(m_containersPreviewDataSource.get());
    m_containersTable->header()->setStretchLastSection(true);

    // The contents side.
    m_contentsSide = new QWidget();
    m_contentsTable = new VTRLTableView(m_contentsSide);
    m_contentsTable->setHeaderHidden(true);
    m_contentsTable->setRowHeight(kContentRowHeight);
    m_contentsTable->addTableColumn(new VTRLTableColumn(QLatin1String(kContentColumn)));
    // Its menu belongs to the view, as the pane's other widgets do.
    m_contentsTableController = std::make_unique<VTRLContainerContentsTableController>(m_contentsTable, view);
    m_contentsTable->header()->setStretchLastSection(true);
    connect(m_contentsTableController.get(), &VTRLContainerContentsTableController::deleteAllRequested, this,
            &VTRLAppDataPaneController::deleteAll);
    connect(m_contentsTableController.get(), &VTRLContainerContentsTableController::deleteContentRequested,
            this, &VTRLAppDataPaneController::deleteContent);
    connect(m_contentsTableController.get(), &VTRLContainerContentsTableController::revealRequested, this,
            &VTRLAppDataPaneController::reveal);

    m_splitView->addWidget(m_containersSide);
    m_splitView->addWidget(m_contentsSide);
    // The divider stays in the middle: it cannot be dragged.
    if (QSplitterHandle* handle = m_splitView->handle(1))
        handle->setEnabled(false);
    // The split view fills the pane and each table its side; the split view lays out its
    // sides itself.
    for (QWidget* filling : {static_cast<QWidget*>(m_splitView), static_cast<QWidget*>(m_containersTable),
                             static_cast<QWidget*>(m_contentsTable)})
        FillingContainer::keepFilling(filling);
    // From here on each resize of the split view halves it again; the direct call below sets the
    // first sizes without waiting for such an event.
    m_splitView->installEventFilter(this);
    layoutSplitView();
    return view;
}

// The resize is only noted here and still passed to the base class, whose answer decides whether
// the event goes on to the split view.
bool VTRLAppDataPaneController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_splitView)
        layoutSplitView();
    return VTRLNibLoadingViewController::eventFilter(watched, event);
}

// Halves the width without the divider and rounds it, so an odd pixel goes to the first side: 800
// wide with a divider of 1 gives 399.5, rounded to 400, and the second side starts at 401 with a
// width of 399. When the bounds are narrower than the divider, both widths are 0.
std::pair<QRectF, QRectF> VTRLAppDataPaneController::splitViewSubviewFrames(const QRectF& bounds,
                                                                            qreal dividerThickness)
{
    const float width = std::max(0.0f, std::round(float(bounds.width() - dividerThickness) * 0.5f));
    const QRectF first(bounds.x(), bounds.y(), width, bounds.height());
    const qreal secondX = bounds.x() + width + dividerThickness;
    const QRectF second(secondX, bounds.y(), std::max<qreal>(0, bounds.right() - secondX), bounds.height());
    return {first, second};
}

void VTRLAppDataPaneController::layoutSplitView()
{
    if (!m_splitView)
        return;
    const auto [first, second] =
        splitViewSubviewFrames(QRectF(m_splitView->rect()), m_splitView->handleWidth());
    m_splitView->setSizes({int(first.width()), int(second.width())});
}

// Ends the pane's part in the search while its widgets still exist: no results reach the list
// after this. Clearing the flag keeps the destructor from withdrawing a second time.
void VTRLAppDataPaneController::willBeClosed()
{
    VTRLAppDataSearchController* search = appDataSearch();
    search->stopSearch(false);
    search->removeDelegate(this);
    m_searchDelegate = false;
    m_contentsTableController->stopObservingContainer();
}

// ---- The lists ---------------------------------------------------------------------------------

void VTRLAppDataPaneController::containersSelectionDidChange()
{
    // Only the first selected container counts. With none selected, the contents table is told to
    // observe null, so it does not stay on the previous container beneath the placeholder.
    const QVariantList selected = m_containersController->selectedObjects();
    const VTRLContainerPtr container =
        selected.isEmpty() ? nullptr : modelObject<VTRLContainer>(selected.first());
    if (!container)
        showPlaceholderView();
    else
        hidePlaceholderView();
    m_contentsTableController->setObservedContainer(container);
}

void VTRLAppDataPaneController::showPlaceholderView()
{
    // Covers only the contents side; the containers list stays usable, and selecting a container
    // there takes the placeholder away again.
    PaneOverlays::putOnTop(m_placeholderView.get(), m_contentsSide);
}

void VTRLAppDataPaneController::hidePlaceholderView()
{
    PaneOverlays::takeAway(m_placeholderView.get());
}

void VTRLAppDataPaneController::pathSearchControllerDidAddResult(VTRLPathSearchController*,
                                                                 const VTRLModelObjectPtr& result)
{
    m_containersController->addObject(VTRLModelObject::variant(result));
}

void VTRLAppDataPaneController::pathSearchControllerDidRemoveResult(VTRLPathSearchController*,
                                                                    const VTRLModelObjectPtr& result)
{
    // performDeletion() does not touch the list itself. It tells the search what has gone, and a
    // container's row leaves here when the search reports the removal.
    m_containersController->removeObject(VTRLModelObject::variant(result));
}

// ---- The containers table ----------------------------------------------------------------------

QString VTRLAppDataPaneController::typeSelectStringForContainerAtRow(int row) const
{
    // The arranged objects are in the order of the table's rows, so the row number can be used
    // directly. A row out of range yields no container and thus an empty string.
    const auto container = modelObject<VTRLContainer>(m_containersController->arrangedObjects().value(row));
    if (!container)
        return {};
    // Typing matches the localized name, with the plain file name standing in when there is none.
    const QString localized = container->localizedFilename();
    return localized.isEmpty() ? container->filename() : localized;
}

void VTRLAppDataPaneController::scrollSelectionToVisibleInContainersTable()
{
    // A negative index means that nothing is selected, and the table then stays where it is.
    const int index = m_containersController->selectionIndex();
    if (index >= 0)
        m_containersTable->scrollRowToVisible(index);
}

// ---- Actions -------------------------------------------------------------------------------------

void VTRLAppDataPaneController::deleteAll(const VTRLContainerPtr& container)
{
    // Counted before any confirmation, so the counter tells how often deletion was asked for, not
    // how often it was carried out.
    count(kContainerDeleteCountKey);
    if (container)
        performDeletion(container);
}

void VTRLAppDataPaneController::deleteContent(const VTRLContainerContentPtr& content)
{
    count(kContainerContentDeleteCountKey);
    if (content)
        performDeletion(content);
}

// A part is shown by its directory and a container by its own folder. For another object the URL
// stays empty, which is not a local file, so nothing is opened.
void VTRLAppDataPaneController::reveal(const VTRLModelObjectPtr& object)
{
    QUrl url;
    if (const auto content = std::dynamic_pointer_cast<VTRLContainerContent>(object))
        url = content->directoryURL();
    else if (const auto container = std::dynamic_pointer_cast<VTRLContainer>(object))
        url = container->url();
    if (url.isLocalFile())
        platform::Workspace::selectFile(url.toLocalFile());
}

// Handles both a whole container and a single part of one; exactly one of the two casts is
// expected to succeed, and the rest of the method branches on container. It prepares the items and
// the confirmation, then leaves asking and deleting to the path operation controller.
void VTRLAppDataPaneController::performDeletion(const VTRLModelObjectPtr& object)
{
    const auto container = std::dynamic_pointer_cast<VTRLContainer>(object);
    const auto content = std::dynamic_pointer_cast<VTRLContainerContent>(object);
    if (!container && !content)
        return;
    QVariantList items;
    // A container goes as one item, while a part is spread over its root paths and may give
    // several. A part with three root paths makes three items, and the delete warning then names
    // 3.
    if (container) {
        items.append(VTRLModelObject::variant(container));
    } else {
        for (const VTRLPathPtr& path : VTRLSortedMembers(content->rootPaths()))
            items.append(VTRLModelObject::variant(path));
    }

    // Stays null once the user has chosen not to be warned again; the completion below has to
    // allow for that.
    std::shared_ptr<VTRLMessageDialog> dialog;
    if (!platform::UserDefaults::standard().boolValue(QLatin1String(kWarningHiddenKey))) {
        dialog = VTRLMessageDialog::dialog();
        if (m_moveFilesToTrash) {
            // A move to the Trash says what goes, how much it holds, and where.
            const QString what = VTRLPathOperationController::itemsDescription(items);
            if (container) {
                dialog->setTitle(KitStrings::localizedFormat(
                    QStringLiteral("_APP_DATA_PANE_MOVE_CONTAINER_TO_TRASH_LABEL_"), {container->name()}));
                dialog->setMessage(KitStrings::localizedFormat(
                    QStringLiteral("_APP_DATA_PANE_MOVE_CONTAINER_TO_TRASH_MESSAGE_"),
                    {container->name(), what}));
            } else {
                dialog->setTitle(KitStrings::localizedFormat(
                    QStringLiteral("_PATH_OPERATION_CONTROLLER_MOVE_ITEMS_TO_TRASH_LABEL_"), {what}));
                dialog->setMessage(text("_APP_DATA_PANE_MOVE_TO_TRASH_WARNING_"));
            }
            dialog->setConfirmButtonTitle(text("_MOVE_TO_TRASH_"));
        } else {
            if (container) {
                dialog->setTitle(text("_APP_DATA_PANE_DELETE_CONTAINER_LABEL_"));
                dialog->setMessage(KitStrings::localizedFormat(
                    QStringLiteral("_APP_DATA_PANE_DELETE_CONTAINER_MESSAGE_"), {container->name()}));
            } else {
                dialog->setTitle(text("_PARH_OPERATION_CONTROLLER_DELETE_FILES_LABEL"));
                dialog->setMessage(KitStrings::localizedFormat(
                    QStringLiteral("_APP_DATA_PANE_DELETE_WARNING_"), {QString::number(items.size())}));
            }
            dialog->setConfirmButtonTitle(text("_DELETE_"));
        }
        dialog->setShowCheckBox(true);
        // The check box starts clear, so the warning is switched off only by the user's own tick.
        dialog->setCheckBoxState(0);
        dialog->setCheckBoxTitle(text("_DO_NOT_WARN_AGAIN_"));
        dialog->setDenyButtonTitle(text("_CANCEL_"));
    }

    // Without an installed controller nothing is deleted and the prepared dialog is dropped
    // unseen.
    VTRLPathOperationController* batch = VTRLPaneHost::installedPathOperationController();
    if (!batch)
        return;
    // The operation may finish after the pane has been destroyed. The completion therefore goes
    // through this guarded pointer and otherwise uses only what it has captured or can reach
    // without the pane.
    const QPointer<VTRLAppDataPaneController> self(this);
    const int operation = m_moveFilesToTrash ? kMoveToTrashOperation : kDeleteOperation;
    batch->performDeleteOperation(
        operation, items, dialog, [self, dialog, container](const QVariantMap& result) {
            // The captured dialog stays alive until here, so its check box can still be read after
            // it has closed.
            if (dialog && dialog->checkBoxState() == 1)
                platform::UserDefaults::standard().setValue(QLatin1String(kWarningHiddenKey), true);
            // Only the objects listed in the result are reported to the search, so items that were
            // not deleted stay among its results.
            const QList<VTRLModelObjectPtr> deleted = VTRLPathOperationController::deletedObjects(
                result.value(QLatin1String(VTRLPathOperationController::kDeletedPathsKey)).toList());
            if (!deleted.isEmpty())
                appDataSearch()->notePathsWereDeleted(deleted);
            // The container is null when only a part was deleted, so the offer follows only the
            // deletion of a whole container, and only when its application is known. The shared
            // pointer keeps the container usable after its row has gone.
            if (container && container->application().isValid()) {
                // After the completion has returned; a pane that is gone by then asks nothing.
                QTimer::singleShot(0, self.data(), [self, container] {
                    if (self)
                        self->askForRelatedFilesSearch(container);
                });
            }
        });
}

void VTRLAppDataPaneController::askForRelatedFilesSearch(const VTRLContainerPtr& container)
{
    auto dialog = VTRLMessageDialog::dialog();
    dialog->setTitle(text("_APP_DATA_PANE_OPEN_RELATED_FILES_MESSAGE_LABEL_"));
    dialog->setMessage(text("_APP_DATA_PANE_OPEN_RELATED_FILES_MESSAGE_TEXT_"));
    dialog->setConfirmButtonTitle(text("_SEARCH_"));
    dialog->setDenyButtonTitle(text("_CANCEL_"));
    // The answer needs the container and not the pane, so it still works if the pane is closed
    // while the dialog is open. The host and its switcher are looked up only once the answer
    // arrives.
    dialog->beginModalForWindow(nullptr, [container](int result) {
        const QUrl application = container ? container->application() : QUrl();
        VTRLPaneHost* mainController = VTRLPaneHost::installed();
        VTRLPaneSelectionController* switcher =
            mainController ? mainController->paneSelectionController() : nullptr;
        // Switches panes only on a confirmed answer with a valid application and a switcher to
        // carry it out; in each other case the dialog just closes.
        if (result != VTRLMessageDialog::kConfirmTag || !application.isValid() || !switcher)
            return;
        const VTRLPaneController* active = switcher->activePaneController();
        const VTRLPaneDescriptionPtr more = switcher->paneDescriptionFactory().morePaneDescriptionGroup();
        // Judged by the pane that is active at the time of the answer. If it is the "more" group
        // the opener is kOpenerMore; any other pane, or none at all, gives kOpenerCleanUp.
        const bool fromMore = active && active->paneDescription() && active->paneDescription()->isEqual(more);
        switcher->selectPaneForPath(
            QStringLiteral("applications"),
            QVariantMap{{QStringLiteral("application"), application},
                        {QStringLiteral("opener"), QLatin1String(fromMore ? kOpenerMore : kOpenerCleanUp)}});
    });
}
