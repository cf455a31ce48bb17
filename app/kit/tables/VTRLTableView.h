#pragma once

#include "app/kit/tables/VTRLTableViewBase.h"
#include "app/kit/tables/VTRLTableViewDelegate.h"

class VTRLTableDataSourceModel;

// A flat list: a QTreeView without root decoration in which nothing expands. Its rows
// come from a model (an array controller's) or from a data source (setDataSource). Beyond
// what every table does (VTRLTableViewBase) it frames the row whose context menu is open
// until the menu closes, keeps the preview panel on its selection, lets its delegate
// scroll the selection into view after a reload unless the user scrolled away, keeps a
// row it scrolls to clear of the bar, and hands dropped files to its delegate.
class VTRLTableView : public VTRLTableViewBase
{
    Q_OBJECT

public:
    explicit VTRLTableView(QWidget* parent = nullptr);
    ~VTRLTableView() override;

    // A VTRLTableViewDataSource (a QObject): the table shows its rows through a model of
    // its own. Null ends it.
    QObject* dataSource() const { return m_dataSource; }
    void setDataSource(QObject* dataSource);

    int numberOfRows() const override;
    QModelIndex indexAtRow(int row, int column = 0) const override;
    int rowForIndex(const QModelIndex& index) const override;
    int heightOfRowAtIndex(const QModelIndex& index) const override;
    void setDelegate(QObject* delegate) override;
    void addTableColumn(VTRLTableColumn* column) override;

    // After the rows are asked for again: with no rows left the flag is set again; then
    // scrollSelectionToVisible().
    void reloadData() override;
    void reloadDataForRowIndexes(const QList<int>& rows, const QList<int>& columns) override;

    // Whether a reload asks the delegate to scroll the selection into view: set at first,
    // cleared by a wheel turn and by page steps, set again by line steps.
    bool scrollSelectionToVisibleFlag() const { return m_scrollSelectionToVisible; }
    void setScrollSelectionToVisibleFlag(bool flag) { m_scrollSelectionToVisible = flag; }
    // With the flag set, the delegate's scrollSelectionToVisibleInTableView.
    void scrollSelectionToVisible();
    // Scrolls the row into view and then clear of the bar of a bar-hosting scroll view.
    void scrollRowToVisible(int row);

    // What makes the table's row views; a table of its own kind of rows overrides it.
    virtual VTRLTableRowView::Factory rowViewClass() const;

    // The menu closed: no row view shows the menu frame any more.
    void menuDidClose();

protected:
    bool shouldOpenMenuAtRow(int row) override;
    QMenu* menuForRowFromDelegate(int row) override;
    bool shouldSelectRow(int row) const override;
    std::optional<QString> typeSelectStringForRow(int row) const override;
    void selectionDidChange() override;
    QMenu* menuForEvent(QContextMenuEvent* event) override;
    std::unique_ptr<VTRLTableRowView> makeRowViewForRow(int row) const override;
    std::unique_ptr<VTRLTableCellView> makeCellViewForColumnRow(int column, int row) const override;
    void scrollBarActionTriggered(int action) override;

    void keyDown(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    VTRLTableViewDelegate* tableDelegate() const;
    // Where a drop at the point goes: the row and whether onto it or above it.
    std::pair<int, VTRLTableViewDelegate::DropOperation> dropTarget(const QPoint& point) const;
    bool validateDrop(QDropEvent* event);

    QPointer<QObject> m_dataSource;
    VTRLTableDataSourceModel* m_dataSourceModel = nullptr;
    bool m_scrollSelectionToVisible = true;
    // The drop that is being dragged over the table, for its indicator.
    std::optional<std::pair<int, VTRLTableViewDelegate::DropOperation>> m_dropTarget;
};
