/*
 * Answers a tree view from a data source by copying the source's items into nodes when they are
 * first needed. index and rowCount call loadChildren, which fetches one node's children and files
 * them for findNode. An index carries the pointer of its node, so nodes are freed only between the
 * begin and end of a row removal or a reset, as reloadItem and reload do. Cell values are not
 * kept: data asks the source each time.
 */
#include "app/kit/tables/VTRLOutlineDataSourceModel.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/tables/VTRLOutlineView.h"
#include "app/kit/tables/VTRLOutlineViewDataSource.h"
#include "app/kit/tables/VTRLTableColumn.h"

#include <algorithm>

namespace {

// Looked up on every call, since the outline may change its source. Null when the outline is gone
// or its object does not implement the interface, so callers check.
VTRLOutlineViewDataSource* sourceOf(const QPointer<VTRLOutlineView>& outline)
{
    return outline ? dynamic_cast<VTRLOutlineViewDataSource*>(outline->dataSource()) : nullptr;
}

} // namespace

VTRLOutlineDataSourceModel::VTRLOutlineDataSourceModel(VTRLOutlineView* outline)
    : QAbstractItemModel(outline), m_outline(outline)
{
    // The root counts as expandable without asking; its item stays invalid, and that is what the
    // source receives for the top level.
    m_root.expandable = 1;
    m_columnCount = m_outline ? int(m_outline->tableColumns().size()) : 0;
}

VTRLOutlineDataSourceModel::~VTRLOutlineDataSourceModel() = default;

bool VTRLOutlineDataSourceModel::isSameItem(const QVariant& a, const QVariant& b)
{
    const void* identityA = KeyValueCoding::objectIdentity(a);
    const void* identityB = KeyValueCoding::objectIdentity(b);
    // If either has an identity the pointers decide: two instances that compare equal are still
    // different items, and an object never matches a plain value.
    if (identityA || identityB)
        return identityA == identityB;
    return a == b;
}

void VTRLOutlineDataSourceModel::reload()
{
    beginResetModel();
    // Both tables hold raw pointers to the nodes freed below, so they are emptied along with them.
    m_byIdentity.clear();
    m_byValue.clear();
    m_root.children.clear();
    m_root.childrenLoaded = false;
    m_columnCount = m_outline ? int(m_outline->tableColumns().size()) : 0;
    endResetModel();
}

void VTRLOutlineDataSourceModel::reloadItem(const QVariant& item, bool children)
{
    if (!item.isValid()) {
        if (children)
            reload();
        else if (m_root.childrenLoaded && !m_root.children.empty() && m_columnCount > 0)
            emit dataChanged(index(0, 0), index(int(m_root.children.size()) - 1, m_columnCount - 1));
        return;
    }
    Node* node = findNode(item);
    if (!node)
        return;
    const QModelIndex first = indexForNode(node, 0);
    if (m_columnCount > 0)
        emit dataChanged(first, indexForNode(node, m_columnCount - 1));
    if (!children)
        return;
    // Views count the rows before and after each change: the old children leave, the
    // node stands known and empty, then the new children arrive.
    if (node->childrenLoaded && !node->children.empty()) {
        beginRemoveRows(first, 0, int(node->children.size()) - 1);
        unloadChildren(node);
        // unloadChildren cleared this flag. Set again, it keeps rowCount from fetching the new
        // children before their insertion is announced.
        node->childrenLoaded = true;
        endRemoveRows();
    } else {
        unloadChildren(node);
        node->childrenLoaded = true;
    }
    node->expandable = -1;
    // Three old children and two new ones: rows 0 to 2 leave, then 0 to 1 arrive. The insertion is
    // announced with this count and loadChildren asks again, so the source must give the same
    // number both times.
    const int count = isExpandable(node) ? askChildCount(node) : 0;
    if (count > 0) {
        beginInsertRows(first, 0, count - 1);
        node->childrenLoaded = false;
        loadChildren(node);
        endInsertRows();
    }
}

QVariant VTRLOutlineDataSourceModel::itemForIndex(const QModelIndex& index) const
{
    const Node* node = nodeForIndex(index);
    return node ? node->item : QVariant();
}

QModelIndex VTRLOutlineDataSourceModel::indexForItem(const QVariant& item) const
{
    const Node* node = item.isValid() ? findNode(item) : nullptr;
    return node ? indexForNode(node) : QModelIndex();
}

VTRLOutlineDataSourceModel::Node* VTRLOutlineDataSourceModel::nodeForIndex(const QModelIndex& index) const
{
    // An invalid index stands for the root. A valid one must be this model's own, as its pointer
    // is cast without a check.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : &m_root;
}

QModelIndex VTRLOutlineDataSourceModel::indexForNode(const Node* node, int column) const
{
    if (!node || node == &m_root)
        return {};
    // The row is fixed when the node is made; children are replaced as a whole, so it never needs
    // renumbering.
    return createIndex(node->row, column, const_cast<Node*>(node));
}

bool VTRLOutlineDataSourceModel::isExpandable(Node* node) const
{
    if (node->expandable < 0) {
        VTRLOutlineViewDataSource* source = sourceOf(m_outline);
        node->expandable = source && source->outlineViewIsItemExpandable(m_outline, node->item) ? 1 : 0;
    }
    return node->expandable == 1;
}

int VTRLOutlineDataSourceModel::askChildCount(Node* node) const
{
    VTRLOutlineViewDataSource* source = sourceOf(m_outline);
    // A negative count would become a huge size in the reserve of loadChildren, hence the floor of
    // 0.
    return source ? std::max(source->outlineViewNumberOfChildrenOfItem(m_outline, node->item), 0) : 0;
}

void VTRLOutlineDataSourceModel::loadChildren(Node* node) const
{
    if (node->childrenLoaded)
        return;
    // Set before the source is asked: if it calls back into this model for the same node, the load
    // is not started twice.
    node->childrenLoaded = true;
    if (node != &m_root && !isExpandable(node))
        return;
    VTRLOutlineViewDataSource* source = sourceOf(m_outline);
    const int count = askChildCount(node);
    node->children.reserve(size_t(count));
    for (int i = 0; i < count && source; ++i) {
        auto child = std::make_unique<Node>();
        child->item = source->outlineViewChildOfItem(m_outline, i, node->item);
        child->parent = node;
        child->row = i;
        // The pointer stays good after the move below: the vector takes over the owning pointer,
        // and the node itself does not move.
        registerNode(child.get());
        node->children.push_back(std::move(child));
    }
}

void VTRLOutlineDataSourceModel::unloadChildren(Node* node)
{
    for (const auto& child : node->children) {
        // Deepest first, and before the clear: the lookup tables must lose each pointer while its
        // node still exists.
        unloadChildren(child.get());
        unregisterNode(child.get());
    }
    node->children.clear();
    node->childrenLoaded = false;
}

void VTRLOutlineDataSourceModel::registerNode(Node* node) const
{
    // One object may stand at several places in the tree, so an identity can have several nodes;
    // findNode then returns one of them.
    if (const void* identity = KeyValueCoding::objectIdentity(node->item))
        m_byIdentity.emplace(identity, node);
    else
        m_byValue.push_back(node);
}

void VTRLOutlineDataSourceModel::unregisterNode(Node* node)
{
    if (const void* identity = KeyValueCoding::objectIdentity(node->item)) {
        auto [it, end] = m_byIdentity.equal_range(identity);
        for (; it != end; ++it) {
            if (it->second == node) {
                m_byIdentity.erase(it);
                break;
            }
        }
    } else {
        m_byValue.erase(std::remove(m_byValue.begin(), m_byValue.end(), node), m_byValue.end());
    }
}

VTRLOutlineDataSourceModel::Node* VTRLOutlineDataSourceModel::findNode(const QVariant& item) const
{
    if (const void* identity = KeyValueCoding::objectIdentity(item)) {
        auto it = m_byIdentity.find(identity);
        return it == m_byIdentity.end() ? nullptr : it->second;
    }
    for (Node* node : m_byValue) {
        if (node->item == item)
            return node;
    }
    return nullptr;
}

QModelIndex VTRLOutlineDataSourceModel::index(int row, int column, const QModelIndex& parent) const
{
    // Children hang under column 0 only, here as in rowCount and hasChildren.
    if (row < 0 || column < 0 || column >= m_columnCount || (parent.isValid() && parent.column() != 0))
        return {};
    Node* node = nodeForIndex(parent);
    loadChildren(node);
    if (size_t(row) >= node->children.size())
        return {};
    return createIndex(row, column, node->children[size_t(row)].get());
}

QModelIndex VTRLOutlineDataSourceModel::parent(const QModelIndex& child) const
{
    const Node* node = child.isValid() ? nodeForIndex(child) : nullptr;
    return node ? indexForNode(node->parent) : QModelIndex();
}

int VTRLOutlineDataSourceModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    Node* node = nodeForIndex(parent);
    loadChildren(node);
    return int(node->children.size());
}

int VTRLOutlineDataSourceModel::columnCount(const QModelIndex&) const
{
    return m_columnCount;
}

bool VTRLOutlineDataSourceModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return false;
    Node* node = nodeForIndex(parent);
    if (node == &m_root)
        return rowCount(parent) > 0;
    // Answered without fetching children, so a collapsed row costs at most one question to the
    // source. An expandable item that turns out empty still says true.
    if (node->childrenLoaded)
        return !node->children.empty() || isExpandable(node);
    return isExpandable(node);
}

QVariant VTRLOutlineDataSourceModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Node* node = nodeForIndex(index);
    if (role == ItemRole)
        return node->item;
    if (role != Qt::DisplayRole && role != ObjectValueRole)
        return {};
    VTRLOutlineViewDataSource* source = sourceOf(m_outline);
    const QList<VTRLTableColumn*> columns = m_outline ? m_outline->tableColumns() : QList<VTRLTableColumn*>();
    // The outline's columns are read afresh and may be fewer than m_columnCount, which is set only
    // at construction and on a reload.
    if (!source || index.column() >= columns.size())
        return {};
    const QVariant value =
        source->outlineViewObjectValueForTableColumnByItem(m_outline, columns.at(index.column()), node->item);
    return VTRLTableViewBase::cellData(value, role, ObjectValueRole);
}

QVariant VTRLOutlineDataSourceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !m_outline)
        return {};
    return m_outline->titleOfSection(section);
}

Qt::ItemFlags VTRLOutlineDataSourceModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
