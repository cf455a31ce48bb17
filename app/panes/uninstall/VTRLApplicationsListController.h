#pragma once

#include "app/kit/cells/VTRLTableCellView.h"
#include "app/kit/tables/VTRLTableViewDataSource.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"
#include "app/panes/uninstall/model/VTRLApplicationsListModel.h"
#include "app/panes/uninstall/model/VTRLApplicationsSizingScheduler.h"
#include "core/model/VTRLApplicationBundle.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>
#include <optional>

class QComboBox;
class QMenu;
class VTRLTableView;

// The applications list of the Applications pane: the data source and delegate of the
// table on the left. It owns the list's rows (a VTRLApplicationsListModel, which the pane
// fills, filters and sorts) and the order in which they are sized (a
// VTRLApplicationsSizingScheduler, fed the rows on screen); it makes the rows' cell views
// (an application's, or a relic's while the filter pop-up shows relics), their context
// menu and their type-select text, and it selects rows. The table and the pop-up are the
// pane's and are not owned.
//
// It tells the pane through signals: the selection changed (by the user or in code), and a
// row's menu asked to reveal its application.
//
// Main thread only.
class VTRLApplicationsListController : public QObject,
                                       public VTRLTableViewDataSource,
                                       public VTRLTableViewDelegate
{
    Q_OBJECT

public:
    static constexpr char kApplicationTableCellViewIdentifier[] = "applicationTableCellView";
    static constexpr char kRelicApplicationTableCellViewIdentifier[] = "relicApplicationTableCellView";

    // The prioritizer receives the applications on screen whenever they may have changed.
    explicit VTRLApplicationsListController(VTRLApplicationsSizingScheduler::Prioritize prioritize,
                                            QObject* parent = nullptr);
    // Leaves the table's data source and delegate.
    ~VTRLApplicationsListController() override;

    // Becomes the table's data source and delegate (null: none).
    void setTableView(VTRLTableView* table);
    // The filter pop-up whose relics entry makes the rows relic rows.
    void setFilterPopUp(QComboBox* filterPopUp);
    // Registers the rows' cell views by identifier, and has a scroll of the table hand the
    // rows on screen to the sizing (a step of the pane's opening).
    void registerRowViews();

    VTRLApplicationsListModel& model() { return m_model; }
    const VTRLApplicationsListModel& model() const { return m_model; }
    const VTRLApplicationsSizingScheduler& sizingScheduler() const { return m_sizing; }

    // The applications of the selected rows, in row order.
    QList<VTRLApplicationBundlePtr> selectedApplications() const;
    // Their rows, ascending; applications no longer listed add none.
    QList<int> indexesOfApplications(const QList<VTRLApplicationBundlePtr>& applications) const;
    int rowOfApplication(const VTRLApplicationBundlePtr& application) const;
    // Selects exactly these rows (the selection signal follows) and, with scroll, shows the
    // last of them.
    void selectRows(const QList<int>& rows, bool scroll);
    // The width the row of the application needs (listed or not), measured with a cell view
    // kept for measuring, so that thousands of rows make no view each; 0 without a table.
    double requiredWidthOfApplication(const VTRLApplicationBundlePtr& application);
    // The applications of the visible rows (none while the table has no height) are sized
    // first: the sizing scheduler hears the rows and the range on screen.
    void priorizeApps();

    // ---- The table's data source and delegate ----------------------------------------------
    int numberOfRowsInTableView(VTRLTableView* table) override;
    QVariant tableViewObjectValueForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column,
                                                   int row) override;
    std::unique_ptr<VTRLTableCellView>
    tableViewViewForTableColumnRow(VTRLTableView* table, VTRLTableColumn* column, int row) override;
    std::optional<QString> tableViewTypeSelectStringForTableColumnRow(VTRLTableView* table,
                                                                      VTRLTableColumn* column,
                                                                      int row) override;
    bool tableViewShouldOpenMenuForRow(VTRLTableView* table, int row) override;
    // "Show in File Manager" for the row's application; none outside the rows.
    QMenu* tableViewMenuForRow(VTRLTableView* table, int row) override;
    void tableViewSelectionDidChange(VTRLTableView* table) override;
    void scrollSelectionToVisibleInTableView(VTRLTableView* table) override;

signals:
    // The table's selection changed.
    void selectionDidChange();
    // A row's menu: the file of the row's application.
    void revealRequested(const QVariant& object);

private:
    // Whether a row index names a listed application of this table.
    bool isListedRow(VTRLTableView* table, int row) const;
    // The identifier of the rows' cell views: relic rows while the pop-up shows relics.
    QString rowViewIdentifier() const;

    QPointer<VTRLTableView> m_table;
    QPointer<QComboBox> m_filterPopUp;
    VTRLApplicationsListModel m_model;
    // Hands the visible rows' applications to the prioritizer.
    VTRLApplicationsSizingScheduler m_sizing;
    // The cell view that measures rows' widths.
    std::unique_ptr<VTRLTableCellView> m_measuringView;
};
