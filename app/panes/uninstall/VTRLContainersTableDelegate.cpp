/*
 * Makes the context menu and the cell views of the containers table and passes type select and
 * scrolling on to the pane. A row number is an index into the controller's arranged objects; it is
 * resolved to a container once, when the menu is made, and the menu's actions keep that container.
 * The pane and the controller are held by guarded pointers and tested before use, since either may
 * be gone while the table still asks.
 */
#include "app/panes/uninstall/VTRLContainersTableDelegate.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableView.h"
#include "app/panes/uninstall/VTRLAppDataPaneController.h"

#include "core/model/VTRLContainer.h"

#include <QMenu>

VTRLContainersTableDelegate::VTRLContainersTableDelegate(VTRLAppDataPaneController* paneController,
                                                         VTRLArrayController* arrayController,
                                                         QObject* parent)
    : QObject(parent), m_paneController(paneController), m_arrayController(arrayController)
{}

VTRLContainersTableDelegate::~VTRLContainersTableDelegate() = default;

bool VTRLContainersTableDelegate::tableViewShouldOpenMenuForRow(VTRLTableView*, int row)
{
    return row >= 0;
}

QMenu* VTRLContainersTableDelegate::tableViewMenuForRow(VTRLTableView*, int row)
{
    if (row < 0 || !m_arrayController || !m_paneController)
        return nullptr;
    const auto container = std::dynamic_pointer_cast<VTRLContainer>(
        VTRLModelObject::fromVariant(m_arrayController->arrangedObjects().value(row)));
    if (!container)
        return nullptr;
    // Without a parent: the table owns the menu and deletes it once it has closed.
    auto* menu = new QMenu();
    // The actions capture this guarded pointer and the shared container, not the row, so a list
    // that changes while the menu is open cannot redirect Delete to another container. A pane set
    // later with setPaneController() does not affect a menu already made.
    const QPointer<VTRLAppDataPaneController> pane = m_paneController;
    QAction* deleteItem = menu->addAction(KitStrings::localizedString(QStringLiteral("_DELETE_")));
    deleteItem->setData(VTRLModelObject::variant(container));
    // The pane is also the connection's context, so Qt drops the connection when the pane is
    // destroyed.
    connect(deleteItem, &QAction::triggered, m_paneController, [pane, container] {
        if (pane)
            pane->deleteAll(container);
    });
    QAction* revealItem = menu->addAction(KitStrings::localizedString(QStringLiteral("_REVEAL_IN_FINDER_")));
    revealItem->setData(VTRLModelObject::variant(container));
    connect(revealItem, &QAction::triggered, m_paneController, [pane, container] {
        if (pane)
            pane->reveal(container);
    });
    return menu;
}

std::unique_ptr<VTRLTableCellView>
VTRLContainersTableDelegate::tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column,
                                                            int)
{
    // The column's identifier doubles as the cell view's, so a view must be registered with the
    // table under the same name.
    return column ? table->makeViewWithIdentifier(column->identifier()) : nullptr;
}

std::optional<QString>
VTRLContainersTableDelegate::tableViewTypeSelectStringForTableColumnRow(VTRLTableView*, VTRLTableColumn*,
                                                                        int row)
{
    if (!m_paneController)
        return std::nullopt;
    return m_paneController->typeSelectStringForContainerAtRow(row);
}

void VTRLContainersTableDelegate::scrollSelectionToVisibleInTableView(VTRLTableView*)
{
    if (m_paneController)
        m_paneController->scrollSelectionToVisibleInContainersTable();
}
