#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/panes/diskspace/VTRLDuplicatesGroupsFilterViewControllerDelegate.h"

#include <QObject>
#include <QPointer>

#include <memory>

class RepeatedTitles;
class VTRLArrayController;
class VTRLDuplicatesGroup;
class VTRLDuplicatesGroupsFilterViewController;
class VTRLTableView;

// The duplicate files pane's list of groups: sets up its one-column table over the pane's
// sorted and filtered groups controller, is that table's delegate, and applies the filter
// popover's choices to the groups controller. It signals every change of the selection
// (selectionDidChange) and, around every change of the filter that is heard,
// filterWillChange and filterDidChange, so that the pane's preview and placeholders follow
// the list. Rows whose titles (their first files' names) repeat in the list show their
// folder as well. Main thread only.
class VTRLDuplicatesGroupsTableController : public QObject,
                                            public VTRLTableViewDelegate,
                                            public VTRLDuplicatesGroupsFilterViewControllerDelegate
{
    Q_OBJECT

public:
    // Sets the table up (rows of VTRLDuplicatesGroupTableCellView, at most one selected)
    // over the groups and becomes its delegate. Neither is owned; both outlive this.
    VTRLDuplicatesGroupsTableController(VTRLTableView* table, VTRLArrayController* groups,
                                        QObject* parent = nullptr);
    ~VTRLDuplicatesGroupsTableController() override;

    VTRLTableView* tableView() const { return m_table; }
    // The one selected group; null for none or several.
    std::shared_ptr<VTRLDuplicatesGroup> selectedGroup() const;
    // The largest width a listed group's row needs to show its texts whole, measured in
    // rows of that width; 0 for an empty list.
    qreal fittingWidth(qreal rowWidth) const;
    // Scrolls the selected group's row into view.
    void scrollSelectionToVisible();
    // The titles that more than one shown group has.
    const RepeatedTitles& repeatedTitles() const { return *m_repeatedTitles; }

    // The filter whose choices the list follows: this becomes its delegate and its
    // predicate applies at once, without the signals. Not owned.
    void setFilterViewController(VTRLDuplicatesGroupsFilterViewController* filter);
    // Back to the filter's defaults: heard as any change of the filter is, or (quiet)
    // applied without the signals.
    void resetFilter(bool quiet);

    // ---- The table's delegate -------------------------------------------------------------
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row) override;
    void scrollSelectionToVisibleInTableView(VTRLTableView* table) override;

    // ---- The filter's delegate ------------------------------------------------------------
    void duplicatesGroupsFilterViewControllerFilterDidChange(
        VTRLDuplicatesGroupsFilterViewController* controller) override;

protected:
    // The titles are counted again before each picture of the list: a group's first file
    // changes as copies join it or are deleted, which the list does not hear of.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void selectionDidChange();
    void filterWillChange();
    void filterDidChange();

private:
    VTRLTableView* m_table = nullptr;
    VTRLArrayController* m_groups = nullptr;
    QPointer<VTRLDuplicatesGroupsFilterViewController> m_filter;
    // Shared with the rows, which the table may keep after this.
    std::shared_ptr<RepeatedTitles> m_repeatedTitles;
};
