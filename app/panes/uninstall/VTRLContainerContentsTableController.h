#pragma once

#include "app/kit/tables/VTRLTableViewDataSource.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"

#include "core/model/VTRLContainer.h"
#include "core/model/VTRLContainerContent.h"
#include "core/model/VTRLModelObject.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;
class VTRLKeyPathObserver;

// The data source and delegate of the App Data pane's contents table: the parts of one
// container sorted by kind, then a null entry for the delete-all row. The container is
// observed for "containerContents", so that a part the search drops leaves the list.
//
// Rows cannot be selected. The last row is the delete-all row, the table's only group row,
// with a button for the whole container and no menu; a deletable part has a delete button
// and a menu (Delete, Reveal); parts of the rest (kind 0) have neither. What the user asks
// for there is reported through the signals; the pane acts on it.
//
// Neither the table nor the menu's parent is owned; the menu belongs to its parent widget.
// Main thread only.
class VTRLContainerContentsTableController : public QObject,
                                             public VTRLTableViewDataSource,
                                             public VTRLTableViewDelegate
{
    Q_OBJECT

public:
    static constexpr char kContentViewIdentifier[] = "contentView";
    static constexpr char kDeleteButtonViewIdentifier[] = "deleteButtonTableCellView";
    // Row heights.
    static constexpr int kContentRowHeight = 40;
    static constexpr int kDeleteAllRowHeight = 48;
    // The accent blue of the kinds' icons.
    static QColor contentIconColor();

    // Registers the table's cell views and becomes its data source and delegate; the
    // parts' menu is made as a child of menuParent.
    VTRLContainerContentsTableController(VTRLTableView* table, QWidget* menuParent,
                                         QObject* parent = nullptr);
    // Leaves the table and stops observing.
    ~VTRLContainerContentsTableController() override;

    // Lists the container's parts and observes it; null empties the list.
    void setObservedContainer(const VTRLContainerPtr& container);
    // The container now observed; null without one (or after stopObservingContainer()).
    VTRLContainerPtr observedContainer() const { return m_observedContainer; }
    // Stops observing; the rows stay until the next change.
    void stopObservingContainer();
    // The observed container's parts changed: reads them again and reloads the table.
    void containerContentsDidChange();
    // The observed container's parts by kind, then a null entry; empty without a container
    // or parts.
    QVariantList cachedContents() const { return m_cachedContents; }

    // The parts' menu and its items; the items' data is the part the menu was opened for.
    QMenu* contentsMenu() const { return m_contentsMenu; }
    QAction* deleteContentMenuItem() const { return m_deleteContentMenuItem; }
    QAction* revealContentMenuItem() const { return m_revealContentMenuItem; }

    // VTRLTableViewDataSource.
    int numberOfRowsInTableView(VTRLTableView* table) override;
    QVariant tableViewObjectValueForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column,
                                                   int row) override;
    // VTRLTableViewDelegate.
    bool tableViewShouldSelectRow(VTRLTableView* table, int row) override;
    bool tableViewIsGroupRow(VTRLTableView* table, int row) const;
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    std::optional<int> tableViewHeightOfRow(VTRLTableView* table, int row) override;
    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row) override;
    // The pane's own menu, aimed at the row's part; none for the rest and the delete-all row.
    QMenu* tableViewMenuForRow(VTRLTableView* table, int row) override;

signals:
    // The delete-all row's button, with the container the row was made for.
    void deleteAllRequested(const VTRLContainerPtr& container);
    // A part's delete button or its menu's Delete.
    void deleteContentRequested(const VTRLContainerContentPtr& content);
    // A part's menu's Reveal.
    void revealRequested(const VTRLModelObjectPtr& object);

private:
    QPointer<VTRLTableView> m_table;
    QVariantList m_cachedContents;
    VTRLContainerPtr m_observedContainer;
    std::unique_ptr<VTRLKeyPathObserver> m_containerObserver;
    QPointer<QMenu> m_contentsMenu;
    QPointer<QAction> m_revealContentMenuItem;
    QPointer<QAction> m_deleteContentMenuItem;
};
