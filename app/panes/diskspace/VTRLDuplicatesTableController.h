#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/kit/views/VTRLQuickLookPreviewDataSource.h"

#include <QObject>
#include <QVariant>

#include <chrono>
#include <memory>

class VTRLArrayController;
class VTRLDuplicatesGroupsTableController;
class VTRLTableView;

// The duplicate files pane's list of the selected group's files: sets up its table over
// the pane's files controller (the file with its box, its modification date, the reveal
// and preview buttons), is that table's delegate and the preview panel's data source, and
// carries out the rows' buttons. Its rows are never selected. The user checks the copies
// to remove; a box that would check the last unchecked file of the group is undone and
// signalled (lastCopyKeptUnchecked). Main thread only.
class VTRLDuplicatesTableController : public QObject,
                                      public VTRLTableViewDelegate,
                                      public VTRLQuickLookPreviewDataSource
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 30;
    // The list has laid out its rows when a measurement runs.
    static constexpr std::chrono::milliseconds kMeasureDelay{10};

    // Sets the table up over the files of the group selected in the groups list and
    // becomes its delegate and preview data source. None is owned; all outlive this.
    VTRLDuplicatesTableController(VTRLTableView* table, VTRLArrayController* duplicates,
                                  VTRLDuplicatesGroupsTableController* groups, QObject* parent = nullptr);
    ~VTRLDuplicatesTableController() override;

    VTRLTableView* tableView() const { return m_table; }

    // ---- The rows' buttons ------------------------------------------------------------------
    // A file's box was clicked and its flag already changed: a box that checked the last
    // unchecked file of the group is undone, and lastCopyKeptUnchecked is signalled.
    void select(const QVariant& file);
    void reveal(const QVariant& file);
    // Opens the preview panel on the file, or closes it when it is open.
    void quickLook(const QVariant& file);

    // Fits the date column to the first listed file's date, kMeasureDelay later; once for
    // the life of the list.
    void updateModificationDateColumnSize();

    // ---- The table's delegate -------------------------------------------------------------
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    bool tableViewShouldSelectRow(VTRLTableView* table, int row) override;
    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row) override;
    // The rows have no selection of their own: the groups list's is scrolled into view.
    void scrollSelectionToVisibleInTableView(VTRLTableView* table) override;

    // ---- Preview of the selected group's files --------------------------------------------
    int numberOfQuickLookItemsInTableView(VTRLTableViewBase* table) override;
    std::shared_ptr<VTRLQuickLookPreviewItem> tableViewQuickLookPreviewItemAtIndex(VTRLTableViewBase* table,
                                                                                   int index) override;
    QRect tableViewScreenRectForPreviewItem(VTRLTableViewBase* table,
                                            const std::shared_ptr<VTRLQuickLookPreviewItem>& item) override;

signals:
    void lastCopyKeptUnchecked();

private:
    VTRLTableView* m_table = nullptr;
    VTRLArrayController* m_duplicates = nullptr;
    VTRLDuplicatesGroupsTableController* m_groups = nullptr;
    bool m_dateColumnSized = false;
};
