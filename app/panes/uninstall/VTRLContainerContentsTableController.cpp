/*
 * Shows the parts of one container as table rows, followed by a closing row whose button asks for
 * all of them to be deleted. An observer on the container rebuilds a sorted cache and reloads the
 * table, and row counts and row objects come from that cache, so they agree with each other. The
 * cache ends with an empty entry for the closing row, so the parts occupy rows 0 to size - 2.
 * Nothing is deleted or revealed here: the buttons and the menu emit signals that carry the model
 * object.
 */
#include "app/panes/uninstall/VTRLContainerContentsTableController.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLKeyPathObserver.h"
#include "app/kit/cells/VTRLCellViewElement.h"
#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/cells/VTRLSVGButtonCell.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/panes/uninstall/ContainerContentDisplay.h"
#include "app/panes/uninstall/VTRLAppDataContentTableCellView.h"
#include "app/panes/uninstall/VTRLDeleteButtonTableCellView.h"
#include "app/svg/SVGData.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace {

constexpr char kContainerContentsKey[] = "containerContents";

using KitStrings::text;

template <class T> std::shared_ptr<T> modelObject(const QVariant& value)
{
    // Gives null when the object is of another type, so callers check the result before using it.
    return std::dynamic_pointer_cast<T>(VTRLModelObject::fromVariant(value));
}

// The represented object of a menu item (a model object in its data).
VTRLModelObjectPtr representedObject(const QAction* item)
{
    return item ? VTRLModelObject::fromVariant(item->data()) : nullptr;
}

// The parts of a container, sorted by kind.
QVariantList sortedContents(const VTRLContainer& container)
{
    // The parts are copied, so sorting leaves the container's own order alone.
    QList<VTRLContainerContentPtr> parts(container.contents().begin(), container.contents().end());
    // Type decides first and the sort key only within a type: (2, "a"), (1, "b"), (1, "a") becomes
    // (1, "a"), (1, "b"), (2, "a"). Parts equal in both keep the container's order, so rows do not
    // swap places between reloads.
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
        if (a->type() != b->type())
            return a->type() < b->type();
        return a->sortKey() < b->sortKey();
    });
    return VTRLModelObject::variants(parts);
}

} // namespace

QColor VTRLContainerContentsTableController::contentIconColor()
{
    // fromRgbF expects components from 0 to 1, hence the division of the 8-bit values by 255.
    return QColor::fromRgbF(13 / 255.0f, 139 / 255.0f, 248 / 255.0f, 1.0f);
}

VTRLContainerContentsTableController::VTRLContainerContentsTableController(VTRLTableView* table,
                                                                           QWidget* menuParent,
                                                                           QObject* parent)
    : QObject(parent), m_table(table)
{
    // Both factories are registered before this object becomes data source and delegate, so the
    // identifiers are known by the time the table asks for a row's view.
    m_table->registerCellViewFactory(QLatin1String(kContentViewIdentifier),
                                     [] { return std::make_unique<VTRLAppDataContentTableCellView>(); });
    m_table->registerCellViewFactory(QLatin1String(kDeleteButtonViewIdentifier),
                                     [] { return std::make_unique<VTRLDeleteButtonTableCellView>(); });
    m_table->setDataSource(this);
    m_table->setDelegate(this);

    // One menu serves all the rows. tableViewMenuForRow stores the row's object in the items just
    // before the menu is handed out, and the handlers below read it when an item is triggered.
    m_contentsMenu = new QMenu(menuParent);
    m_deleteContentMenuItem = m_contentsMenu->addAction(text("_DELETE_"));
    m_revealContentMenuItem = m_contentsMenu->addAction(text("_REVEAL_IN_FINDER_"));
    connect(m_deleteContentMenuItem, &QAction::triggered, this, [this] {
        emit deleteContentRequested(
            std::dynamic_pointer_cast<VTRLContainerContent>(representedObject(m_deleteContentMenuItem)));
    });
    connect(m_revealContentMenuItem, &QAction::triggered, this,
            [this] { emit revealRequested(representedObject(m_revealContentMenuItem)); });
}

VTRLContainerContentsTableController::~VTRLContainerContentsTableController()
{
    // Observation ends first, so no change can start a reload during teardown. The table is then
    // told to forget this object, as it can outlive it and would otherwise call a destroyed
    // delegate.
    stopObservingContainer();
    if (m_table) {
        m_table->setDelegate(nullptr);
        m_table->setDataSource(nullptr);
    }
}

// ---- The container -----------------------------------------------------------------------------

void VTRLContainerContentsTableController::setObservedContainer(const VTRLContainerPtr& container)
{
    // The old observer goes before the new container is set, so a late change in the previous one
    // cannot trigger a rebuild.
    stopObservingContainer();
    if (container) {
        m_observedContainer = container;
        m_containerObserver = std::make_unique<VTRLKeyPathObserver>(VTRLModelObject::variant(container),
                                                                    QLatin1String(kContainerContentsKey));
        connect(m_containerObserver.get(), &VTRLKeyPathObserver::changed, this,
                &VTRLContainerContentsTableController::containerContentsDidChange);
    }
    // Runs for a null container too, which empties the table.
    containerContentsDidChange();
}

void VTRLContainerContentsTableController::stopObservingContainer()
{
    // The observer is destroyed while the container it watches is still held here.
    m_containerObserver.reset();
    m_observedContainer.reset();
}

void VTRLContainerContentsTableController::containerContentsDidChange()
{
    m_cachedContents.clear();
    // Without parts the cache stays empty, so no delete-all row appears on its own.
    if (m_observedContainer && !m_observedContainer->contents().empty()) {
        m_cachedContents = sortedContents(*m_observedContainer);
        // The invalid entry stands for the closing row: three parts make four entries, and row 3
        // is the button.
        m_cachedContents.append(QVariant());
    }
    m_table->reloadData();
}

// ---- The table ---------------------------------------------------------------------------------

int VTRLContainerContentsTableController::numberOfRowsInTableView(VTRLTableView*)
{
    return int(m_cachedContents.size());
}

QVariant VTRLContainerContentsTableController::tableViewObjectValueForTableColumnRow(VTRLTableView*,
                                                                                     VTRLTableColumn*,
                                                                                     int row)
{
    // value() returns an invalid QVariant for a row out of range, and the closing row gives the
    // same.
    return m_cachedContents.value(row);
}

bool VTRLContainerContentsTableController::tableViewShouldSelectRow(VTRLTableView*, int)
{
    // Rows are never selected, so every action takes its object from the clicked button or the
    // menu item, not from a selection.
    return false;
}

bool VTRLContainerContentsTableController::tableViewIsGroupRow(VTRLTableView* table, int row) const
{
    // With an empty cache the last index is -1, which the row >= 0 test rules out.
    return table == m_table && row >= 0 && row == int(m_cachedContents.size()) - 1;
}

std::unique_ptr<VTRLTableCellView>
VTRLContainerContentsTableController::tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn*,
                                                                     int row)
{
    // Rejects another table and a row beyond the present cache before anything is looked up.
    if (table != m_table || row < 0 || row >= m_cachedContents.size())
        return nullptr;
    if (tableViewIsGroupRow(table, row)) {
        auto view = table->makeViewWithIdentifier(QLatin1String(kDeleteButtonViewIdentifier));
        auto* deleteAllView = dynamic_cast<VTRLDeleteButtonTableCellView*>(view.get());
        if (!deleteAllView)
            return view;
        VTRLLightButtonCell* cell = deleteAllView->deleteButtonCell();
        cell->setTitle(text("_APP_DATA_PANE_DELETE_ALL_LABEL_"));
        // The button carries the container shown when the row was built, so a click names that one
        // and not whatever is observed by then.
        cell->setRepresentedObject(VTRLModelObject::variant(m_observedContainer));
        // The table keeps its views after this controller may have gone.
        const QPointer<VTRLContainerContentsTableController> self(this);
        deleteAllView->deleteButton()->setAction([self](VTRLCellViewElement& element) {
            if (self)
                emit self->deleteAllRequested(
                    modelObject<VTRLContainer>(element.buttonCell()->representedObject()));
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
    // A part that may not be deleted still gets its row, but without the button.
    contentView->deleteButton()->setHidden(!deletable);
    if (deletable) {
        static_cast<VTRLSVGButtonCell*>(contentView->deleteButton()->buttonCell())
            ->setSvgData(SVGData::svgNamed(QStringLiteral("RoundedDeleteIcon.svg")));
        const QPointer<VTRLContainerContentsTableController> self(this);
        // The content is read from the cell view at the time of the click instead of being
        // captured here, so the signal names the object the cell then holds.
        contentView->deleteButton()->setAction([self](VTRLCellViewElement& element) {
            if (self && element.cellView())
                emit self->deleteContentRequested(
                    modelObject<VTRLContainerContent>(element.cellView()->objectValue()));
        });
    }
    // A kind without display data, or one whose icon cannot be loaded, sets no icon here, and the
    // row is still shown.
    if (const auto* type = ContainerContentDisplay::contentType(content->type())) {
        if (auto icon = SVGData::svgNamed(QLatin1String(type->iconName))) {
            icon->setMainColor(contentIconColor());
            contentView->svgView()->setSvgData(icon);
        }
    }
    return view;
}

std::optional<int> VTRLContainerContentsTableController::tableViewHeightOfRow(VTRLTableView* table, int row)
{
    if (table != m_table)
        return std::nullopt;
    return tableViewIsGroupRow(table, row) ? kDeleteAllRowHeight : kContentRowHeight;
}

bool VTRLContainerContentsTableController::tableViewShouldOpenMenuForRow(VTRLTableView* table, int row)
{
    // Leaves out the closing row, which stands for no single part: with four entries, rows 0 to 2
    // can open a menu.
    return table == m_table && row >= 0 && row < int(m_cachedContents.size()) - 1;
}

QMenu* VTRLContainerContentsTableController::tableViewMenuForRow(VTRLTableView* table, int row)
{
    if (!tableViewShouldOpenMenuForRow(table, row))
        return nullptr;
    const auto content = modelObject<VTRLContainerContent>(m_cachedContents.value(row));
    // For a part that may not be deleted the whole menu is withheld, the reveal item included.
    if (!content || !ContainerContentDisplay::isDeletable(content->type()))
        return nullptr;
    const QVariant object = VTRLModelObject::variant(content);
    // Both items get the same object, replacing that of the row used before. Showing the menu
    // without this step would act on the earlier row's part.
    m_deleteContentMenuItem->setData(object);
    m_revealContentMenuItem->setData(object);
    return m_contentsMenu;
}
