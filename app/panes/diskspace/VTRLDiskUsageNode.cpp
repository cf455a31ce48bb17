#include "app/panes/diskspace/VTRLDiskUsageNode.h"

#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/fs/FileDates.h"
#include "platform/system/TypeIdentifiers.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <array>
#include <cmath>

#include <sys/stat.h>

namespace {

// Seconds from 1900-01-01 00:00:00 UTC to 1970-01-01 00:00:00 UTC.
constexpr double kSeconds1900To1970 = 2208988800.0;
// Wide enough that no title is cut while it is measured.
constexpr qreal kUnboundedTitleWidth = 1.0e6;

struct ExtensionTable
{
    qint32 flag;
    std::array<const char16_t*, 9> extensions;
};

constexpr std::array<ExtensionTable, 4> kExtensionTables = {{
    {DiskUsageType::Audio, {u"aif", u"aiff", u"mp3", u"ogg", u"wav", u"m4a"}},
    {DiskUsageType::Video, {u"mov", u"mpg", u"mpeg2", u"flv", u"avi", u"mp4", u"mkv", u"m4v"}},
    {DiskUsageType::Text, {u"txt", u"rtf", u"rtfd", u"doc", u"pdf", u"pages"}},
    {DiskUsageType::Image, {u"psd", u"jpg", u"jpeg", u"png", u"tga", u"tiff", u"tif", u"bmp", u"gif"}},
}};

// The kind the system's MIME database gives a name by its extension, for the common audio,
// video, image and document kinds the table above does not list (".flac", ".webm", ".odt").
qint32 mimeKindOf(const QString& path)
{
    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!mime.isValid() || mime.isDefault())
        return DiskUsageType::Other;
    const QString name = mime.name();
    if (name.startsWith(u"audio/"))
        return DiskUsageType::Audio;
    if (name.startsWith(u"video/"))
        return DiskUsageType::Video;
    if (name.startsWith(u"image/"))
        return DiskUsageType::Image;
    static const char* const kDocuments[] = {
        "text/plain",
        "text/markdown",
        "application/pdf",
        "application/rtf",
        "application/msword",
        "application/vnd.oasis.opendocument.text",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        "application/epub+zip",
    };
    for (const char* document : kDocuments) {
        // Exact names: source code and settings files derive from text/plain but are no documents.
        if (name == QLatin1String(document))
            return DiskUsageType::Text;
    }
    return DiskUsageType::Other;
}

// The extension of the path's last component (after its last dot, unless the name starts
// there), lower-cased.
QString pathExtension(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const qsizetype nameStart = path.lastIndexOf(u'/', end - 1) + 1;
    const qsizetype dot = path.lastIndexOf(u'.', end - 1);
    if (dot <= nameStart)
        return {};
    return path.mid(dot + 1, end - dot - 1).toLower();
}

template <class Node> void collectAtDepth(Node* node, quint64 levels, std::vector<Node*>& out)
{
    if (levels <= 1 || node->children.empty()) {
        out.push_back(node);
        return;
    }
    for (const auto& child : node->children)
        collectAtDepth<Node>(child.get(), levels - 1, out);
}

void computeValues(VTRLDiskUsageNode* node, const VTRLDiskUsageNodeDrawingOptions& options)
{
    const bool leaf = node->children.empty();
    switch (options.segmentationMode) {
    case DiskUsageSegmentation::Size:
        node->segmentValue = leaf ? double(node->size) : 0;
        break;
    // A date before 1900 (below 0) sizes nothing: a negative extent would push the strips
    // after it out of their parent. Only a scanned folder itself is dropped for one.
    case DiskUsageSegmentation::CreationDate:
        node->segmentValue = std::max(0.0, node->creationDate);
        break;
    case DiskUsageSegmentation::ModificationDate:
        node->segmentValue = std::max(0.0, node->modificationDate);
        break;
    default:
        break;
    }
    const qint32 mode = options.colorizationMode;
    switch (mode) {
    case DiskUsageColorization::None:
    case DiskUsageColorization::Type:
    case DiskUsageColorization::Size:
        node->colorValue = 0;
        break;
    case DiskUsageColorization::Depth:
        node->colorValue = double(node->depth);
        break;
    case DiskUsageColorization::CreationDate:
        node->colorValue = node->creationDate;
        break;
    case DiskUsageColorization::ModificationDate:
        node->colorValue = node->modificationDate;
        break;
    default:
        break;
    }
    node->childrenSegmentTotal = 0;
    node->leafSegmentTotal = 0;
    node->maxColorValue = node->minColorValue = node->colorValue;
    node->maxDepth = node->depth;

    // A child's value counts only above -1 (a dated item); the node's own value seeds the
    // range, so a nameless root's -1 stays the tree's minimum in the date modes.
    const auto takeRange = [node](const VTRLDiskUsageNode& child) {
        if (child.maxColorValue > -1 && child.maxColorValue > node->maxColorValue)
            node->maxColorValue = child.maxColorValue;
        if (child.minColorValue > -1 && child.minColorValue < node->minColorValue)
            node->minColorValue = child.minColorValue;
    };
    for (const auto& owned : node->children) {
        VTRLDiskUsageNode* child = owned.get();
        computeValues(child, options);
        node->childrenSegmentTotal += child->childrenSegmentTotal + child->segmentValue;
        if (child->children.empty())
            node->leafSegmentTotal += child->segmentValue;
        node->maxDepth = std::max(node->maxDepth, child->maxDepth);
        if (mode != DiskUsageColorization::None && mode != DiskUsageColorization::Size)
            takeRange(*child);
    }
    if (mode == DiskUsageColorization::Size) {
        node->colorValue = node->maxColorValue = node->minColorValue = leaf ? double(node->size) : 0;
        for (const auto& child : node->children) {
            takeRange(*child);
            node->maxDepth = std::max(node->maxDepth, child->maxDepth);
        }
    }
    if (node->depth == 0) {
        for (const auto& child : node->children) {
            child->maxColorValue = node->maxColorValue;
            child->minColorValue = node->minColorValue;
            child->maxDepth = node->maxDepth;
        }
    }
}

void copyRanges(VTRLDiskUsageNode* node, const VTRLDiskUsageNode& root)
{
    for (const auto& child : node->children) {
        child->maxDepth = root.maxDepth;
        child->maxColorValue = root.maxColorValue;
        child->minColorValue = root.minColorValue;
        copyRanges(child.get(), root);
    }
}

// The sort's key of a child: folders by their whole share, leaves by their own value.
double sortValue(const VTRLDiskUsageNode& node)
{
    return node.children.empty() ? node.segmentValue : node.childrenSegmentTotal + node.segmentValue;
}

bool goesBefore(const std::unique_ptr<VTRLDiskUsageNode>& a, const std::unique_ptr<VTRLDiskUsageNode>& b)
{
    const bool aInner = !a->children.empty();
    const bool bInner = !b->children.empty();
    if (aInner != bInner)
        return aInner;
    const double aValue = sortValue(*a);
    const double bValue = sortValue(*b);
    if (aValue != bValue)
        return aValue > bValue;
    return a->colorValue > b->colorValue;
}

// Below the root, children of equal value keep the order they were added in.
void sortBelow(VTRLDiskUsageNode* node)
{
    for (const auto& child : node->children) {
        if (child->children.empty())
            continue;
        std::stable_sort(child->children.begin(), child->children.end(), goesBefore);
        sortBelow(child.get());
    }
}

void countLeaves(VTRLDiskUsageNode* node)
{
    for (const auto& child : node->children) {
        if (child->children.empty()) {
            ++node->leafChildCount;
        } else {
            child->leafChildCount = 0;
            countLeaves(child.get());
        }
    }
}

void colorNodes(VTRLDiskUsageNode* node, const VTRLDiskUsageNodeDrawingOptions& options)
{
    if (!node->url.isEmpty())
        node->color = diskUsageNodeCreateColor(node, options);
    else
        node->color.reset();
    for (const auto& child : node->children)
        colorNodes(child.get(), options);
}

// Type masks and folder sizes, children first. A folder's own blocks take space as its
// children do, so that a folder's size is what du gives for it.
void sumSubtrees(VTRLDiskUsageNode* node)
{
    node->subtreeTypes = node->type;
    if (node->children.empty())
        return;
    quint64 size = node->ownSize;
    quint64 apparentSize = 0;
    for (const auto& child : node->children) {
        sumSubtrees(child.get());
        node->subtreeTypes |= child->subtreeTypes;
        size += child->size;
        apparentSize += child->apparentSize;
    }
    node->size = size;
    node->apparentSize = apparentSize;
}

} // namespace

double diskUsageSecondsSince1900(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return 0;
    return double(date->toMSecsSinceEpoch()) / 1000.0 + kSeconds1900To1970;
}

VTRLDiskUsageItemFacts diskUsageItemFacts(const QString& path)
{
    VTRLDiskUsageItemFacts facts;
    struct stat status = {};
    const QByteArray native = QFile::encodeName(path);
    facts.isDirectory = ::lstat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode);
    facts.isPackage = facts.isDirectory && platform::TypeIdentifiers::isPackage(path);
    facts.modificationDate = diskUsageSecondsSince1900(platform::modificationDate(path));
    facts.creationDate = diskUsageSecondsSince1900(platform::creationDate(path));
    return facts;
}

qint32 diskUsageNodeTypeOf(const QString& path, const VTRLDiskUsageItemFacts& facts)
{
    if (facts.isPackage)
        return DiskUsageType::Package;
    if (facts.isDirectory)
        return DiskUsageType::Directory;
    const QString extension = pathExtension(path);
    if (extension.isEmpty())
        return DiskUsageType::Other;
    for (const ExtensionTable& table : kExtensionTables) {
        for (const char16_t* listed : table.extensions) {
            if (listed && extension == QStringView(listed))
                return table.flag;
        }
    }
    return mimeKindOf(path);
}

std::unique_ptr<VTRLDiskUsageNode> diskUsageNodeCreate(const QString& path, quint64 depth,
                                                       const VTRLDiskUsageNodeDrawingOptions* options)
{
    if (path.isEmpty())
        return diskUsageNodeCreate(path, depth, options, VTRLDiskUsageItemFacts{});
    return diskUsageNodeCreate(path, depth, options, diskUsageItemFacts(path));
}

std::unique_ptr<VTRLDiskUsageNode> diskUsageNodeCreate(const QString& path, quint64 depth,
                                                       const VTRLDiskUsageNodeDrawingOptions* options,
                                                       const VTRLDiskUsageItemFacts& facts)
{
    auto node = std::make_unique<VTRLDiskUsageNode>();
    node->options = options;
    node->depth = depth;
    if (path.isEmpty()) {
        node->modificationDate = -1;
        node->creationDate = -1;
        return node;
    }
    node->url = path;
    node->modificationDate = facts.modificationDate;
    node->creationDate = facts.creationDate;
    node->type = diskUsageNodeTypeOf(path, facts);
    return node;
}

void diskUsageNodeFree(std::unique_ptr<VTRLDiskUsageNode>& node)
{
    node.reset();
}

void diskUsageNodeAddChild(VTRLDiskUsageNode* parent, std::unique_ptr<VTRLDiskUsageNode> child)
{
    if (!parent || !child)
        return;
    if (!parent->url.isEmpty()) {
        qsizetype end = child->url.size();
        while (end > 1 && child->url.at(end - 1) == u'/')
            --end;
        const qsizetype slash = child->url.lastIndexOf(u'/', end - 1);
        if (slash >= 0)
            child->url = child->url.mid(slash + 1, end - slash - 1);
    }
    child->parent = parent;
    parent->children.push_back(std::move(child));
}

void diskUsageNodeEnumerateChildren(
    const VTRLDiskUsageNode* node,
    const std::function<void(VTRLDiskUsageNode* child, quint64 index, bool& stop)>& fn)
{
    bool stop = false;
    for (std::size_t i = 0; i < node->children.size() && !stop; ++i)
        fn(node->children[i].get(), quint64(i), stop);
}

VTRLDiskUsageNode* diskUsageNodeChildAtIndex(const VTRLDiskUsageNode* node, quint64 index)
{
    if (index >= quint64(node->children.size()))
        return nullptr;
    return node->children[std::size_t(index)].get();
}

bool diskUsageNodeIsLeaf(const VTRLDiskUsageNode* node)
{
    return node->children.empty();
}

std::vector<VTRLDiskUsageNode*> diskUsageNodeCopyInnerChildren(const VTRLDiskUsageNode* node)
{
    std::vector<VTRLDiskUsageNode*> inner;
    for (const auto& child : node->children) {
        if (!child->children.empty())
            inner.push_back(child.get());
    }
    return inner;
}

std::vector<VTRLDiskUsageNode*> diskUsageNodesAtDepth(VTRLDiskUsageNode* node, quint64 levels)
{
    std::vector<VTRLDiskUsageNode*> nodes;
    collectAtDepth<VTRLDiskUsageNode>(node, levels, nodes);
    return nodes;
}

std::vector<const VTRLDiskUsageNode*> diskUsageNodesAtDepth(const VTRLDiskUsageNode* node, quint64 levels)
{
    std::vector<const VTRLDiskUsageNode*> nodes;
    collectAtDepth<const VTRLDiskUsageNode>(node, levels, nodes);
    return nodes;
}

void diskUsageEnumerateNodeTypes(qint32 mask, const std::function<void(qint32 flag)>& fn)
{
    static constexpr std::array<qint32, 7> kOrder = {
        DiskUsageType::Package, DiskUsageType::Directory, DiskUsageType::Audio, DiskUsageType::Video,
        DiskUsageType::Text,    DiskUsageType::Image,     DiskUsageType::Other,
    };
    for (qint32 flag : kOrder) {
        if (mask & flag)
            fn(flag);
    }
}

std::optional<QUrl> diskUsageNodeURL(const VTRLDiskUsageNode* node)
{
    if (node->url.isEmpty())
        return std::nullopt;
    QString path = node->url;
    for (const VTRLDiskUsageNode* above = node->parent; above && !above->url.isEmpty();
         above = above->parent) {
        const QString& part = above->url;
        path = part.endsWith(u'/') ? part + path : part + u'/' + path;
    }
    return QUrl::fromLocalFile(path);
}

std::optional<QString> diskUsageNodeTitle(const VTRLDiskUsageNode* node)
{
    if (node->url.isEmpty())
        return std::nullopt;
    if (!node->title) {
        node->title = VTRLLanguageAuxiliaries::localizedLastPathComponentOfPath(node->url);
        if (node->options) {
            const VTRLDiskUsageTitleAttributes& attributes = node->options->titleTextAttributes;
            node->titleSize = KitStyle::boundingSize(*node->title, attributes.font,
                                                     QSizeF(kUnboundedTitleWidth, kUnboundedTitleWidth),
                                                     attributes.lineBreakMode);
        }
    }
    return node->title;
}

void diskUsageNodeUpdateTree(VTRLDiskUsageNode* root)
{
    if (!root || root->depth != 0 || !root->options)
        return;
    const VTRLDiskUsageNodeDrawingOptions& options = *root->options;
    computeValues(root, options);
    copyRanges(root, *root);
    std::sort(root->children.begin(), root->children.end(), goesBefore);
    sortBelow(root);
    root->leafChildCount = 0;
    countLeaves(root);
    colorNodes(root, options);
    sumSubtrees(root);
}

float diskUsageNodeColorPosition(const VTRLDiskUsageNode* node,
                                 const VTRLDiskUsageNodeDrawingOptions& options)
{
    const double v = node->colorValue;
    const double min = node->minColorValue;
    const double max = node->maxColorValue;
    double position = 0;
    switch (options.colorizationMode) {
    case DiskUsageColorization::Size:
        position = v / max;
        break;
    case DiskUsageColorization::CreationDate:
    case DiskUsageColorization::ModificationDate:
        position = v < 0 ? 1 - v / max : (v - min) / (max - min);
        break;
    default:
        position = 1 - v / max;
        break;
    }
    return float(position);
}

std::optional<VTRLDeviceColor> diskUsageNodeCreateColor(const VTRLDiskUsageNode* node,
                                                        const VTRLDiskUsageNodeDrawingOptions& options)
{
    if (options.colorizationMode == DiskUsageColorization::Type)
        return diskUsageTypeColor(node->type, options);
    const float position = diskUsageNodeColorPosition(node, options);
    // An empty range (0 divided by 0) has no place on the gradient either.
    if (position < 0 || std::isnan(position))
        return options.undefinedValueColor;
    return diskUsageGradientColor(options, position);
}
