/*
 * Shows an outline and answers for it by visible row, item or index. Two stores carry this:
 * m_rows, the visible rows from top to bottom, rebuilt by buildRows on the next question after
 * invalidateRows; and m_expandedItems, the items that were opened, from which restoreExpansion
 * opens them again once a reload has replaced the model's nodes. Items are found through the data
 * source model alone, so with another model indexForItem finds nothing. Questions to the delegate
 * go through outlineDelegate and have a default without one.
 */
#include "app/kit/tables/VTRLOutlineView.h"

#include "app/kit/tables/VTRLOutlineDataSourceModel.h"
#include "app/kit/tables/VTRLTableColumn.h"

VTRLOutlineView::VTRLOutlineView(QWidget* parent) : VTRLTableViewBase(parent, false)
{
    // Both signals also come from expand and collapse called in code, so the list of open items
    // covers the user's clicks and expandItem alike.
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { noteExpanded(index, true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { noteExpanded(index, false); });
}

VTRLOutlineView::~VTRLOutlineView()
{
    // The lambdas of watchModel use members of this class, which are gone before QObject would
    // drop the connections itself.
    for (const auto& connection : m_modelConnections)
        disconnect(connection);
    // The model asks this outline for its data source: it goes first.
    setDataSource(nullptr);
}

VTRLOutlineViewDelegate* VTRLOutlineView::outlineDelegate() const
{
    return dynamic_cast<VTRLOutlineViewDelegate*>(delegate());
}

void VTRLOutlineView::setDataSource(QObject* dataSource)
{
    m_dataSource = dataSource;
    if (!dataSource) {
        if (m_dataSourceModel) {
            setModel(nullptr);
            delete m_dataSourceModel;
            m_dataSourceModel = nullptr;
        }
        invalidateRows();
        return;
    }
    if (!m_dataSourceModel) {
        m_dataSourceModel = new VTRLOutlineDataSourceModel(this);
        setModel(m_dataSourceModel);
        watchModel();
    } else {
        // The model stays and asks the new source from now on; items that were open are opened
        // again if the new source has them.
        reloadData();
    }
}

void VTRLOutlineView::watchModel()
{
    for (const auto& connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    invalidateRows();
    QAbstractItemModel* source = model();
    if (!source)
        return;
    auto invalidate = [this] { invalidateRows(); };
    // Changes that add, drop or reorder rows void the row list; dataChanged is left out since it
    // moves none.
    m_modelConnections = {
        connect(source, &QAbstractItemModel::rowsInserted, this, invalidate),
        connect(source, &QAbstractItemModel::rowsRemoved, this, invalidate),
        connect(source, &QAbstractItemModel::rowsMoved, this, invalidate),
        connect(source, &QAbstractItemModel::modelReset, this, invalidate),
        connect(source, &QAbstractItemModel::layoutChanged, this, invalidate),
    };
}

void VTRLOutlineView::addTableColumn(VTRLTableColumn* column)
{
    VTRLTableViewBase::addTableColumn(column);
    // The data source model counts the columns only when it is built or reloaded.
    if (m_dataSourceModel)
        reloadData();
}

// ---- Rows -----------------------------------------------------------------------------------

void VTRLOutlineView::invalidateRows() const
{
    m_rowsValid = false;
}

void VTRLOutlineView::appendRows(const QModelIndex& parent) const
{
    const QAbstractItemModel* source = model();
    const int count = source->rowCount(parent);
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = source->index(row, 0, parent);
        m_rowOfIndex.insert(index, int(m_rows.size()));
        m_rows.append(index);
        // Descends only into open rows, so the list reads as on screen: A open with children B and
        // C, then D, gives A 0, B 1, C 2, D 3.
        if (isExpanded(index))
            appendRows(index);
    }
}

void VTRLOutlineView::buildRows() const
{
    if (m_rowsValid)
        return;
    // Plain, not persistent, indexes are stored, so the list may be used only until the model next
    // changes its rows.
    m_rows.clear();
    m_rowOfIndex.clear();
    if (model())
        appendRows(rootIndex());
    m_rowsValid = true;
}

int VTRLOutlineView::numberOfRows() const
{
    buildRows();
    return int(m_rows.size());
}

QModelIndex VTRLOutlineView::indexAtRow(int row, int column) const
{
    buildRows();
    if (row < 0 || row >= m_rows.size())
        return {};
    return column == 0 ? m_rows.at(row) : m_rows.at(row).siblingAtColumn(column);
}

int VTRLOutlineView::rowForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model())
        return -1;
    buildRows();
    // A row under a collapsed parent is not in the table and gives -1.
    return m_rowOfIndex.value(index.siblingAtColumn(0), -1);
}

QVariant VTRLOutlineView::itemForIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    // The data source model uses Qt::UserRole + 1 for the cell's value, so it is asked for the
    // item directly; a VTRLArrayControllerModel gives the row's object under that role.
    if (m_dataSourceModel && index.model() == m_dataSourceModel)
        return m_dataSourceModel->itemForIndex(index);
    return index.siblingAtColumn(0).data(Qt::UserRole + 1);
}

QModelIndex VTRLOutlineView::indexForItem(const QVariant& item) const
{
    return m_dataSourceModel ? m_dataSourceModel->indexForItem(item) : QModelIndex();
}

QVariant VTRLOutlineView::itemAtRow(int row) const
{
    return itemForIndex(indexAtRow(row));
}

int VTRLOutlineView::rowForItem(const QVariant& item) const
{
    // The shown rows first: building them makes the nodes of newly expanded items, which
    // the item is looked up among.
    buildRows();
    return rowForIndex(indexForItem(item));
}

QVariant VTRLOutlineView::parentForItem(const QVariant& item) const
{
    return itemForIndex(indexForItem(item).parent());
}

int VTRLOutlineView::levelForItem(const QVariant& item) const
{
    QModelIndex index = indexForItem(item);
    if (!index.isValid())
        return -1;
    // Counts the ancestors: 0 for a top-level item, 1 for its child. The -1 above is for an item
    // without a node.
    int level = 0;
    for (index = index.parent(); index.isValid(); index = index.parent())
        ++level;
    return level;
}

// ---- Expansion --------------------------------------------------------------------------------

bool VTRLOutlineView::wasExpanded(const QVariant& item) const
{
    for (const QVariant& expanded : m_expandedItems) {
        if (VTRLOutlineDataSourceModel::isSameItem(expanded, item))
            return true;
    }
    return false;
}

void VTRLOutlineView::noteExpanded(const QModelIndex& index, bool expanded)
{
    // Comes before the return below, because restoring changes the visible rows too; only the list
    // of open items needs no update then, as it already holds them.
    invalidateRows();
    if (m_restoring)
        return;
    const QVariant item = itemForIndex(index);
    if (expanded) {
        if (!wasExpanded(item))
            m_expandedItems.append(item);
        return;
    }
    m_expandedItems.removeIf(
        [&](const QVariant& other) { return VTRLOutlineDataSourceModel::isSameItem(other, item); });
}

void VTRLOutlineView::restoreExpansion(const QModelIndex& parent)
{
    QAbstractItemModel* source = model();
    if (!source)
        return;
    const int count = source->rowCount(parent);
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = source->index(row, 0, parent);
        // An item that has no children now is passed over but stays on the list, so it opens again
        // at a later reload that brings some.
        if (!source->hasChildren(index) || !wasExpanded(itemForIndex(index)))
            continue;
        setExpanded(index, true);
        restoreExpansion(index);
    }
}

void VTRLOutlineView::expandItem(const QVariant& item, bool expandChildren)
{
    const QModelIndex index = indexForItem(item);
    if (!index.isValid())
        return;
    // expandRecursively takes every level below by default and so makes the source supply the
    // whole subtree.
    if (expandChildren)
        expandRecursively(index);
    else
        expand(index);
    invalidateRows();
}

void VTRLOutlineView::collapseItem(const QVariant& item, bool collapseChildren)
{
    const QModelIndex index = indexForItem(item);
    if (!index.isValid())
        return;
    if (collapseChildren && model()) {
        // Works from the deepest open row upwards, and each collapse reaches noteExpanded, which
        // takes the item off the list. A child that is already closed is passed over with all
        // below it.
        std::function<void(const QModelIndex&)> collapseBelow = [&](const QModelIndex& parent) {
            for (int row = 0; row < model()->rowCount(parent); ++row) {
                const QModelIndex child = model()->index(row, 0, parent);
                if (isExpanded(child)) {
                    collapseBelow(child);
                    collapse(child);
                }
            }
        };
        collapseBelow(index);
    }
    collapse(index);
    invalidateRows();
}

bool VTRLOutlineView::isItemExpanded(const QVariant& item) const
{
    const QModelIndex index = indexForItem(item);
    return index.isValid() && isExpanded(index);
}

void VTRLOutlineView::forgetExpandedItems()
{
    // Nothing is laid out here: the items the rows show may be gone already, and the
    // reload that follows starts the view with every row collapsed.
    m_expandedItems.clear();
}

// ---- Reloads ---------------------------------------------------------------------------------

void VTRLOutlineView::reloadData()
{
    if (m_dataSourceModel) {
        m_dataSourceModel->reload();
        // The reset leaves the view with every row closed, while m_expandedItems still holds what
        // was open.
        m_restoring = true;
        restoreExpansion(rootIndex());
        m_restoring = false;
    }
    invalidateRows();
    VTRLTableViewBase::reloadData();
}

void VTRLOutlineView::reloadItem(const QVariant& item, bool reloadChildren)
{
    if (!m_dataSourceModel)
        return;
    if (!item.isValid() && reloadChildren) {
        reloadData();
        return;
    }
    m_dataSourceModel->reloadItem(item, reloadChildren);
    if (reloadChildren) {
        m_restoring = true;
        restoreExpansion(item.isValid() ? indexForItem(item) : rootIndex());
        m_restoring = false;
        discardRowViews();
    }
    invalidateRows();
    viewport()->update();
}

// ---- Delegate -----------------------------------------------------------------------------------

int VTRLOutlineView::heightOfRowAtIndex(const QModelIndex& index) const
{
    // No answer from the delegate means the standard height; an answer below 1 is raised to 1.
    if (VTRLOutlineViewDelegate* delegate = outlineDelegate()) {
        if (const std::optional<int> height = delegate->outlineViewHeightOfRowByItem(
                const_cast<VTRLOutlineView*>(this), itemForIndex(index)))
            return std::max(*height, 1);
    }
    return rowHeight();
}

void VTRLOutlineView::setDelegate(QObject* delegate)
{
    // With uniform heights QTreeView measures one row and uses that for all, so heights from a
    // delegate need it off.
    setUniformRowHeights(dynamic_cast<VTRLOutlineViewDelegate*>(delegate) == nullptr);
    VTRLTableViewBase::setDelegate(delegate);
}

bool VTRLOutlineView::shouldOpenMenuAtRow(int row)
{
    VTRLOutlineViewDelegate* delegate = outlineDelegate();
    return delegate ? delegate->outlineViewShouldOpenMenuForRow(this, row) : true;
}

QMenu* VTRLOutlineView::menuForRowFromDelegate(int row)
{
    VTRLOutlineViewDelegate* delegate = outlineDelegate();
    return delegate ? delegate->outlineViewMenuForRow(this, row) : nullptr;
}

bool VTRLOutlineView::shouldSelectRow(int row) const
{
    VTRLOutlineViewDelegate* delegate = outlineDelegate();
    // The delegate is asked about the item, not the row number as for menus; without a delegate
    // every row may be selected.
    return delegate
               ? delegate->outlineViewShouldSelectItem(const_cast<VTRLOutlineView*>(this), itemAtRow(row))
               : true;
}

void VTRLOutlineView::selectionDidChange()
{
    if (VTRLOutlineViewDelegate* delegate = outlineDelegate())
        delegate->outlineViewSelectionDidChange(this);
}

std::unique_ptr<VTRLTableCellView> VTRLOutlineView::makeCellViewForColumnRow(int column, int row) const
{
    // Without a delegate there is no cell view and the result is null; otherwise the caller owns
    // the view returned.
    VTRLOutlineViewDelegate* delegate = outlineDelegate();
    if (!delegate)
        return nullptr;
    return delegate->outlineViewViewForTableColumnItem(const_cast<VTRLOutlineView*>(this),
                                                       tableColumnAtSection(column), itemAtRow(row));
}
