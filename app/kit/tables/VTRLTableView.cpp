/*
 * Shows the rows of a data source and puts questions about them to an optional delegate, with a
 * fallback when there is none. setDataSource() makes the model, and reloadData() resets it and
 * then puts the selection and current row back. m_scrollSelectionToVisible, changed by the user's
 * scrolling and keys and raised when the table is empty, decides whether a reload asks the
 * delegate to bring the selection into view. During a drag validateDrop() keeps the target in
 * m_dropTarget, which paintEvent() marks until a refusal, a leave or the drop clears it.
 */
#include "app/kit/tables/VTRLTableView.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableDataSourceModel.h"
#include "app/kit/tables/VTRLTableViewDataSource.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLPreviewPanel.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

VTRLTableView::VTRLTableView(QWidget* parent) : VTRLTableViewBase(parent, true)
{
    // Drag events go to the widget under the cursor, which is the viewport and not the table
    // itself.
    viewport()->setAcceptDrops(true);
}

VTRLTableView::~VTRLTableView()
{
    // The model asks this table for its data source: it goes first.
    setDataSource(nullptr);
}

VTRLTableViewDelegate* VTRLTableView::tableDelegate() const
{
    // Null both without a delegate and for a delegate that lacks this interface, so callers check
    // the result before each use.
    return dynamic_cast<VTRLTableViewDelegate*>(delegate());
}

void VTRLTableView::setDataSource(QObject* dataSource)
{
    // Stored before the model is made or reloaded, because the model asks the table for its source
    // in both cases.
    m_dataSource = dataSource;
    if (!dataSource) {
        if (m_dataSourceModel) {
            // The view lets go of the model before it is deleted. Only the model made here is
            // removed; with none, the table's model is left alone.
            setModel(nullptr);
            delete m_dataSourceModel;
            m_dataSourceModel = nullptr;
        }
        return;
    }
    if (!m_dataSourceModel) {
        m_dataSourceModel = new VTRLTableDataSourceModel(this);
        setModel(m_dataSourceModel);
    } else {
        reloadData();
    }
}

void VTRLTableView::addTableColumn(VTRLTableColumn* column)
{
    VTRLTableViewBase::addTableColumn(column);
    // The model keeps its own column count, so a new column has no cells until a reset.
    if (m_dataSourceModel)
        m_dataSourceModel->reload();
}

int VTRLTableView::numberOfRows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QModelIndex VTRLTableView::indexAtRow(int row, int column) const
{
    return model() ? model()->index(row, column, rootIndex()) : QModelIndex();
}

int VTRLTableView::rowForIndex(const QModelIndex& index) const
{
    // An index of another model, or one below the top level, has no row here and gives −1.
    return index.isValid() && index.model() == model() && index.parent() == rootIndex() ? index.row() : -1;
}

int VTRLTableView::heightOfRowAtIndex(const QModelIndex& index) const
{
    if (VTRLTableViewDelegate* delegate = tableDelegate()) {
        // A height below 1 is raised to 1, so an answer of 0 still gives a row one pixel high; no
        // answer falls through to the table's row height.
        if (const std::optional<int> height =
                delegate->tableViewHeightOfRow(const_cast<VTRLTableView*>(this), rowForIndex(index)))
            return std::max(*height, 1);
    }
    return rowHeight();
}

void VTRLTableView::setDelegate(QObject* delegate)
{
    // Rows of one height are laid out without asking each row; a delegate may give every
    // row its own.
    setUniformRowHeights(dynamic_cast<VTRLTableViewDelegate*>(delegate) == nullptr);
    VTRLTableViewBase::setDelegate(delegate);
}

// ---- Selection and reloads ------------------------------------------------------------------

void VTRLTableView::selectionDidChange()
{
    if (VTRLTableViewDelegate* delegate = tableDelegate())
        delegate->tableViewSelectionDidChange(this);
    // The panel follows every change of the selection: in code, by keys and by clicks.
    if (isQuickLookPreviewPanelOpen())
        reloadQuickLookPreviewPanel();
}

void VTRLTableView::reloadData()
{
    if (m_dataSourceModel) {
        // The rows are asked for again; the selected rows that are still there stay
        // selected, and only a selection that changed reaches the delegate.
        const QList<int> selected = selectedRowIndexes();
        // Kept as a number, since the reset invalidates model indexes.
        const int current = rowForIndex(currentIndex());
        // Stays raised through the reset and the restoring, and is lowered before the old and new
        // selections are compared.
        m_restoringSelection = true;
        m_dataSourceModel->reload();
        // With rows 2, 5 and 9 selected and 6 rows after the reload, 2 and 5 are kept; the lists
        // differ, so selectionDidChange() is called below.
        QList<int> kept;
        for (int row : selected) {
            if (row < numberOfRows())
                kept.append(row);
        }
        VTRLTableViewBase::selectRowIndexes(kept, false);
        // NoUpdate moves the current index alone and leaves the selection just restored as it is.
        if (current >= 0 && current < numberOfRows())
            selectionModel()->setCurrentIndex(indexAtRow(current), QItemSelectionModel::NoUpdate);
        m_restoringSelection = false;
        if (kept != selected)
            selectionDidChange();
    }
    VTRLTableViewBase::reloadData();
    // An empty table forgets that the user had scrolled away, so once rows arrive a reload asks
    // for the selection to be shown again.
    if (numberOfRows() == 0)
        m_scrollSelectionToVisible = true;
    scrollSelectionToVisible();
}

void VTRLTableView::reloadDataForRowIndexes(const QList<int>& rows, const QList<int>& columns)
{
    // Signals changed cells only; the number of rows is not asked for again and stays that of the
    // last reset.
    if (m_dataSourceModel)
        m_dataSourceModel->reloadRows(rows, columns);
    VTRLTableViewBase::reloadDataForRowIndexes(rows, columns);
    if (numberOfRows() == 0)
        m_scrollSelectionToVisible = true;
    scrollSelectionToVisible();
}

void VTRLTableView::scrollSelectionToVisible()
{
    // The scrolling itself is left to the delegate; without one nothing moves.
    if (!m_scrollSelectionToVisible)
        return;
    if (VTRLTableViewDelegate* delegate = tableDelegate())
        delegate->scrollSelectionToVisibleInTableView(this);
}

void VTRLTableView::scrollRowToVisible(int row)
{
    const QModelIndex index = indexAtRow(row);
    if (!index.isValid())
        return;
    // Comes first because the row's rectangle is read afterwards, at its new place. This step
    // takes no account of the bar over the table, which the rest corrects for.
    scrollTo(index, EnsureVisible);
    const VTRLBarHostingScrollView* host = enclosingBarHostingScrollView();
    if (!host || !host->barView())
        return;
    const QRect rowRect = rectOfRow(row);
    const QWidget* bar = host->barView();
    // The bar's corner is mapped up to the host and from there down into the viewport, so that it
    // can be compared with the row's rectangle.
    const QRect barRect(viewport()->mapFrom(host, bar->mapTo(host, QPoint(0, 0))), bar->size());
    if (!rowRect.intersects(barRect))
        return;
    // The row goes up by as much as its bottom lies below the bar's top, so that all of
    // it is above the bar, also a row that lay wholly under the bar.
    const int overlap = rowRect.bottom() + 1 - barRect.top();
    // QRect::bottom() is the last pixel inside, hence the 1 added above: a row from 372 to 395
    // under a bar starting at 380 overlaps by 396 − 380 = 16, which is added to the scroll bar's
    // value.
    if (overlap > 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + overlap);
}

// ---- Scrolling by the user ------------------------------------------------------------------

void VTRLTableView::wheelEvent(QWheelEvent* event)
{
    // Once the user has wheeled away, later reloads must not pull the view back to the selection.
    m_scrollSelectionToVisible = false;
    VTRLTableViewBase::wheelEvent(event);
}

void VTRLTableView::scrollBarActionTriggered(int action)
{
    // Single steps turn the following of the selection on and page steps turn it off, matching the
    // arrow and page keys in keyDown().
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub:
        m_scrollSelectionToVisible = true;
        break;
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub:
        m_scrollSelectionToVisible = false;
        break;
    default: // dragging the knob leaves the flag alone
        break;
    }
}

void VTRLTableView::keyDown(QKeyEvent* event)
{
    // The flag is settled before the base class handles the key, so whatever the key sets off
    // already finds the new value.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        m_scrollSelectionToVisible = true;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        m_scrollSelectionToVisible = false;
        break;
    default:
        break;
    }
    VTRLTableViewBase::keyDown(event);
}

// ---- Delegate ------------------------------------------------------------------------------

bool VTRLTableView::shouldOpenMenuAtRow(int row)
{
    VTRLTableViewDelegate* delegate = tableDelegate();
    return delegate ? delegate->tableViewShouldOpenMenuForRow(this, row) : true;
}

QMenu* VTRLTableView::menuForRowFromDelegate(int row)
{
    VTRLTableViewDelegate* delegate = tableDelegate();
    return delegate ? delegate->tableViewMenuForRow(this, row) : nullptr;
}

bool VTRLTableView::shouldSelectRow(int row) const
{
    VTRLTableViewDelegate* delegate = tableDelegate();
    return delegate ? delegate->tableViewShouldSelectRow(const_cast<VTRLTableView*>(this), row) : true;
}

std::optional<QString> VTRLTableView::typeSelectStringForRow(int row) const
{
    VTRLTableViewDelegate* delegate = tableDelegate();
    if (!delegate)
        return std::nullopt;
    // Only the column of section 0 is asked about, whichever columns the table has.
    return delegate->tableViewTypeSelectStringForTableColumnRow(const_cast<VTRLTableView*>(this),
                                                                tableColumnAtSection(0), row);
}

// ---- Context menus and row views ----------------------------------------------------------------

QMenu* VTRLTableView::menuForEvent(QContextMenuEvent* event)
{
    QMenu* menu = VTRLTableViewBase::menuForEvent(event);
    if (!menu)
        return nullptr;
    // The same menu may be opened many times; a unique connection keeps menuDidClose() from
    // running once more for each earlier opening.
    connect(menu, &QMenu::aboutToHide, this, &VTRLTableView::menuDidClose, Qt::UniqueConnection);
    if (VTRLTableRowView* view = rowViewAtRow(rowAtPoint(event->pos()), false)) {
        // Only stores the flag; the frame appears with the repaint asked for next.
        view->setDisplayMenuHighlight(true);
        viewport()->update();
    }
    return menu;
}

void VTRLTableView::menuDidClose()
{
    // The row that opened the menu is not remembered, so the flag is lowered on each row that has
    // a view.
    for (int row = 0; row < numberOfRows(); ++row) {
        if (VTRLTableRowView* view = rowViewAtRow(row, false))
            view->setDisplayMenuHighlight(false);
    }
    viewport()->update();
}

VTRLTableRowView::Factory VTRLTableView::rowViewClass() const
{
    return [] { return std::make_unique<VTRLTableRowView>(); };
}

std::unique_ptr<VTRLTableRowView> VTRLTableView::makeRowViewForRow(int) const
{
    // The first call answers the factory, the second runs it to make the row view.
    return rowViewClass()();
}

// ---- Drops -----------------------------------------------------------------------------------

namespace {

QList<QUrl> droppedFiles(const QMimeData* data)
{
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // Two files dragged together with a web link give two entries; an empty list tells the
        // callers there is nothing to drop.
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

} // namespace

std::pair<int, VTRLTableViewDelegate::DropOperation> VTRLTableView::dropTarget(const QPoint& point) const
{
    const int row = rowAtPoint(point);
    // Off the rows, a point above the viewport means the first position and any other the one
    // after the last row, which is 0 in an empty table.
    if (row < 0)
        return {point.y() < 0 ? 0 : numberOfRows(), VTRLTableViewDelegate::DropOperation::Above};
    // The outer quarters of a row drop between rows, the middle onto the row.
    const QRect rect = rectOfRow(row);
    // For a row 24 high from 48 to 71 the quarter is 6: 48 to 53 drops above the row, 54 to 65
    // onto it, 66 to 71 above the next one. At least 1 pixel is kept for very low rows.
    const int quarter = std::max(rect.height() / 4, 1);
    if (point.y() < rect.top() + quarter)
        return {row, VTRLTableViewDelegate::DropOperation::Above};
    if (point.y() > rect.bottom() - quarter)
        return {row + 1, VTRLTableViewDelegate::DropOperation::Above};
    return {row, VTRLTableViewDelegate::DropOperation::On};
}

bool VTRLTableView::validateDrop(QDropEvent* event)
{
    const QList<QUrl> files = droppedFiles(event->mimeData());
    VTRLTableViewDelegate* delegate = tableDelegate();
    const auto target = dropTarget(event->position().toPoint());
    // The delegate is asked only when there are local files; otherwise the drop is refused at
    // once.
    const Qt::DropAction action =
        files.isEmpty() || !delegate
            ? Qt::IgnoreAction
            : delegate->tableViewValidateDrop(this, files, target.first, target.second);
    if (action == Qt::IgnoreAction) {
        // Also removes the mark left by an earlier move that was accepted.
        m_dropTarget.reset();
        event->ignore();
        viewport()->update();
        return false;
    }
    m_dropTarget = target;
    // The delegate's action replaces the one the drag proposed, and accept() then keeps it.
    event->setDropAction(action);
    event->accept();
    viewport()->update();
    return true;
}

void VTRLTableView::dragEnterEvent(QDragEnterEvent* event)
{
    // Files from another program: accepted for now, asked about at every move.
    if (droppedFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    validateDrop(event);
    // Comes after validateDrop(), which may have ignored the event: a widget that refuses the
    // enter gets no moves, and a later position may be valid.
    event->accept();
}

void VTRLTableView::dragMoveEvent(QDragMoveEvent* event)
{
    validateDrop(event);
}

void VTRLTableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropTarget.reset();
    viewport()->update();
    event->accept();
}

void VTRLTableView::dropEvent(QDropEvent* event)
{
    // Asks the delegate once more, for the position where the files are let go.
    const bool valid = validateDrop(event);
    m_dropTarget.reset();
    viewport()->update();
    if (!valid)
        return;
    VTRLTableViewDelegate* delegate = tableDelegate();
    // m_dropTarget is already cleared, so the target is worked out again from the same position.
    const auto target = dropTarget(event->position().toPoint());
    if (delegate &&
        delegate->tableViewAcceptDrop(this, droppedFiles(event->mimeData()), target.first, target.second))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VTRLTableView::paintEvent(QPaintEvent* event)
{
    // The rows are painted first, so the mark lies on top of them.
    VTRLTableViewBase::paintEvent(event);
    if (!m_dropTarget)
        return;
    // Where a drop would go: a frame around the row, or a line between rows.
    QPainter painter(viewport());
    QPen pen(KitStyle::accentColor());
    pen.setWidth(2);
    painter.setPen(pen);
    const auto [row, operation] = *m_dropTarget;
    if (operation == VTRLTableViewDelegate::DropOperation::On) {
        painter.drawRect(rectOfRow(row).adjusted(1, 1, -1, -1));
        return;
    }
    const int rows = numberOfRows();
    // With 3 rows, position 1 puts the line at the top of row 1 and position 3 at the bottom of
    // row 2; an empty table keeps 1, just inside the top edge.
    int y = 1;
    if (row < rows)
        y = rectOfRow(row).top() + 1;
    else if (rows > 0)
        y = rectOfRow(rows - 1).bottom();
    painter.drawLine(0, y, viewport()->width(), y);
}

std::unique_ptr<VTRLTableCellView> VTRLTableView::makeCellViewForColumnRow(int column, int row) const
{
    VTRLTableViewDelegate* delegate = tableDelegate();
    // Without a cell view VTRLTableItemDelegate draws the cell's text.
    if (!delegate)
        return nullptr;
    return delegate->tableViewViewForTableColumnRow(const_cast<VTRLTableView*>(this),
                                                    tableColumnAtSection(column), row);
}
