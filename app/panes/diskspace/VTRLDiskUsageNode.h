#pragma once

#include "app/kit/drawing/VTRLDeviceColor.h"
#include "app/panes/diskspace/VTRLDiskUsageNodeDrawingOptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct VTRLDiskUsageNode;
struct VTRLDiskUsageNodeExtra;

// A node's name: UTF-8 bytes that the tree keeps (one block for a whole scan, not a string
// per node); the QString is made on request. Empty on the nameless root.
class VTRLDiskUsageNodeName
{
public:
    bool isEmpty() const { return !m_bytes || !*m_bytes; }
    // Never null ("" when empty).
    const char* bytes() const { return m_bytes ? m_bytes : ""; }
    QString toString() const { return QString::fromUtf8(bytes()); }
    operator QString() const { return toString(); }

    friend bool operator==(const VTRLDiskUsageNodeName& a, const QString& b) { return a.toString() == b; }
    friend bool operator==(const VTRLDiskUsageNodeName& a, const char* b)
    {
        return std::strcmp(a.bytes(), b) == 0;
    }

    VTRLDiskUsageNodeName() = default;
    // The bytes stay where they are, NUL-terminated, as long as the name is used.
    explicit VTRLDiskUsageNodeName(const char* bytes) : m_bytes(bytes) {}

private:
    const char* m_bytes = nullptr;
};

// The size of a node's title as drawn, in the single precision a text's measure needs;
// (-1, -1) until the title is measured.
struct VTRLDiskUsageTitleSize
{
    float w = -1;
    float h = -1;

    VTRLDiskUsageTitleSize& operator=(const QSizeF& size)
    {
        w = float(size.width());
        h = float(size.height());
        return *this;
    }
    operator QSizeF() const { return QSizeF(qreal(w), qreal(h)); }
    qreal width() const { return qreal(w); }
    qreal height() const { return qreal(h); }
};

// A node's children in order: one array of pointers. A node owns its children. The array
// of a folder a scan made lies in the tree's storage; adding a child to it (or to a node
// made on its own) moves it to an array of its own that grows.
class VTRLDiskUsageChildren
{
public:
    // One child: reads like the owning pointer it stands for.
    class Child
    {
    public:
        Child(VTRLDiskUsageNode* node = nullptr) : m_node(node) {}
        VTRLDiskUsageNode* get() const { return m_node; }
        VTRLDiskUsageNode* operator->() const { return m_node; }
        VTRLDiskUsageNode& operator*() const { return *m_node; }
        explicit operator bool() const { return m_node != nullptr; }

    private:
        VTRLDiskUsageNode* m_node;
    };

    VTRLDiskUsageChildren() = default;
    ~VTRLDiskUsageChildren();
    VTRLDiskUsageChildren(const VTRLDiskUsageChildren&) = delete;
    VTRLDiskUsageChildren& operator=(const VTRLDiskUsageChildren&) = delete;

    Child* begin() { return m_items; }
    Child* end() { return m_items + m_size; }
    const Child* begin() const { return m_items; }
    const Child* end() const { return m_items + m_size; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const Child& front() const { return m_items[0]; }
    const Child& back() const { return m_items[m_size - 1]; }
    const Child& operator[](std::size_t i) const { return m_items[i]; }

private:
    friend void diskUsageNodeAddChild(VTRLDiskUsageNode* parent, std::unique_ptr<VTRLDiskUsageNode> child);
    friend class VTRLDiskUsageNodeStorage;

    void append(VTRLDiskUsageNode* child);

    Child* m_items = nullptr;
    quint32 m_size = 0;
    // 0 while the array lies in the tree's storage (not this one's to free or to grow).
    quint32 m_capacity = 0;
};

// One item of the disk-usage map: a file or folder with its size, dates, type, the values
// the map is laid out and coloured by, and its rectangles. A plain record with free
// functions and no widget, so a scan, the probe and a benchmark use it headless.
//
// A node owns its children. A tree is built on one thread (the scan) and afterwards read
// and changed on the main thread only; nothing here locks. Views keep plain pointers into
// a tree and are given the new root (or none) before the tree is freed.
//
// A scan makes millions of nodes, so a node holds only what the map draws and answers:
// names, children arrays and nodes of a scan lie in blocks the scanned folder's node owns
// (VTRLDiskUsageNodeStorage), not an allocation each; the title and the colour are made on
// request; the tree-wide colour range and depth are kept once, in the root.
//
// Dates are seconds from 1900-01-01 00:00:00 UTC; a negative date means "no date".
struct VTRLDiskUsageNode
{
    VTRLDiskUsageNode() = default;
    VTRLDiskUsageNode(const VTRLDiskUsageNode&) = delete;
    VTRLDiskUsageNode& operator=(const VTRLDiskUsageNode&) = delete;
    ~VTRLDiskUsageNode();

    // Shared by the whole tree; not owned.
    const VTRLDiskUsageNodeDrawingOptions* options = nullptr;
    // The item: the whole path on a node whose parent has none (the root, the top of each
    // scanned folder), the name alone below it (diskUsageNodeURL composes the path). Empty
    // on the nameless root of a scan of several folders.
    VTRLDiskUsageNodeName url;
    double modificationDate = 0;
    double creationDate = 0;
    // Bytes of disk space the item takes: its allocated blocks (st_blocks × 512, as du
    // counts), the blocks of a file with several hard links at one of its paths only. A node
    // with children holds, after an update, its own blocks (ownSize) and all of its
    // children's.
    quint64 size = 0;
    // A folder's own blocks (its table of entries), counted in its size beside its children's.
    quint64 ownSize = 0;
    // Bytes of content: the item's length (st_size), which a sparse or compressed file takes
    // less room for and a small file more; a node with children holds the sum of its
    // children's after an update (a folder's own length is not content). A hard link's
    // other paths hold none, as for size.
    quint64 apparentSize = 0;
    // The value that sizes the node's cell, and the one that colours it.
    double segmentValue = 0;
    double colorValue = 0;
    // The sum over the children of segmentValue + childrenSegmentTotal.
    double childrenSegmentTotal = 0;
    // Layout units, y growing upward: the strip the layout gave the node, and the
    // rectangle drawn and hit-tested (the same unless a scale is below 1).
    QRectF layoutRect;
    QRectF drawRect;
    // What few nodes need (a node made on its own: its name; the top of a scan: the
    // storage of its subtree; a root: the tree-wide values). Before the children, so that
    // they go before the storage they lie in.
    std::unique_ptr<VTRLDiskUsageNodeExtra> extra;
    // In order; their count is the node's child count.
    VTRLDiskUsageChildren children;
    // None on the root.
    VTRLDiskUsageNode* parent = nullptr;
    // Measured with the title (diskUsageNodeTitle).
    mutable VTRLDiskUsageTitleSize titleSize;
    quint32 leafChildCount = 0;
    // 0 for the root.
    quint32 depth = 0;
    // One DiskUsageType flag.
    qint8 type = DiskUsageType::Other;
    // The flags of the node and everything below it.
    qint8 subtreeTypes = 0;
    // 0: the children are side by side along x; 1: stacked along y.
    qint8 layoutAxis = 0;
    // Under the mouse.
    bool highlighted = false;
    // Made in a tree's storage (freed with it), not on its own.
    bool inStorage = false;
};

// The blocks a scan makes its nodes, names and children arrays in: nothing is freed
// before the whole storage goes. One per walking thread, gathered into the scanned folder's
// node at the end. Not thread-safe.
class VTRLDiskUsageNodeStorage
{
public:
    VTRLDiskUsageNodeStorage() = default;
    VTRLDiskUsageNodeStorage(VTRLDiskUsageNodeStorage&&) = default;
    VTRLDiskUsageNodeStorage& operator=(VTRLDiskUsageNodeStorage&&) = default;

    // A new node in the storage (its destructor runs when its parent goes; the memory goes
    // with the storage). Its name, which must be UTF-8, is copied.
    VTRLDiskUsageNode* makeNode(std::string_view name);
    // Sets a node's children to these, the node their parent; the array lies in the
    // storage. The node must have none yet.
    void setChildren(VTRLDiskUsageNode* node, const std::vector<VTRLDiskUsageNode*>& children);
    // Takes the other's blocks; the other is left empty.
    void adopt(VTRLDiskUsageNodeStorage&& other);

private:
    // Where the next allocation of a kind goes in the current block of that kind.
    struct Cursor
    {
        std::byte* next = nullptr;
        std::size_t left = 0;
    };

    void* allocate(Cursor& cursor, std::size_t bytes, std::size_t alignment);

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    // Nodes and children arrays; names.
    Cursor m_records;
    Cursor m_names;
};

// What only some nodes hold.
struct VTRLDiskUsageNodeExtra
{
    // The name of a node made on its own (diskUsageNodeCreate).
    QByteArray name;
    // The nodes of the subtree a scan made beneath this one.
    VTRLDiskUsageNodeStorage storage;
    // On a root after an update: the colour range and the greatest depth of the whole
    // tree, and the options its colours are made with until the next update.
    double maxColorValue = 0;
    double minColorValue = 0;
    quint64 maxDepth = 0;
    std::optional<VTRLDiskUsageNodeDrawingOptions> colorOptions;
};

// What a node is made from: whether the item is a package and whether it is a folder
// itself (a link to a folder is not one), and its dates in seconds from 1900.
struct VTRLDiskUsageItemFacts
{
    bool isPackage = false;
    bool isDirectory = false;
    double modificationDate = 0;
    double creationDate = 0;
};

// Seconds from 1900-01-01 00:00:00 UTC to the date; 0 for none.
double diskUsageSecondsSince1900(const std::optional<QDateTime>& date);

// The facts of the item at the path from the file system (links not followed; a date the
// file system does not give counts as 0).
VTRLDiskUsageItemFacts diskUsageItemFacts(const QString& path);

// The type flag of an item: package, then folder, then the lower-cased extension of the
// path compared exactly with the audio, video, text and image lists, else other.
qint32 diskUsageNodeTypeOf(const QString& path, const VTRLDiskUsageItemFacts& facts);

// A new node of the item at the absolute path, facts read from the file system; an empty
// path makes the nameless root (no URL, both dates -1). Measures nothing.
std::unique_ptr<VTRLDiskUsageNode> diskUsageNodeCreate(const QString& path, quint64 depth,
                                                       const VTRLDiskUsageNodeDrawingOptions* options);
// The same with facts the caller already has (a walk's entry, a test's table).
std::unique_ptr<VTRLDiskUsageNode> diskUsageNodeCreate(const QString& path, quint64 depth,
                                                       const VTRLDiskUsageNodeDrawingOptions* options,
                                                       const VTRLDiskUsageItemFacts& facts);
// A new node below a folder a scan walks, made in the storage: the item's name (UTF-8,
// copied) and the facts the walk has. The caller adds it to its parent.
VTRLDiskUsageNode* diskUsageNodeCreateIn(VTRLDiskUsageNodeStorage& storage, std::string_view name,
                                         quint64 depth, const VTRLDiskUsageNodeDrawingOptions* options,
                                         const VTRLDiskUsageItemFacts& facts);
// Frees the node and its subtree and leaves the pointer empty; an empty one is accepted.
void diskUsageNodeFree(std::unique_ptr<VTRLDiskUsageNode>& node);

// Appends the child and becomes its parent. Under a node with a URL the child must lie
// directly in that node's folder: it keeps only its name.
void diskUsageNodeAddChild(VTRLDiskUsageNode* parent, std::unique_ptr<VTRLDiskUsageNode> child);
// Calls fn with each child in order and its index until fn sets stop.
void diskUsageNodeEnumerateChildren(
    const VTRLDiskUsageNode* node,
    const std::function<void(VTRLDiskUsageNode* child, quint64 index, bool& stop)>& fn);
// The child at the index; none at or beyond the child count.
VTRLDiskUsageNode* diskUsageNodeChildAtIndex(const VTRLDiskUsageNode* node, quint64 index);
// No children (an empty folder is a leaf too).
bool diskUsageNodeIsLeaf(const VTRLDiskUsageNode* node);
// The children that have children, in order.
std::vector<VTRLDiskUsageNode*> diskUsageNodeCopyInnerChildren(const VTRLDiskUsageNode* node);
// The nodes levels - 1 steps below the node, in child order; a leaf met above that level
// stands in its place (levels 1, or a leaf, gives the node itself).
std::vector<VTRLDiskUsageNode*> diskUsageNodesAtDepth(VTRLDiskUsageNode* node, quint64 levels);
std::vector<const VTRLDiskUsageNode*> diskUsageNodesAtDepth(const VTRLDiskUsageNode* node, quint64 levels);
// Calls fn with each flag of the mask in the order package, directory, audio, video,
// text, image, other.
void diskUsageEnumerateNodeTypes(qint32 mask, const std::function<void(qint32 flag)>& fn);

// The item's file URL, composed from the names up to the node that holds the whole path;
// none on the nameless root.
std::optional<QUrl> diskUsageNodeURL(const VTRLDiskUsageNode* node);
// The title (the item's name as shown), made and measured in the options' title font on
// first use; none without a URL. Main thread only.
std::optional<QString> diskUsageNodeTitle(const VTRLDiskUsageNode* node);

// The sum of the segment values of the node's children that have none.
double diskUsageNodeLeafSegmentTotal(const VTRLDiskUsageNode* node);
// The node's fill: made from its type or its place on the gradient with the options of the
// tree's last update; none on a node without a URL or in a tree not updated yet.
std::optional<VTRLDeviceColor> diskUsageNodeColor(const VTRLDiskUsageNode* node);
// The top of the node's tree (the node itself on a root).
const VTRLDiskUsageNode* diskUsageNodeRoot(const VTRLDiskUsageNode* node);

// Recomputes what a root's tree derives from its items and the options: segment and
// colour values, totals, the tree-wide colour range and depth, the order of the children
// of every node (folders first, larger value first, then larger colour value; below the
// root, equal ones keep the order they were added in), leaf counts, the options colours are made with, type
// masks and folder sizes. Does nothing on a node whose depth is not 0.
//
// Every level is sorted, not the root's alone: a folder's slices then run from the largest
// to the smallest, so the slices too narrow to draw lie side by side at the end of its
// folders and of its files, where the map draws them as one shaded remainder each.
void diskUsageNodeUpdateTree(VTRLDiskUsageNode* root);

// The node's place (0..1) on the colourisation mode's gradient, from its colour value and
// the tree's range; computed in double, answered in single precision. NaN for an empty
// range.
float diskUsageNodeColorPosition(const VTRLDiskUsageNode* node,
                                 const VTRLDiskUsageNodeDrawingOptions& options);
// The node's colour: by type in mode 1, else the gradient's at its position, the
// undefined-value colour for a negative position or an empty range; none outside the
// gradient.
std::optional<VTRLDeviceColor> diskUsageNodeCreateColor(const VTRLDiskUsageNode* node,
                                                        const VTRLDiskUsageNodeDrawingOptions& options);

// Accessors.
inline VTRLDiskUsageNode* diskUsageNodeParent(const VTRLDiskUsageNode* node)
{
    return node->parent;
}
inline quint64 diskUsageNodeChildCount(const VTRLDiskUsageNode* node)
{
    return quint64(node->children.size());
}
inline double diskUsageNodeColorValue(const VTRLDiskUsageNode* node)
{
    return node->colorValue;
}
inline qint32 diskUsageNodeType(const VTRLDiskUsageNode* node)
{
    return node->type;
}
inline quint64 diskUsageNodeSize(const VTRLDiskUsageNode* node)
{
    return node->size;
}
inline void diskUsageNodeSetSize(VTRLDiskUsageNode* node, quint64 size)
{
    node->size = size;
}
// The tree-wide values of the last update (0 before one), kept in the root.
quint64 diskUsageNodeMaxDepth(const VTRLDiskUsageNode* node);
double diskUsageNodeMaxColorValue(const VTRLDiskUsageNode* node);
double diskUsageNodeMinColorValue(const VTRLDiskUsageNode* node);
inline bool diskUsageNodeIsHighlighted(const VTRLDiskUsageNode* node)
{
    return node->highlighted;
}
inline void diskUsageNodeSetHighlighted(VTRLDiskUsageNode* node, bool highlighted)
{
    node->highlighted = highlighted;
}
inline double diskUsageNodeCreationDate(const VTRLDiskUsageNode* node)
{
    return node->creationDate;
}
inline double diskUsageNodeModificationDate(const VTRLDiskUsageNode* node)
{
    return node->modificationDate;
}
inline quint64 diskUsageNodeDepth(const VTRLDiskUsageNode* node)
{
    return node->depth;
}
inline qint32 diskUsageNodeSubtreeTypes(const VTRLDiskUsageNode* node)
{
    return node->subtreeTypes;
}
inline QRectF diskUsageNodeDrawRect(const VTRLDiskUsageNode* node)
{
    return node->drawRect;
}
