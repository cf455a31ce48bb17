/*
 * Shows rows and cells through small view objects on top of QTreeView, with rows addressed by
 * number rather than by model index. Row views are made when a row is painted and cell views when
 * they are asked for; both are kept in maps keyed by row number, so a change that renumbers rows
 * has to discard the cell views. Mouse and tooltip events reach viewportEvent first, which offers
 * them to the cell view under the pointer and passes on to QTreeView what that view does not take.
 * A generation counter links a button press to the cell views that existed when it began. The
 * vertical scroll range is lengthened by the height of a bar when the direct parent hosts one, and
 * the table can act as data source and delegate of the shared preview panel.
 */
#include "app/kit/tables/VTRLTableViewBase.h"

#include "app/kit/bindings/VTRLArrayController.h"
#include "app/kit/tables/VTRLArrayControllerModel.h"
#include "app/kit/tables/VTRLOutlineDataSourceModel.h"
#include "app/kit/tables/VTRLTableColumn.h"
#include "app/kit/tables/VTRLTableDataSourceModel.h"
#include "app/kit/tables/VTRLTableHeaderView.h"
#include "app/kit/tables/VTRLTableItemDelegate.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLBarView.h"
#include "app/kit/views/VTRLPreviewPanel.h"
#include "app/kit/views/VTRLQuickLookPreviewDataSource.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

VTRLTableViewBase::VTRLTableViewBase(QWidget* parent, bool flat) : QTreeView(parent)
{
    // Runs before any derived constructor, so a virtual called directly from setup reaches the
    // version in this class. The lambdas it connects make their calls when a signal fires and do
    // reach the overrides.
    setup(flat);
}

VTRLTableViewBase::~VTRLTableViewBase()
{
    // A panel controlled by a view that goes must not call back into it.
    if (VTRLPreviewPanel* panel = VTRLPreviewPanel::existingSharedPreviewPanel())
        panel->forgetController(this);
    // The host's scroll bar belongs to another widget, so it can outlive this table; its handler
    // must be gone before the derived parts are.
    disconnect(m_hostScrollerConnection);
    // The scroll bars and the header go with the children, after this object has become a
    // plain widget: they must not call back into it.
    verticalScrollBar()->disconnect(this);
    // Cuts everything the header sends to this object, QTreeView's own connections included, so it
    // belongs in the destructor only.
    header()->disconnect(this);
}

void VTRLTableViewBase::setup(bool flat)
{
    // The header goes in first because the sectionResized connection further down is made on
    // header(); a header installed later would not carry it.
    setHeader(new VTRLTableHeaderView(this));
    setItemDelegate(new VTRLTableItemDelegate(this));
    setAlternatingRowColors(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // contentHeight() and extendScrollRangeForBar() reckon in pixels. With per-item scrolling the
    // range would count rows and their sums would be wrong.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // QTreeView then measures one row and uses its height for all of them. A table whose rows
    // differ in height has to turn this off.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(false);
    setDropIndicatorShown(false);
    setFrameShape(QFrame::NoFrame);
    setTextElideMode(Qt::ElideRight);
    if (flat) {
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setExpandsOnDoubleClick(false);
    }
    // The row views draw the rows: the style's own selection and alternate fills are
    // made invisible, whatever the style.
    QPalette colors = palette();
    // A palette keeps separate colours for each group. Setting only the active one would let the
    // style's selection fill return as soon as the window loses focus.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colors.setColor(group, QPalette::Highlight, Qt::transparent);
        colors.setColor(group, QPalette::AlternateBase, Qt::transparent);
        colors.setColor(group, QPalette::HighlightedText, Qt::white);
        colors.setColor(group, QPalette::Base, Qt::white);
    }
    setPalette(colors);
    viewport()->setAutoFillBackground(true);
    // QTreeView recomputes the range on layout and on resize; hooking the signal adds the bar's
    // height again after each of those.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { extendScrollRangeForBar(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { tableDidScroll(); });
    // Cell views have frames in viewport coordinates, so sideways scrolling moves them just as
    // vertical scrolling does.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { tableDidScroll(); });
    // The rows a kept cell view was made for move when rows come, go or open.
    connect(this, &QTreeView::expanded, this, [this] { discardCellViews(); });
    connect(this, &QTreeView::collapsed, this, [this] { discardCellViews(); });
    // The cell views follow the pointer across rows.
    viewport()->setMouseTracking(true);
    // A column dragged wider or narrower stays within its own bounds.
    connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (VTRLTableColumn* column = tableColumnAtSection(section)) {
            // std::clamp needs its lower bound not to exceed the upper, hence the inner max: with
            // a minimum of 80 and a maximum of 50, both bounds become 80 and the minimum wins.
            // With bounds of 40 and 200, a drag to 250 gives 200.
            const int bounded =
                std::clamp(size, column->minWidth(), std::max(column->minWidth(), column->maxWidth()));
            // resizeSection emits sectionResized again, this time with the bounded size. The
            // comparison is then equal, which ends the recursion after one extra round.
            if (bounded != size)
                header()->resizeSection(section, bounded);
        }
    });
    connectScrollBars();
}

// ---- Columns ------------------------------------------------------------------------------

void VTRLTableViewBase::addTableColumn(VTRLTableColumn* column)
{
    // Null and a column already present are ignored, since a second entry would attach the same
    // object to two sections. The table becomes the column's QObject parent and so deletes it
    // along with itself.
    if (!column || m_columns.contains(column))
        return;
    column->setParent(this);
    column->setHeaderCell(std::make_unique<VTRLTableHeaderCell>(column->title()));
    m_columns.append(column);
    syncColumnsWithModel();
}

VTRLTableColumn* VTRLTableViewBase::tableColumnWithIdentifier(const QString& identifier) const
{
    const int column = columnWithIdentifier(identifier);
    return column >= 0 ? m_columns.at(column) : nullptr;
}

// Identifiers are not checked for duplicates when columns are added; the first match in adding
// order wins, and -1 means none.
int VTRLTableViewBase::columnWithIdentifier(const QString& identifier) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i)->identifier() == identifier)
            return i;
    }
    return -1;
}

// The position in m_columns is the header's logical section number. Qt keeps that number when a
// section is moved on screen, so the lookup holds for reordered columns too.
VTRLTableColumn* VTRLTableViewBase::tableColumnAtSection(int section) const
{
    return section >= 0 && section < m_columns.size() ? m_columns.at(section) : nullptr;
}

QVariant VTRLTableViewBase::titleOfSection(int section) const
{
    const VTRLTableColumn* column = tableColumnAtSection(section);
    return column ? QVariant(column->title()) : QVariant();
}

// The objectValueRole gets the raw value; whatever other role is asked gets it as text, so the
// number 42 comes back as "42". A value without a string conversion gives an invalid QVariant.
QVariant VTRLTableViewBase::cellData(const QVariant& objectValue, int role, int objectValueRole)
{
    if (role == objectValueRole)
        return objectValue;
    return objectValue.canConvert<QString>() ? QVariant(objectValue.toString()) : QVariant();
}

void VTRLTableViewBase::setModel(QAbstractItemModel* model)
{
    // The old model's connections are cut one by one through their handles. A blanket disconnect
    // of the model from this object would also remove the ones QTreeView made for itself.
    for (const QMetaObject::Connection& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    QTreeView::setModel(model);
    if (model) {
        auto discard = [this] { discardCellViews(); };
        // Each of these signals can make a row number mean another row, while kept cell views are
        // found by number. Without the discard a view would appear with the object value of a
        // different row.
        m_modelConnections = {
            connect(model, &QAbstractItemModel::modelReset, this, discard),
            connect(model, &QAbstractItemModel::layoutChanged, this, discard),
            connect(model, &QAbstractItemModel::rowsInserted, this, discard),
            connect(model, &QAbstractItemModel::rowsRemoved, this, discard),
            connect(model, &QAbstractItemModel::rowsMoved, this, discard),
        };
    }
    discardCellViews();
    // A model parented to the table is left out: columns are derived only from a model that comes
    // from elsewhere.
    if (model && model->parent() != this) {
        // Columns for the model's columns that have none: their titles from the model.
        for (int section = int(m_columns.size()); section < model->columnCount(); ++section) {
            // Columns already added keep their sections: with two columns and a model of five, the
            // loop makes sections 2, 3 and 4. The identifier comes from an array controller's
            // model, or else is the section number as text, such as "3".
            auto* controllerModel = qobject_cast<VTRLArrayControllerModel*>(model);
            auto* column = new VTRLTableColumn(
                controllerModel ? controllerModel->columns().value(section).identifier : QString(), this);
            if (column->identifier().isEmpty())
                column->setIdentifier(QString::number(section));
            column->setTitle(model->headerData(section, Qt::Horizontal).toString());
            m_columns.append(column);
        }
    }
    syncColumnsWithModel();
    discardRowViews();
}

// Header sections exist only as far as the model has columns, and columns may be added before or
// after a model is set. Both paths therefore end here and attach every column again at its
// position.
void VTRLTableViewBase::syncColumnsWithModel()
{
    for (int i = 0; i < m_columns.size(); ++i)
        m_columns.at(i)->attach(header(), i);
    header()->viewport()->update();
}

// ---- Rows ---------------------------------------------------------------------------------

QRect VTRLTableViewBase::rectOfRow(int row) const
{
    const QModelIndex index = indexAtRow(row);
    if (!index.isValid())
        return {};
    // The result is in viewport coordinates vertically, so it changes with scrolling. The width
    // reaches the farther of the viewport's edge and the last column's end: with a viewport of
    // 500, a header of 800 and an offset of 100 it is max(500, 700) = 700. A row without an index
    // gives an empty rectangle.
    const QRect cell = visualRect(index);
    return QRect(0, cell.y(), std::max(viewport()->width(), header()->length() - horizontalOffset()),
                 cell.height());
}

// Only x is clamped, so a point to the right of the last column still finds its row: with a header
// length of 300, x = 450 is looked up at 299. Below the last row the answer is -1.
int VTRLTableViewBase::rowAtPoint(const QPoint& point) const
{
    const QModelIndex index =
        indexAt(QPoint(std::clamp(point.x(), 0, std::max(header()->length() - 1, 0)), point.y()));
    return index.isValid() ? rowForIndex(index) : -1;
}

// The highest selected row, since the list is sorted, and not the one clicked last: a selection of
// 2, 5 and 3 gives 5.
int VTRLTableViewBase::selectedRow() const
{
    const QList<int> rows = selectedRowIndexes();
    return rows.isEmpty() ? -1 : rows.last();
}

QList<int> VTRLTableViewBase::selectedRowIndexes() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    // A selected row contributes one index for each of its cells; counting column 0 alone takes
    // each row once. The ranges come in the order they were selected, so the sort below is what
    // gives callers ascending rows.
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (index.column() != 0)
            continue;
        const int row = rowForIndex(index);
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Selection made by code: shouldSelectRow is not asked here, unlike on the paths the user takes.
// Rows without an index are skipped, and an empty list with extend false clears the selection.
void VTRLTableViewBase::selectRowIndexes(const QList<int>& rows, bool extend)
{
    if (!selectionModel() || !model())
        return;
    QItemSelection selection;
    const int lastColumn = std::max(model()->columnCount() - 1, 0);
    for (int row : rows) {
        const QModelIndex first = indexAtRow(row, 0);
        if (first.isValid())
            selection.select(first, first.siblingAtColumn(lastColumn));
    }
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    // Clearing and selecting in one call makes the selection model report a single change, so
    // selectionDidChange does not see an empty selection in between.
    if (!extend)
        flags |= QItemSelectionModel::Clear;
    selectionModel()->select(selection, flags);
    // NoUpdate moves the keyboard position without touching the selection just made. It happens
    // after the select, so code run by selectionDidChange still finds the earlier current index.
    if (!rows.isEmpty() && indexAtRow(rows.last()).isValid())
        selectionModel()->setCurrentIndex(indexAtRow(rows.last()), QItemSelectionModel::NoUpdate);
}

// The current index survives clearSelection, so arrow keys go on from the same row.
void VTRLTableViewBase::deselectAll()
{
    if (selectionModel())
        selectionModel()->clearSelection();
}

// Does not reset the model: it drops the kept views so that they are made afresh when next needed.
// The layout is delayed until control returns to the event loop, so several reloads in a row cost
// one layout.
void VTRLTableViewBase::reloadData()
{
    discardRowViews();
    discardCellViews();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// The columns are not looked at: the cell views of the given rows go in all columns, while row
// views and the layout stay.
void VTRLTableViewBase::reloadDataForRowIndexes(const QList<int>& rows, const QList<int>&)
{
    discardCellViewsOfRows(rows);
    viewport()->update();
}

void VTRLTableViewBase::setRowHeight(int height)
{
    // At least one pixel, so 0 or a negative height still leaves rows that can be laid out and
    // hit.
    m_rowHeight = std::max(height, 1);
    scheduleDelayedItemsLayout();
}

int VTRLTableViewBase::heightOfRowAtIndex(const QModelIndex&) const
{
    return m_rowHeight;
}

void VTRLTableViewBase::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
    // A derived table can take its row heights from the delegate, so the heights laid out so far
    // may no longer hold.
    scheduleDelayedItemsLayout();
}

// No value means that keyboardSearch falls back to the display text of column 0. An override that
// returns an empty string suppresses that fallback.
std::optional<QString> VTRLTableViewBase::typeSelectStringForRow(int) const
{
    return std::nullopt;
}

// ---- Row views ------------------------------------------------------------------------------

std::unique_ptr<VTRLTableRowView> VTRLTableViewBase::makeRowViewForRow(int) const
{
    return std::make_unique<VTRLTableRowView>();
}

// The map owns the view; the pointer is good until discardRowViews(). Filling the map from a const
// method is needed because painting, which is const in QTreeView, asks for the views.
VTRLTableRowView* VTRLTableViewBase::rowViewAtRow(int row, bool makeIfNecessary) const
{
    auto it = m_rowViews.find(row);
    if (it != m_rowViews.end())
        return it->second.get();
    if (!makeIfNecessary || row < 0)
        return nullptr;
    VTRLTableRowView* view = m_rowViews.emplace(row, makeRowViewForRow(row)).first->second.get();
    return view;
}

void VTRLTableViewBase::discardRowViews()
{
    m_rowViews.clear();
}

void VTRLTableViewBase::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const int row = rowForIndex(index);
    if (VTRLTableRowView* view = rowViewAtRow(row, true)) {
        // Set at each painting, because a kept row view is not told when the selection changes.
        // Column 0 stands for the whole row.
        view->setSelected(selectionModel() && selectionModel()->isSelected(index.siblingAtColumn(0)));
        // The bounds start where the content starts, left of the viewport when scrolled: with an
        // offset of 100, a viewport of 500 and a header of 800, x is -100 and the width max(600,
        // 800) = 800. A row view's drawing thus moves with the columns.
        const QRect bounds(-horizontalOffset(), option.rect.y(),
                           std::max(viewport()->width() + horizontalOffset(), header()->length()),
                           option.rect.height());
        // Painted before the cells, so the row view lies under them. The saved state keeps its
        // pens, clips and transforms out of the cell drawing that follows.
        painter->save();
        view->drawRect(*painter, bounds, bounds);
        painter->restore();
    }
    QStyleOptionViewItem cells = option;
    // Cleared on a copy so that the focus and hover states passed in do not reach the style
    // through this option; the row's look is the row view's business.
    cells.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    QTreeView::drawRow(painter, cells, index);
}

// ---- Context menus --------------------------------------------------------------------------

QMenu* VTRLTableViewBase::menuForEvent(QContextMenuEvent* event)
{
    // The row is -1 over empty space, and shouldOpenMenuAtRow is asked in that case too. It must
    // therefore cope with -1.
    const int row = rowAtPoint(event->pos());
    if (!shouldOpenMenuAtRow(row))
        return nullptr;
    QMenu* menu = menuForRowFromDelegate(row);
    // Having no parent is what marks a menu as temporary. A delegate that wants to keep its menu
    // for later openings has to give it a parent, or it is deleted after it hides.
    if (menu && !menu->parent()) {
        // A menu made for this opening: the view keeps it until it has closed.
        menu->setParent(this, menu->windowFlags());
        // Deleted later rather than at once, since the menu hides before the chosen action has
        // been delivered.
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    }
    return menu ? menu : m_menu.data();
}

void VTRLTableViewBase::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted even when no menu opens, so that the event does not travel on to the parent widget
    // and open a menu there.
    event->accept();
    if (QMenu* menu = menuForEvent(event))
        menu->popup(event->globalPos());
}

// ---- Keys and type select -------------------------------------------------------------------

void VTRLTableViewBase::keyPressEvent(QKeyEvent* event)
{
    // Keys pressed in the table and keys handed over by the preview panel meet in keyDown, so
    // derived tables override that one method for both.
    keyDown(event);
}

void VTRLTableViewBase::keyDown(QKeyEvent* event)
{
    // Space toggles the panel only when there is something to preview. Without a data source or a
    // selection it goes on to QTreeView like other keys.
    if (event->key() == Qt::Key_Space && m_quickLookDataSource && selectionModel() &&
        selectionModel()->hasSelection()) {
        event->accept();
        if (isQuickLookPreviewPanelOpen())
            closeQuickLookPreviewPanel();
        else
            showQuickLookPreviewItemWithIndex(0);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void VTRLTableViewBase::keyboardSearch(const QString& search)
{
    // The search is given the current row as its reference. A row the user may not select supplies
    // no text at all, and a row's own string is used even if it is empty.
    const std::optional<int> row =
        m_typeSelect.type(search, numberOfRows(), rowForIndex(currentIndex()), [this](int row) {
            if (!shouldSelectRow(row))
                return std::optional<QString>();
            const std::optional<QString> own = typeSelectStringForRow(row);
            return std::optional<QString>(own ? *own : indexAtRow(row, 0).data(Qt::DisplayRole).toString());
        });
    if (row)
        selectTypeSelectRow(*row);
}

void VTRLTableViewBase::selectTypeSelectRow(int row)
{
    selectRowIndexes({row}, false);
    scrollTo(indexAtRow(row));
}

// ---- Selection the user makes ---------------------------------------------------------------

QItemSelectionModel::SelectionFlags VTRLTableViewBase::selectionCommand(const QModelIndex& index,
                                                                        const QEvent* event) const
{
    // The veto applies only when an event is passed, that is to clicks and keys. Calls without an
    // event come from code and keep Qt's command.
    const QItemSelectionModel::SelectionFlags command = QTreeView::selectionCommand(index, event);
    if (event && index.isValid() && !shouldSelectRow(rowForIndex(index)))
        return QItemSelectionModel::NoUpdate;
    return command;
}

// Turns the rectangle into a range of rows and leaves out those that may not be selected, which a
// drag across them would otherwise include. If none remain, the command still runs with an empty
// selection, so one that contains Clear empties the selection.
void VTRLTableViewBase::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || !model() || command == QItemSelectionModel::NoUpdate)
        return;
    const int rows = numberOfRows();
    if (rows == 0)
        return;
    const QRect area = rect.normalized();
    // Maps a height without a row under it to the nearest end: with ten rows, a y of -5 above the
    // first row gives 0 and a y below the last gives 9.
    auto rowNear = [&](int y) {
        const int row = rowAtPoint(QPoint(0, y));
        if (row >= 0)
            return row;
        return y < 0 ? 0 : rows - 1;
    };
    const int first = rowNear(area.top());
    const int last = rowNear(area.bottom());
    const int lastColumn = std::max(model()->columnCount() - 1, 0);
    QItemSelection selection;
    for (int row = std::min(first, last); row <= std::max(first, last); ++row) {
        if (!shouldSelectRow(row))
            continue;
        const QModelIndex index = indexAtRow(row, 0);
        selection.select(index, index.siblingAtColumn(lastColumn));
    }
    selectionModel()->select(selection, command | QItemSelectionModel::Rows);
}

QModelIndex VTRLTableViewBase::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QModelIndex next = QTreeView::moveCursor(cursorAction, modifiers);
    const bool down = cursorAction == MoveDown || cursorAction == MoveNext;
    const bool up = cursorAction == MoveUp || cursorAction == MovePrevious;
    // Home, End and the page moves keep Qt's target even if it is not selectable; selectionCommand
    // then refuses to select it.
    if (!down && !up)
        return next;
    // Rows the user may not select are stepped over.
    while (next.isValid() && !shouldSelectRow(rowForIndex(next)))
        next = down ? indexBelow(next) : indexAbove(next);
    // Running off the end keeps the current index: if rows 3 and 4 are the last and not
    // selectable, Down from row 2 tries both and stays at 2.
    return next.isValid() ? next : currentIndex();
}

void VTRLTableViewBase::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // QTreeView still repaints the changed rows while a selection is being restored; only the hook
    // for derived tables is held back.
    if (!m_restoringSelection)
        selectionDidChange();
}

// ---- Preview panel --------------------------------------------------------------------------

void VTRLTableViewBase::showQuickLookPreviewItemWithIndex(int index)
{
    if (!m_quickLookDataSource)
        return;
    setFocus(Qt::OtherFocusReason);
    VTRLPreviewPanel* panel = VTRLPreviewPanel::sharedPreviewPanel();
    panel->makeKeyAndOrderFront(this);
    // Checked against a fresh count, so with three items 2 is the last index accepted. The panel
    // opens even when the index is out of range and is then not told to change its item.
    if (index >= 0 && index < numberOfPreviewItemsInPreviewPanel(panel))
        panel->setCurrentPreviewItemIndex(index);
}

// Asks only whether a panel exists and is visible, not which view controls it.
bool VTRLTableViewBase::isQuickLookPreviewPanelOpen() const
{
    VTRLPreviewPanel* panel = VTRLPreviewPanel::existingSharedPreviewPanel();
    return panel && panel->isVisible();
}

void VTRLTableViewBase::closeQuickLookPreviewPanel()
{
    if (VTRLPreviewPanel* panel = VTRLPreviewPanel::existingSharedPreviewPanel())
        panel->close();
}

void VTRLTableViewBase::reloadQuickLookPreviewPanel()
{
    if (VTRLPreviewPanel* panel = VTRLPreviewPanel::existingSharedPreviewPanel())
        panel->reloadData();
}

int VTRLTableViewBase::numberOfPreviewItemsInPreviewPanel(VTRLPreviewPanel*)
{
    // The source is stored as a plain QObject, so its interface is looked up at each use. A source
    // that has gone or lacks the interface counts as one without items, and a negative count
    // becomes 0.
    auto* source = dynamic_cast<VTRLQuickLookPreviewDataSource*>(m_quickLookDataSource.data());
    return source ? std::max(source->numberOfQuickLookItemsInTableView(this), 0) : 0;
}

std::shared_ptr<VTRLQuickLookPreviewItem> VTRLTableViewBase::previewPanelPreviewItemAtIndex(VTRLPreviewPanel*,
                                                                                            int index)
{
    auto* source = dynamic_cast<VTRLQuickLookPreviewDataSource*>(m_quickLookDataSource.data());
    return source ? source->tableViewQuickLookPreviewItemAtIndex(this, index) : nullptr;
}

bool VTRLTableViewBase::previewPanelHandleEvent(VTRLPreviewPanel*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Lets arrows move the table's selection and Space close the panel while the panel has the
    // keyboard. Other events are left to the panel.
    keyDown(static_cast<QKeyEvent*>(event));
    return true;
}

QRect VTRLTableViewBase::previewPanelSourceFrameOnScreenForPreviewItem(
    VTRLPreviewPanel*, const std::shared_ptr<VTRLQuickLookPreviewItem>& item)
{
    auto* source = dynamic_cast<VTRLQuickLookPreviewDataSource*>(m_quickLookDataSource.data());
    return source ? source->tableViewScreenRectForPreviewItem(this, item) : QRect();
}

bool VTRLTableViewBase::acceptsPreviewPanelControl(VTRLPreviewPanel*)
{
    return m_quickLookDataSource != nullptr;
}

void VTRLTableViewBase::beginPreviewPanelControl(VTRLPreviewPanel* panel)
{
    panel->setDataSource(this);
    panel->setDelegate(this);
}

void VTRLTableViewBase::endPreviewPanelControl(VTRLPreviewPanel*) {}

// ---- The bar ------------------------------------------------------------------------------

VTRLBarHostingScrollView* VTRLTableViewBase::enclosingBarHostingScrollView() const
{
    // Only the direct parent counts, which is why the ParentChange event is enough to keep the
    // host's connection up to date.
    return qobject_cast<VTRLBarHostingScrollView*>(parentWidget());
}

int VTRLTableViewBase::scrollRangeExtension() const
{
    const VTRLBarHostingScrollView* host = enclosingBarHostingScrollView();
    return host && host->barView() ? host->barView()->height() : 0;
}

int VTRLTableViewBase::contentHeight() const
{
    const int rows = numberOfRows();
    if (rows == 0)
        return 0;
    const QRect last = visualRect(indexAtRow(rows - 1));
    // visualRect is relative to the viewport, so the offset is added back, and bottom() is the
    // last pixel inside, hence the 1. Ten rows of 20 scrolled by 50 put the last row at 130 to
    // 149, and 149 + 1 + 50 = 200.
    return last.isValid() ? last.bottom() + 1 + verticalOffset() : 0;
}

void VTRLTableViewBase::extendScrollRangeForBar()
{
    // The bar's height becomes extra scrolling distance: content of 200 in a viewport of 150
    // scrolls by 50, and with a bar of 30 the maximum is 80, enough to bring the last row clear of
    // it.
    const int extension = scrollRangeExtension();
    // setRange below emits rangeChanged, which is connected to this method; the flag stops it from
    // entering itself.
    if (m_extendingRange || extension <= 0 || !model())
        return;
    m_extendingRange = true;
    // Set while the range changes, before the scroll bar bounds its value: a range Qt
    // has just made shorter is made taller again before the position is cut to it.
    const int maximum = std::max(0, contentHeight() + extension - viewport()->height());
    if (verticalScrollBar()->maximum() != maximum)
        verticalScrollBar()->setRange(0, maximum);
    m_extendingRange = false;
}

void VTRLTableViewBase::connectScrollBars()
{
    // actionTriggered comes from steps, page moves and drags of the slider, not from setValue, so
    // derived tables can tell the user's scrolling from the program's.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { scrollBarActionTriggered(action); });
}

void VTRLTableViewBase::scrollBarActionTriggered(int) {}

bool VTRLTableViewBase::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        forEachCellView([](VTRLTableCellView* view) { view->windowDidResignKey(); });
    const bool handled = QTreeView::event(event);
    if (event->type() == QEvent::ParentChange) {
        // Cut before the new parent is looked at, so that a former host's scroll bar no longer
        // drives this table. On the first parenting the handle is empty and this does nothing.
        disconnect(m_hostScrollerConnection);
        if (VTRLBarHostingScrollView* host = enclosingBarHostingScrollView()) {
            m_hostScrollerConnection = connect(host->verticalScroller(), &QScrollBar::actionTriggered, this,
                                               [this](int action) { scrollBarActionTriggered(action); });
        }
        // The new parent may bring a bar or take one away, so the scroll range has to be worked
        // out again.
        updateGeometries();
    }
    return handled;
}

// ---- Cell views ----------------------------------------------------------------------------

void VTRLTableViewBase::registerCellViewFactory(const QString& identifier, VTRLTableCellView::Factory factory)
{
    // A second factory under the same identifier replaces the first, and an empty one removes it.
    // Cell views already made are kept either way.
    if (factory)
        m_cellViewFactories[identifier] = std::move(factory);
    else
        m_cellViewFactories.erase(identifier);
}

std::unique_ptr<VTRLTableCellView> VTRLTableViewBase::makeViewWithIdentifier(const QString& identifier) const
{
    const auto it = m_cellViewFactories.find(identifier);
    if (it == m_cellViewFactories.end())
        return nullptr;
    std::unique_ptr<VTRLTableCellView> view = it->second();
    if (!view)
        return nullptr;
    // The identifier is set before awakeFromNib so that the view can read it there. An unknown
    // identifier, or a factory that makes nothing, gives null.
    view->setIdentifier(identifier);
    view->awakeFromNib();
    return view;
}

std::unique_ptr<VTRLTableCellView> VTRLTableViewBase::makeCellViewForColumnRow(int, int) const
{
    return nullptr;
}

VTRLTableCellView* VTRLTableViewBase::viewAtColumnRow(int column, int row, bool makeIfNecessary) const
{
    // The key puts the row first although the arguments put the column first;
    // discardCellViewsOfRows and tableDidScroll read the row from that place.
    const std::pair<int, int> key(row, column);
    if (const auto it = m_cellViews.find(key); it != m_cellViews.end())
        return it->second.get();
    if (!makeIfNecessary || row < 0 || row >= numberOfRows() || column < 0 || column >= m_columns.size())
        return nullptr;
    std::unique_ptr<VTRLTableCellView> view = makeCellViewForColumnRow(column, row);
    if (view) {
        // The view gets its value and frame before anyone else sees it. The frame is in viewport
        // coordinates, which the mouse code counts on when it subtracts the top left corner to get
        // a point inside the view.
        view->setControlView(viewport());
        view->setObjectValue(objectValueAtColumnRow(column, row));
        view->setFrame(visualRect(indexAtRow(row, column)));
    }
    // A null is stored as well, so a cell without a view is not asked about again until it is
    // discarded. Code that walks the map must therefore check for null.
    return m_cellViews.emplace(key, std::move(view)).first->second.get();
}

QVariant VTRLTableViewBase::objectValueAtColumnRow(int column, int row) const
{
    const QModelIndex index = indexAtRow(row, column);
    if (!index.isValid())
        return {};
    // An array controller's model gives the row's whole object, the same for every column; the
    // data source models give a value for each cell.
    if (auto* controllerModel = qobject_cast<VTRLArrayControllerModel*>(model()))
        return controllerModel->objectAtRow(index.row());
    // One role constant is used for both data source models. Should the two values ever differ,
    // this stops the build instead of letting one kind of table read the wrong role.
    static_assert(int(VTRLTableDataSourceModel::ObjectValueRole) ==
                  int(VTRLOutlineDataSourceModel::ObjectValueRole));
    return index.data(VTRLTableDataSourceModel::ObjectValueRole);
}

void VTRLTableViewBase::discardCellViews()
{
    // Marks a press still held as outdated, because the element it points to is destroyed with its
    // view in the next line.
    ++m_cellViewGeneration;
    m_cellViews.clear();
    // Forgetting the row makes the next pointer movement count as an entry, so the newly made
    // views hear mouseEntered.
    m_pointerRow = -1;
}

void VTRLTableViewBase::discardCellViewsOfRows(const QList<int>& rows)
{
    bool discarded = false;
    for (auto it = m_cellViews.begin(); it != m_cellViews.end();) {
        if (rows.contains(it->first.first)) {
            it = m_cellViews.erase(it);
            discarded = true;
        } else {
            ++it;
        }
    }
    // One count serves the whole table and rises only if something was erased, so a call for rows
    // without kept views leaves a held press valid.
    if (discarded)
        ++m_cellViewGeneration;
}

void VTRLTableViewBase::forEachCellView(const std::function<void(VTRLTableCellView*)>& function) const
{
    // Collected first: a hook may ask the table for cell views.
    QList<VTRLTableCellView*> views;
    for (const auto& entry : m_cellViews) {
        if (entry.second)
            views.append(entry.second.get());
    }
    // The collected pointers do not own the views: the function may cause new cell views to be
    // made but must not discard any.
    for (VTRLTableCellView* view : views)
        function(view);
}

void VTRLTableViewBase::tableDidScroll()
{
    // All kept views hear of the scroll first, including those about to be dropped below.
    forEachCellView([](VTRLTableCellView* view) { view->viewBoundsDidChange(); });
    // The rows that left the visible rows let their cell views go.
    QList<int> hidden;
    for (const auto& entry : m_cellViews) {
        const int row = entry.first.first;
        // Several columns share a row, so the row is listed once. A row that no longer exists has
        // an empty rectangle, intersects nothing and is dropped as well.
        if (!hidden.contains(row) && !rectOfRow(row).intersects(viewport()->rect()))
            hidden.append(row);
    }
    if (!hidden.isEmpty())
        discardCellViewsOfRows(hidden);
    // The pointer may now lie over another row; it did not move, so the row it stays over
    // hears nothing.
    if (viewport()->underMouse())
        trackPointer(viewport()->mapFromGlobal(QCursor::pos()), false);
}

VTRLTableCellView* VTRLTableViewBase::cellViewAtPoint(const QPoint& point, int* column, int* row) const
{
    // Unlike rowAtPoint, x is not clamped, so a point beyond the last column finds no cell. Only
    // cell views already made are returned, and both out parameters are set, to -1 when there is
    // no cell.
    const QModelIndex index = indexAt(point);
    *row = index.isValid() ? rowForIndex(index) : -1;
    *column = index.isValid() ? index.column() : -1;
    return *row >= 0 ? viewAtColumnRow(*column, *row, false) : nullptr;
}

void VTRLTableViewBase::trackPointer(const QPoint& point, bool moved)
{
    // Hover belongs to the whole row: its cell views are entered and left together, not just the
    // one under the pointer. A point outside the viewport, such as the (-1, -1) sent on Leave,
    // means no row.
    const int row = viewport()->rect().contains(point) ? rowAtPoint(point) : -1;
    auto viewsOfRow = [this](int r) {
        QList<VTRLTableCellView*> views;
        for (int column = 0; r >= 0 && column < m_columns.size(); ++column) {
            if (VTRLTableCellView* view = viewAtColumnRow(column, r, false))
                views.append(view);
        }
        return views;
    };
    if (row != m_pointerRow) {
        for (VTRLTableCellView* view : viewsOfRow(m_pointerRow))
            view->mouseExited();
        m_pointerRow = row;
        // Each view gets the point in its own coordinates, which can lie outside it: with the
        // pointer at x = 250, a view starting at 100 gets 150 and one starting at 300 gets -50.
        for (VTRLTableCellView* view : viewsOfRow(row))
            view->mouseEntered(QPointF(point) - view->frame().topLeft());
    }
    if (!moved)
        return;
    for (VTRLTableCellView* view : viewsOfRow(row))
        view->mouseMoved(QPointF(point) - view->frame().topLeft());
}

bool VTRLTableViewBase::cellViewMousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    int column = -1;
    int row = -1;
    VTRLTableCellView* view = cellViewAtPoint(event->position().toPoint(), &column, &row);
    if (!view)
        return false;
    // Elements are found in the view's coordinates: a press at (112, 45) on a view at (100, 40) is
    // looked up at (12, 5). Without an element that takes clicks, the press goes on to QTreeView
    // and selects as usual.
    VTRLCellViewElement* element = view->elementAtPoint(event->position() - view->frame().topLeft());
    if (!element || !element->acceptsClicks())
        return false;
    // A press on a button is the button's: the row's selection stays as it is.
    m_pressed = PressedElement{row, column, element, m_cellViewGeneration};
    element->buttonCell()->setHighlighted(true);
    view->setNeedsDisplay();
    return true;
}

bool VTRLTableViewBase::cellViewMouseMove(QMouseEvent* event)
{
    trackPointer(event->position().toPoint());
    if (!m_pressed)
        return false;
    // With an outdated generation the element pointer must not be used. The move is still
    // swallowed, so QTreeView does not start a drag selection halfway through a press.
    if (m_pressed->generation == m_cellViewGeneration) {
        if (VTRLTableCellView* view = viewAtColumnRow(m_pressed->column, m_pressed->row, false)) {
            const bool inside =
                m_pressed->element->frame().contains(event->position() - view->frame().topLeft());
            // The button looks pressed only while the pointer is over it; comparing first avoids a
            // redraw on every movement.
            if (m_pressed->element->buttonCell()->isHighlighted() != inside) {
                m_pressed->element->buttonCell()->setHighlighted(inside);
                view->setNeedsDisplay();
            }
        }
    }
    return true;
}

bool VTRLTableViewBase::cellViewMouseRelease(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return false;
    // Copied and cleared before anything is clicked, so a click handler that reloads the table or
    // opens a dialog does not find the press still pending.
    const PressedElement pressed = *m_pressed;
    m_pressed.reset();
    // The cell view may have gone while the button was down (a reload): nothing to click.
    if (pressed.generation != m_cellViewGeneration)
        return true;
    VTRLTableCellView* view = viewAtColumnRow(pressed.column, pressed.row, false);
    if (!view)
        return true;
    pressed.element->buttonCell()->setHighlighted(false);
    view->setNeedsDisplay();
    // Releasing outside the button cancels the click, and acceptsClicks is asked again because the
    // answer may have changed since the press. The click comes last, as it may discard this very
    // view.
    if (pressed.element->frame().contains(event->position() - view->frame().topLeft()) &&
        pressed.element->acceptsClicks())
        pressed.element->performClick(view->objectValue());
    return true;
}

std::optional<QString> VTRLTableViewBase::cellViewToolTipAtPoint(const QPoint& point) const
{
    // The result has three cases: no value when there is no cell view, which leaves the tip to
    // QTreeView; an empty string when there is a view but nothing to say; otherwise the text. The
    // element's own tip goes before the view's, then the model's, then the full text of a cell
    // that reports an expansion frame.
    int column = -1;
    int row = -1;
    VTRLTableCellView* view = cellViewAtPoint(point, &column, &row);
    if (!view)
        return std::nullopt;
    VTRLCellViewElement* element = view->elementAtPoint(QPointF(point) - view->frame().topLeft());
    QString text = element ? element->boundToolTip(view->objectValue()) : QString();
    if (text.isEmpty())
        text = view->toolTip();
    if (text.isEmpty())
        text = indexAtRow(row, column).data(Qt::ToolTipRole).toString();
    if (text.isEmpty() && element && element->textCell() &&
        !element->textCell()->expansionFrameWithFrame(element->frame()).isEmpty())
        text = element->textCell()->stringValue();
    return text;
}

bool VTRLTableViewBase::cellViewToolTip(QHelpEvent* event)
{
    const std::optional<QString> text = cellViewToolTipAtPoint(event->pos());
    if (!text)
        return false;
    if (text->isEmpty()) {
        QToolTip::hideText();
    } else {
        int column = -1;
        int row = -1;
        // Looked up again for its frame. It cannot be null here, since the same point just gave a
        // text. Qt hides the tip once the pointer leaves that rectangle.
        const VTRLTableCellView* view = cellViewAtPoint(event->pos(), &column, &row);
        QToolTip::showText(event->globalPos(), *text, viewport(), view->frame().toAlignedRect());
    }
    return true;
}

bool VTRLTableViewBase::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a double click arrives as its own event type; treating it as a press
    // lets quick clicks on a button all count.
    case QEvent::MouseButtonDblClick:
        if (cellViewMousePress(static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::MouseMove:
        if (cellViewMouseMove(static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::MouseButtonRelease:
        if (cellViewMouseRelease(static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::Leave:
        // The event still goes on to QTreeView, which clears its own hover state.
        trackPointer(QPoint(-1, -1));
        break;
    case QEvent::ToolTip:
        if (cellViewToolTip(static_cast<QHelpEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}
