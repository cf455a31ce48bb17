#include "app/panes/uninstall/VTRLAppDataPaneController.h"

#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/bindings/VTRLKeyPathObserver.h"
#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/cells/VTRLSVGButtonCell.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/kit/views/VTRLQuickLookPreviewItem.h"
#include "app/kit/views/VTRLSplitView.h"
#include "app/operations/VTRLPathOperationController.h"
#include "app/panes/common/PaneOverlays.h"
#include "app/panes/common/VTRLPanePlaceholderView.h"
#include "app/panes/uninstall/ContainerContentDisplay.h"
#include "app/panes/uninstall/UninstallPaneRows.h"
#include "app/panes/uninstall/VTRLAppDataContentTableCellView.h"
#include "app/panes/uninstall/VTRLContainerValueTransformer.h"
#include "app/panes/uninstall/VTRLContainersTableDelegate.h"
#include "app/panes/uninstall/VTRLDeleteButtonTableCellView.h"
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

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr char kNameKey[] = "name";
constexpr char kContainerColumn[] = "container";
constexpr char kContentColumn[] = "content";
constexpr char kContainerContentsKey[] = "containerContents";
constexpr char kOpenerMore[] = "more.freeDiskSpace.containers";
constexpr char kOpenerCleanUp[] = "cleanUp";

using KitStrings::text;

void count(const char* key)
{
    if (OrbeckStats* stats = OrbeckStats::sharedStats())
        stats->incrementCounterForStatsKey(QLatin1String(key));
}

template <class T> std::shared_ptr<T> modelObject(const QVariant& value)
{
    return std::dynamic_pointer_cast<T>(VTRLModelObject::fromVariant(value));
}

// The parts of a container, sorted by kind.
QVariantList sortedContents(const VTRLContainer& container)
{
    QList<VTRLContainerContentPtr> parts(container.contents().begin(), container.contents().end());
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
        if (a->type() != b->type())
            return a->type() < b->type();
        return a->sortKey() < b->sortKey();
    });
    return VTRLModelObject::variants(parts);
}

} // namespace

QColor VTRLAppDataPaneController::contentIconColor()
{
    return QColor::fromRgbF(13 / 255.0f, 139 / 255.0f, 248 / 255.0f, 1.0f);
}

VTRLAppDataSearchController* VTRLAppDataPaneController::appDataSearch()
{
    return VTRLBasePathSearchController::controller<VTRLAppDataSearchController>();
}

VTRLAppDataPaneController::VTRLAppDataPaneController(QWidget* container,
                                                     const VTRLPaneDescriptionPtr& description)
    : m_paneDescription(description)
{
    initWithContainer(container);
    m_placeholderView = std::make_unique<VTRLPanePlaceholderView>(QRect(), description);
    m_placeholderView->setInfoString(text("_APP_DATA_PANE_PLACEHOLDER_INFO_LABEL_"));
    m_moveFilesToTrash = true;
    m_deleteContentMenuItem->setText(text("_DELETE_"));
    m_revealContentMenuItem->setText(text("_REVEAL_IN_FINDER_"));

    m_containersTableDelegate = new VTRLContainersTableDelegate(this, m_containersController, this);
    m_containersTable->setDelegate(m_containersTableDelegate);
    m_contentsTable->registerCellViewFactory(QLatin1String(kDeleteButtonViewIdentifier), [] {
        return std::make_unique<VTRLDeleteButtonTableCellView>();
    });
    connect(m_containersController, &VTRLArrayController::selectionChanged, this,
            &VTRLAppDataPaneController::containersSelectionDidChange);
    m_containersController->setSortDescriptors({VTRLSortDescriptor(
        QLatin1String(kNameKey), true, VTRLSortDescriptor::Comparison::LocalizedCaseInsensitive)});

    VTRLAppDataSearchController* search = appDataSearch();
    QVariantList results;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(search->results()))
        results.append(VTRLModelObject::variant(result));
    m_containersController->addObjects(results);
    search->addDelegate(this);
    m_searchDelegate = true;
    if (!search->didRun())
        search->startSearch();
    showPlaceholderView();
}

VTRLAppDataPaneController::~VTRLAppDataPaneController()
{
    if (m_searchDelegate)
        appDataSearch()->removeDelegate(this);
    stopObservingContainer();
    if (m_containersTable)
        m_containersTable->setDelegate(nullptr);
    if (m_contentsTable) {
        m_contentsTable->setDelegate(nullptr);
        m_contentsTable->setDataSource(nullptr);
    }
}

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
    auto* model = new VTRLArrayControllerModel(m_containersController,
                                               {{QLatin1String(kContainerColumn), QStringLiteral("self"),
                                                 &VTRLContainerValueTransformer::transformedValue}},
                                               m_containersTable);
    m_containersTable->setModel(model);
    model->setSelectionModel(m_containersTable->selectionModel());
    m_containersTable->registerCellViewFactory(QLatin1String(kContainerColumn), [] {
        auto view = UninstallPaneRows::makePathCellView(VTRLPathCell::kFilesizeSupplement);
        if (VTRLCellViewElement* field =
                view->elementWithIdentifier(QLatin1String(UninstallPaneRows::kPathField)))
            field->bindToolTip(QStringLiteral("self"), &VTRLContainerValueTransformer::transformedValue);
        return view;
    });
    m_containersTable->setQuickLookPreviewDataSource(this);
    m_containersTable->header()->setStretchLastSection(true);

    // The contents side.
    m_contentsSide = new QWidget();
    m_contentsTable = new VTRLTableView(m_contentsSide);
    m_contentsTable->setHeaderHidden(true);
    m_contentsTable->setRowHeight(kContentRowHeight);
    m_contentsTable->addTableColumn(new VTRLTableColumn(QLatin1String(kContentColumn)));
    m_contentsTable->registerCellViewFactory(QLatin1String(kContentViewIdentifier), [] {
        return std::make_unique<VTRLAppDataContentTableCellView>();
    });
    m_contentsTable->setDataSource(this);
    m_contentsTable->setDelegate(this);
    m_contentsTable->header()->setStretchLastSection(true);

    m_contentsMenu = new QMenu(view);
    m_deleteContentMenuItem = m_contentsMenu->addAction(QString());
    m_revealContentMenuItem = m_contentsMenu->addAction(QString());
    connect(m_deleteContentMenuItem, &QAction::triggered, this, [this] {
        deleteContent(
            std::dynamic_pointer_cast<VTRLContainerContent>(representedObject(m_deleteContentMenuItem)));
    });
    connect(m_revealContentMenuItem, &QAction::triggered, this,
            [this] { reveal(representedObject(m_revealContentMenuItem)); });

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
    m_splitView->installEventFilter(this);
    layoutSplitView();
    return view;
}

bool VTRLAppDataPaneController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_splitView)
        layoutSplitView();
    return VTRLNibLoadingViewController::eventFilter(watched, event);
}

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

void VTRLAppDataPaneController::willBeClosed()
{
    VTRLAppDataSearchController* search = appDataSearch();
    search->stopSearch(false);
    search->removeDelegate(this);
    m_searchDelegate = false;
    stopObservingContainer();
}

// ---- The lists ---------------------------------------------------------------------------------

void VTRLAppDataPaneController::stopObservingContainer()
{
    m_containerObserver.reset();
    m_observedContainer.reset();
}

void VTRLAppDataPaneController::containersSelectionDidChange()
{
    stopObservingContainer();
    const QVariantList selected = m_containersController->selectedObjects();
    const VTRLContainerPtr container =
        selected.isEmpty() ? nullptr : modelObject<VTRLContainer>(selected.first());
    if (!container) {
        showPlaceholderView();
    } else {
        hidePlaceholderView();
        m_observedContainer = container;
        m_containerObserver = std::make_unique<VTRLKeyPathObserver>(VTRLModelObject::variant(container),
                                                                    QLatin1String(kContainerContentsKey));
        connect(m_containerObserver.get(), &VTRLKeyPathObserver::changed, this,
                &VTRLAppDataPaneController::containerContentsDidChange);
    }
    containerContentsDidChange();
}

void VTRLAppDataPaneController::containerContentsDidChange()
{
    m_cachedContents.clear();
    if (m_observedContainer && !m_observedContainer->contents().empty()) {
        m_cachedContents = sortedContents(*m_observedContainer);
        m_cachedContents.append(QVariant());
    }
    m_contentsTable->reloadData();
}

void VTRLAppDataPaneController::showPlaceholderView()
{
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
    m_containersController->removeObject(VTRLModelObject::variant(result));
}

// ---- The contents table ------------------------------------------------------------------------

int VTRLAppDataPaneController::numberOfRowsInTableView(VTRLTableView*)
{
    return int(m_cachedContents.size());
}

QVariant VTRLAppDataPaneController::tableViewObjectValueForTableColumnRow(VTRLTableView*, VTRLTableColumn*,
                                                                          int row)
{
    return m_cachedContents.value(row);
}

bool VTRLAppDataPaneController::tableViewShouldSelectRow(VTRLTableView* table, int)
{
    return table == m_containersTable;
}

bool VTRLAppDataPaneController::tableViewIsGroupRow(VTRLTableView* table, int row) const
{
    return table == m_contentsTable && row >= 0 && row == int(m_cachedContents.size()) - 1;
}

std::unique_ptr<VTRLTableCellView>
VTRLAppDataPaneController::tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn*, int row)
{
    if (table != m_contentsTable || row < 0 || row >= m_cachedContents.size())
        return nullptr;
    if (tableViewIsGroupRow(table, row)) {
        auto view = table->makeViewWithIdentifier(QLatin1String(kDeleteButtonViewIdentifier));
        auto* deleteAllView = dynamic_cast<VTRLDeleteButtonTableCellView*>(view.get());
        if (!deleteAllView)
            return view;
        VTRLLightButtonCell* cell = deleteAllView->deleteButtonCell();
        cell->setTitle(text("_APP_DATA_PANE_DELETE_ALL_LABEL_"));
        cell->setRepresentedObject(VTRLModelObject::variant(m_observedContainer));
        const QPointer<VTRLAppDataPaneController> self(this);
        deleteAllView->deleteButton()->setAction([self](VTRLCellViewElement& element) {
            if (self)
                self->deleteAll(modelObject<VTRLContainer>(element.buttonCell()->representedObject()));
        });
        deleteAllView->layoutElements(deleteAllView->bounds());
        return view;
    }
    auto view = table->makeViewWithIdentifier(QLatin1String(kContentViewIdentifier));
    auto* contentView = dynamic_cast<VTRLAppDataContentTableCellView*>(view.get());
    const auto content = modelObject<VTRLContainerContent>(m_cachedContents.value(row));
    if (!contentView || !content)
        return view;
    const bool deletable = ContainerContentDisplay::isDeletable(content->type());
    contentView->deleteButton()->setHidden(!deletable);
    if (deletable) {
        static_cast<VTRLSVGButtonCell*>(contentView->deleteButton()->buttonCell())
            ->setSvgData(SVGData::svgNamed(QStringLiteral("RoundedDeleteIcon.svg")));
        const QPointer<VTRLAppDataPaneController> self(this);
        contentView->deleteButton()->setAction([self](VTRLCellViewElement& element) {
            if (self && element.cellView())
                self->deleteContent(modelObject<VTRLContainerContent>(element.cellView()->objectValue()));
        });
    }
    if (const auto* type = ContainerContentDisplay::contentType(content->type())) {
        if (auto icon = SVGData::svgNamed(QLatin1String(type->iconName))) {
            icon->setMainColor(contentIconColor());
            contentView->svgView()->setSvgData(icon);
        }
    }
    return view;
}

std::optional<int> VTRLAppDataPaneController::tableViewHeightOfRow(VTRLTableView* table, int row)
{
    if (table != m_contentsTable)
        return std::nullopt;
    return tableViewIsGroupRow(table, row) ? kDeleteAllRowHeight : kContentRowHeight;
}

bool VTRLAppDataPaneController::tableViewShouldOpenMenuForRow(VTRLTableView* table, int row)
{
    return table == m_contentsTable && row >= 0 && row < int(m_cachedContents.size()) - 1;
}

QMenu* VTRLAppDataPaneController::tableViewMenuForRow(VTRLTableView* table, int row)
{
    if (!tableViewShouldOpenMenuForRow(table, row))
        return nullptr;
    const auto content = modelObject<VTRLContainerContent>(m_cachedContents.value(row));
    if (!content || !ContainerContentDisplay::isDeletable(content->type()))
        return nullptr;
    const QVariant object = VTRLModelObject::variant(content);
    m_deleteContentMenuItem->setData(object);
    m_revealContentMenuItem->setData(object);
    return m_contentsMenu;
}

QString VTRLAppDataPaneController::typeSelectStringForContainerAtRow(int row) const
{
    const auto container = modelObject<VTRLContainer>(m_containersController->arrangedObjects().value(row));
    if (!container)
        return {};
    const QString localized = container->localizedFilename();
    return localized.isEmpty() ? container->filename() : localized;
}

void VTRLAppDataPaneController::scrollSelectionToVisibleInContainersTable()
{
    const int index = m_containersController->selectionIndex();
    if (index >= 0)
        m_containersTable->scrollRowToVisible(index);
}

// ---- Actions -------------------------------------------------------------------------------------

VTRLModelObjectPtr VTRLAppDataPaneController::representedObject(const QAction* item)
{
    return item ? VTRLModelObject::fromVariant(item->data()) : nullptr;
}

void VTRLAppDataPaneController::deleteAll(const VTRLContainerPtr& container)
{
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

void VTRLAppDataPaneController::performDeletion(const VTRLModelObjectPtr& object)
{
    const auto container = std::dynamic_pointer_cast<VTRLContainer>(object);
    const auto content = std::dynamic_pointer_cast<VTRLContainerContent>(object);
    if (!container && !content)
        return;
    QVariantList items;
    if (container) {
        items.append(VTRLModelObject::variant(container));
    } else {
        for (const VTRLPathPtr& path : VTRLSortedMembers(content->rootPaths()))
            items.append(VTRLModelObject::variant(path));
    }

    std::shared_ptr<VTRLMessageDialog> dialog;
    if (!platform::UserDefaults::standard().boolValue(QLatin1String(kWarningHiddenKey))) {
        dialog = VTRLMessageDialog::dialog();
        if (container) {
            dialog->setTitle(text("_APP_DATA_PANE_DELETE_CONTAINER_LABEL_"));
            dialog->setMessage(KitStrings::localizedFormat(
                QStringLiteral("_APP_DATA_PANE_DELETE_CONTAINER_MESSAGE_"), {container->name()}));
        } else {
            dialog->setTitle(text("_PARH_OPERATION_CONTROLLER_DELETE_FILES_LABEL"));
            dialog->setMessage(KitStrings::localizedFormat(QStringLiteral("_APP_DATA_PANE_DELETE_WARNING_"),
                                                           {QString::number(items.size())}));
        }
        dialog->setShowCheckBox(true);
        dialog->setCheckBoxState(0);
        dialog->setCheckBoxTitle(text("_DO_NOT_WARN_AGAIN_"));
        dialog->setConfirmButtonTitle(text("_DELETE_"));
        dialog->setDenyButtonTitle(text("_CANCEL_"));
    }

    VTRLPaneHost* mainController = VTRLPaneHost::installed();
    VTRLPathOperationController* batch = mainController ? mainController->pathOperationController() : nullptr;
    if (!batch)
        return;
    const QPointer<VTRLAppDataPaneController> self(this);
    const int operation = m_moveFilesToTrash ? kMoveToTrashOperation : kDeleteOperation;
    batch->performDeleteOperation(
        operation, items, dialog, [self, dialog, container](const QVariantMap& result) {
            if (dialog && dialog->checkBoxState() == 1)
                platform::UserDefaults::standard().setValue(QLatin1String(kWarningHiddenKey), true);
            const QList<VTRLModelObjectPtr> deleted = VTRLPathOperationController::deletedObjects(
                result.value(QLatin1String(VTRLPathOperationController::kDeletedPathsKey)).toList());
            if (!deleted.isEmpty())
                appDataSearch()->notePathsWereDeleted(deleted);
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
    dialog->beginModalForWindow(nullptr, [container](int result) {
        const QUrl application = container ? container->application() : QUrl();
        VTRLPaneHost* mainController = VTRLPaneHost::installed();
        VTRLPaneSelectionController* switcher =
            mainController ? mainController->paneSelectionController() : nullptr;
        if (result != VTRLMessageDialog::kConfirmTag || !application.isValid() || !switcher)
            return;
        const VTRLPaneController* active = switcher->activePaneController();
        const VTRLPaneDescriptionPtr more = switcher->paneDescriptionFactory().morePaneDescriptionGroup();
        const bool fromMore = active && active->paneDescription() && active->paneDescription()->isEqual(more);
        switcher->selectPaneForPath(
            QStringLiteral("applications"),
            QVariantMap{{QStringLiteral("application"), application},
                        {QStringLiteral("opener"), QLatin1String(fromMore ? kOpenerMore : kOpenerCleanUp)}});
    });
}

// ---- The preview panel ---------------------------------------------------------------------------

int VTRLAppDataPaneController::numberOfQuickLookItemsInTableView(VTRLTableViewBase*)
{
    return int(m_containersController->selectedObjects().size());
}

std::shared_ptr<VTRLQuickLookPreviewItem>
VTRLAppDataPaneController::tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase*, int index)
{
    const QVariant object = m_containersController->selectedObjects().value(index);
    const auto container = modelObject<VTRLContainer>(object);
    if (!container)
        return nullptr;
    return VTRLQuickLookPreviewItem::previewItemWithURL(container->url(), object);
}

QRect VTRLAppDataPaneController::tableViewScreenRectForPreviewItem(
    VTRLTableViewBase* table, const std::shared_ptr<VTRLQuickLookPreviewItem>& item)
{
    if (!item || !table)
        return {};
    const VTRLModelObjectPtr object = VTRLModelObject::fromVariant(item->representedObject());
    const QVariantList arranged = m_containersController->arrangedObjects();
    int row = -1;
    for (int index = 0; index < arranged.size() && row < 0; ++index) {
        if (object && VTRLModelObject::fromVariant(arranged.at(index)) == object)
            row = index;
    }
    const QRect rect = table->rectOfRow(row);
    if (row < 0 || rect.isNull())
        return {};
    return QRect(table->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}
