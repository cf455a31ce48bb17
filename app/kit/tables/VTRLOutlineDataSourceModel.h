#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <QVariant>

#include <memory>
#include <unordered_map>
#include <vector>

class VTRLOutlineView;

// The tree of an outline that a data source (VTRLOutlineViewDataSource) supplies, one
// column per column of the outline. Nodes are built lazily: an item's children are asked
// for the first time a view needs them, and only for items the data source calls
// expandable. Items are known by identity (KeyValueCoding::objectIdentity), other values
// by equality, so the outline finds an item's row from the item. Main thread only.
class VTRLOutlineDataSourceModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The cell's object value itself; the row's item.
    static constexpr int ObjectValueRole = Qt::UserRole + 1;
    static constexpr int ItemRole = Qt::UserRole + 2;

    explicit VTRLOutlineDataSourceModel(VTRLOutlineView* outline);
    ~VTRLOutlineDataSourceModel() override;

    // Asks the data source afresh: a reset.
    void reload();
    // The item's cells changed; with children, its children are asked for again (an
    // invalid item: the whole tree, a reset).
    void reloadItem(const QVariant& item, bool children);

    // The item of an index; an invalid QVariant for the root.
    QVariant itemForIndex(const QModelIndex& index) const;
    // The index of an item among the nodes built so far; invalid for none and for an invalid item.
    QModelIndex indexForItem(const QVariant& item) const;
    // Whether two items are the same item of the tree.
    static bool isSameItem(const QVariant& a, const QVariant& b);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node
    {
        QVariant item;
        Node* parent = nullptr;
        int row = 0;
        bool childrenLoaded = false;
        int expandable = -1; // unknown until asked
        std::vector<std::unique_ptr<Node>> children;
    };

    Node* nodeForIndex(const QModelIndex& index) const;
    QModelIndex indexForNode(const Node* node, int column = 0) const;
    bool isExpandable(Node* node) const;
    int askChildCount(Node* node) const;
    void loadChildren(Node* node) const;
    void unloadChildren(Node* node);
    void registerNode(Node* node) const;
    void unregisterNode(Node* node);
    Node* findNode(const QVariant& item) const;

    QPointer<VTRLOutlineView> m_outline;
    int m_columnCount = 0;
    // Built lazily from const accessors: the tree is the data source's, only its copy here
    // grows.
    mutable Node m_root;
    mutable std::unordered_multimap<const void*, Node*> m_byIdentity;
    mutable std::vector<Node*> m_byValue;
};
