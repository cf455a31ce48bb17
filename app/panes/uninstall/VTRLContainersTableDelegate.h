#pragma once

#include "app/kit/tables/VTRLTableViewDelegate.h"

#include <QObject>
#include <QPointer>

class VTRLAppDataPaneController;
class VTRLArrayController;

// The delegate of the App Data pane's containers table: each container's row, its
// context menu (Delete, Reveal, aimed at the pane with the row's container), type select
// by the container's name, and the selection kept in view after a reload. Neither the pane
// nor the array controller is owned.
class VTRLContainersTableDelegate : public QObject, public VTRLTableViewDelegate
{
    Q_OBJECT

public:
    VTRLContainersTableDelegate(VTRLAppDataPaneController* paneController,
                                VTRLArrayController* arrayController, QObject* parent = nullptr);
    ~VTRLContainersTableDelegate() override;

    VTRLAppDataPaneController* paneController() const { return m_paneController; }
    void setPaneController(VTRLAppDataPaneController* controller) { m_paneController = controller; }
    VTRLArrayController* arrayController() const { return m_arrayController; }
    void setArrayController(VTRLArrayController* controller) { m_arrayController = controller; }

    // Every row opens a menu.
    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row) override;
    // "Delete" (deleteAll) and "Reveal" with the row's container; none outside the rows.
    QMenu* tableViewMenuForRow(VTRLTableView* table, int row) override;
    // The container's row: its icon, its name and its size under the name.
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    std::optional<QString> tableViewTypeSelectStringForTableColumnRow(VTRLTableView* table,
                                                                      VTRLTableColumn* column,
                                                                      int row) override;
    void scrollSelectionToVisibleInTableView(VTRLTableView* table) override;

private:
    QPointer<VTRLAppDataPaneController> m_paneController;
    QPointer<VTRLArrayController> m_arrayController;
};
