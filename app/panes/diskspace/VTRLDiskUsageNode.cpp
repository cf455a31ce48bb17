#include "app/panes/diskspace/VTRLDiskUsageNode.h"

#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/fs/FileDates.h"
#include "platform/system/TypeIdentifiers.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include <sys/stat.h>

namespace {

// Seconds from 1900-01-01 00:00:00 UTC to 1970-01-01 00:00:00 UTC.
constexpr double kSeconds1900To1970 = 2208988800.0;
// Wide enough that no title is cut while it is measured.
constexpr qreal kUnboundedTitleWidth = 1.0e6;
// A scan's storage grows by blocks of this size; only the pages written take memory.
constexpr std::size_t kStorageBlock = std::size_t(1) << 20;
// The longest extension the tables list ("mpeg2", "pages").
constexpr std::size_t kLongestListedExtension = 5;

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

// The kind of a MIME type: audio, video, image, one of a few document types, else other.
qint32 kindOfMimeTypeName(const QString& name)
{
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

// The name patterns of every MIME type of a kind other than Other. The database matches a
// name against all of its patterns, regular expressions among them, which costs more than
// the rest of a scan together; a name that none of these patterns can match is of no such
// type, so it needs no question. Patterns are taken without their case, which can only let
// more names through to the database.
struct KindPatterns
{
    QSet<QString> suffixes;    // "*.flac" as "flac"
    QStringList otherPatterns; // everything else, as wildcards ("*.anim[1-9j]", "*,v")
};

const KindPatterns& kindPatterns()
{
    static const KindPatterns patterns = [] {
        KindPatterns result;
        const QMimeDatabase database;
        for (const QMimeType& type : database.allMimeTypes()) {
            if (kindOfMimeTypeName(type.name()) == DiskUsageType::Other)
                continue;
            for (const QString& pattern : type.globPatterns()) {
                const QStringView rest = QStringView(pattern).mid(2);
                if (pattern.startsWith(u"*.") && !rest.isEmpty() && !rest.contains(u'*') &&
                    !rest.contains(u'?') && !rest.contains(u'['))
                    result.suffixes.insert(rest.toString().toLower());
                else
                    result.otherPatterns.append(pattern);
            }
        }
        return result;
    }();
    return patterns;
}

bool mayHaveAKind(const QString& name)
{
    const KindPatterns& patterns = kindPatterns();
    const QString lowered = name.toLower();
    for (qsizetype dot = lowered.indexOf(u'.'); dot >= 0; dot = lowered.indexOf(u'.', dot + 1)) {
        if (patterns.suffixes.contains(lowered.mid(dot + 1)))
            return true;
    }
    // Each walking thread keeps its own compiled copies.
    thread_local const std::vector<QRegularExpression> others = [&patterns] {
        std::vector<QRegularExpression> compiled;
        for (const QString& pattern : patterns.otherPatterns)
            compiled.push_back(QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive));
        return compiled;
    }();
    return std::any_of(others.begin(), others.end(),
                       [&name](const QRegularExpression& pattern) { return pattern.match(name).hasMatch(); });
}

// The kind the system's MIME database gives a name by its extension, for the common audio,
// video, image and document kinds the table above does not list (".flac", ".webm", ".odt").
qint32 mimeKindOf(const QString& path)
{
    // The database matches the last component alone; so do the patterns.
    if (!mayHaveAKind(path.mid(path.lastIndexOf(u'/') + 1)))
        return DiskUsageType::Other;
    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!mime.isValid() || mime.isDefault())
        return DiskUsageType::Other;
    return kindOfMimeTypeName(mime.name());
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

// The type flag of a name a walk met (UTF-8, no slash): as diskUsageNodeTypeOf, without a
// QString for the common case of an ASCII extension the tables list or no extension.
qint32 typeOfName(std::string_view name, const VTRLDiskUsageItemFacts& facts)
{
    if (facts.isPackage)
        return DiskUsageType::Package;
    if (facts.isDirectory)
        return DiskUsageType::Directory;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return DiskUsageType::Other;
    const std::string_view extension = name.substr(dot + 1);
    const bool ascii = std::all_of(extension.begin(), extension.end(),
                                   [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    // Lower-casing beyond ASCII may yield a listed extension: the QString rule decides.
    if (!ascii)
        return diskUsageNodeTypeOf(QString::fromUtf8(name.data(), qsizetype(name.size())), facts);
    if (extension.size() <= kLongestListedExtension) {
        std::array<char16_t, kLongestListedExtension> lower = {};
        for (std::size_t i = 0; i < extension.size(); ++i) {
            const char c = extension[i];
            lower[i] = char16_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        const QStringView lowered(lower.data(), qsizetype(extension.size()));
        for (const ExtensionTable& table : kExtensionTables) {
            for (const char16_t* listed : table.extensions) {
                if (listed && lowered == QStringView(listed))
                    return table.flag;
            }
        }
    }
    return mimeKindOf(QString::fromUtf8(name.data(), qsizetype(name.size())));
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

// The colour range and greatest depth of a subtree.
struct TreeRange
{
    double maxColorValue;
    double minColorValue;
    quint64 maxDepth;
};

TreeRange computeValues(VTRLDiskUsageNode* node, const VTRLDiskUsageNodeDrawingOptions& options)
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
    quint64 maxDepth = node->depth;

    // A child's value counts only above -1 (a dated item); the node's own value seeds the
    // range, so a nameless root's -1 stays the tree's minimum in the date modes. Taken one
    // child after another or all at once, the largest and smallest are the same.
    double childrenMax = -std::numeric_limits<double>::infinity();
    double childrenMin = std::numeric_limits<double>::infinity();
    for (const auto& owned : node->children) {
        VTRLDiskUsageNode* child = owned.get();
        const TreeRange below = computeValues(child, options);
        node->childrenSegmentTotal += child->childrenSegmentTotal + child->segmentValue;
        maxDepth = std::max(maxDepth, below.maxDepth);
        if (below.maxColorValue > -1)
            childrenMax = std::max(childrenMax, below.maxColorValue);
        if (below.minColorValue > -1)
            childrenMin = std::min(childrenMin, below.minColorValue);
    }
    if (mode == DiskUsageColorization::Size)
        node->colorValue = leaf ? double(node->size) : 0;
    TreeRange range{node->colorValue, node->colorValue, maxDepth};
    if (mode != DiskUsageColorization::None) {
        range.maxColorValue = std::max(range.maxColorValue, childrenMax);
        range.minColorValue = std::min(range.minColorValue, childrenMin);
    }
    return range;
}

// The sort's key of a child: folders by their whole share, leaves by their own value.
double sortValue(const VTRLDiskUsageNode& node)
{
    return node.children.empty() ? node.segmentValue : node.childrenSegmentTotal + node.segmentValue;
}

bool goesBefore(const VTRLDiskUsageChildren::Child& a, const VTRLDiskUsageChildren::Child& b)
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

VTRLDiskUsageChildren::~VTRLDiskUsageChildren()
{
    for (quint32 i = 0; i < m_size; ++i) {
        VTRLDiskUsageNode* child = m_items[i].get();
        if (child->inStorage)
            child->~VTRLDiskUsageNode();
        else
            delete child;
    }
    if (m_capacity)
        std::free(m_items);
}

void VTRLDiskUsageChildren::append(VTRLDiskUsageNode* child)
{
    if (m_size >= m_capacity) {
        const quint32 capacity = std::max<quint32>(4, m_size * 2);
        auto* items = static_cast<Child*>(std::malloc(sizeof(Child) * capacity));
        if (!items)
            throw std::bad_alloc();
        std::uninitialized_copy(m_items, m_items + m_size, items);
        if (m_capacity)
            std::free(m_items);
        m_items = items;
        m_capacity = capacity;
    }
    new (m_items + m_size) Child(child);
    ++m_size;
}

VTRLDiskUsageNode::~VTRLDiskUsageNode() = default;

// A block starts where operator new[] puts it, so a record needs no stricter alignment.
static_assert(alignof(VTRLDiskUsageNode) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
static_assert(alignof(VTRLDiskUsageChildren::Child) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

void* VTRLDiskUsageNodeStorage::allocate(Cursor& cursor, std::size_t bytes, std::size_t alignment)
{
    std::size_t pad = (alignment - reinterpret_cast<std::uintptr_t>(cursor.next) % alignment) % alignment;
    if (!cursor.next || pad + bytes > cursor.left) {
        // A large array gets a block of its own; the current block stays in use.
        if (bytes > kStorageBlock / 4) {
            m_blocks.emplace_back(new std::byte[bytes]);
            return m_blocks.back().get();
        }
        m_blocks.emplace_back(new std::byte[kStorageBlock]);
        cursor.next = m_blocks.back().get();
        cursor.left = kStorageBlock;
        pad = 0;
    }
    std::byte* at = cursor.next + pad;
    cursor.next = at + bytes;
    cursor.left -= pad + bytes;
    return at;
}

VTRLDiskUsageNode* VTRLDiskUsageNodeStorage::makeNode(std::string_view name)
{
    auto* node =
        new (allocate(m_records, sizeof(VTRLDiskUsageNode), alignof(VTRLDiskUsageNode))) VTRLDiskUsageNode;
    node->inStorage = true;
    // Names lie in blocks of their own, so that the records need no padding between them.
    auto* bytes = static_cast<char*>(allocate(m_names, name.size() + 1, 1));
    std::copy(name.begin(), name.end(), bytes);
    bytes[name.size()] = '\0';
    node->url = VTRLDiskUsageNodeName(bytes);
    return node;
}

void VTRLDiskUsageNodeStorage::setChildren(VTRLDiskUsageNode* node,
                                           const std::vector<VTRLDiskUsageNode*>& children)
{
    if (children.empty())
        return;
    using Child = VTRLDiskUsageChildren::Child;
    auto* items = static_cast<Child*>(allocate(m_records, sizeof(Child) * children.size(), alignof(Child)));
    for (std::size_t i = 0; i < children.size(); ++i) {
        new (items + i) Child(children[i]);
        children[i]->parent = node;
    }
    node->children.m_items = items;
    node->children.m_size = quint32(children.size());
    node->children.m_capacity = 0;
}

void VTRLDiskUsageNodeStorage::adopt(VTRLDiskUsageNodeStorage&& other)
{
    m_blocks.insert(m_blocks.end(), std::make_move_iterator(other.m_blocks.begin()),
                    std::make_move_iterator(other.m_blocks.end()));
    other.m_blocks.clear();
    other.m_records = {};
    other.m_names = {};
}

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
    node->depth = quint32(depth);
    if (path.isEmpty()) {
        node->modificationDate = -1;
        node->creationDate = -1;
        return node;
    }
    node->extra = std::make_unique<VTRLDiskUsageNodeExtra>();
    node->extra->name = path.toUtf8();
    node->url = VTRLDiskUsageNodeName(node->extra->name.constData());
    node->modificationDate = facts.modificationDate;
    node->creationDate = facts.creationDate;
    node->type = qint8(diskUsageNodeTypeOf(path, facts));
    return node;
}

VTRLDiskUsageNode* diskUsageNodeCreateIn(VTRLDiskUsageNodeStorage& storage, std::string_view name,
                                         quint64 depth, const VTRLDiskUsageNodeDrawingOptions* options,
                                         const VTRLDiskUsageItemFacts& facts)
{
    VTRLDiskUsageNode* node = storage.makeNode(name);
    node->options = options;
    node->depth = quint32(depth);
    node->modificationDate = facts.modificationDate;
    node->creationDate = facts.creationDate;
    node->type = qint8(typeOfName(name, facts));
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
    if (!parent->url.isEmpty() && child->extra && !child->extra->name.isEmpty()) {
        QByteArray& name = child->extra->name;
        qsizetype end = name.size();
        while (end > 1 && name.at(end - 1) == '/')
            --end;
        const qsizetype slash = name.lastIndexOf('/', end - 1);
        if (slash >= 0) {
            name = name.mid(slash + 1, end - slash - 1);
            child->url = VTRLDiskUsageNodeName(name.constData());
        }
    }
    child->parent = parent;
    parent->children.append(child.release());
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
    QString path = node->url.toString();
    for (const VTRLDiskUsageNode* above = node->parent; above && !above->url.isEmpty();
         above = above->parent) {
        const QString part = above->url.toString();
        path = part.endsWith(u'/') ? part + path : part + u'/' + path;
    }
    return QUrl::fromLocalFile(path);
}

std::optional<QString> diskUsageNodeTitle(const VTRLDiskUsageNode* node)
{
    if (node->url.isEmpty())
        return std::nullopt;
    QString title = VTRLLanguageAuxiliaries::localizedLastPathComponentOfPath(node->url.toString());
    if (node->titleSize.w < 0 && node->options) {
        const VTRLDiskUsageTitleAttributes& attributes = node->options->titleTextAttributes;
        node->titleSize =
            KitStyle::boundingSize(title, attributes.font, QSizeF(kUnboundedTitleWidth, kUnboundedTitleWidth),
                                   attributes.lineBreakMode);
    }
    return title;
}

double diskUsageNodeLeafSegmentTotal(const VTRLDiskUsageNode* node)
{
    double total = 0;
    for (const auto& child : node->children) {
        if (child->children.empty())
            total += child->segmentValue;
    }
    return total;
}

const VTRLDiskUsageNode* diskUsageNodeRoot(const VTRLDiskUsageNode* node)
{
    while (node->parent)
        node = node->parent;
    return node;
}

std::optional<VTRLDeviceColor> diskUsageNodeColor(const VTRLDiskUsageNode* node)
{
    if (node->url.isEmpty())
        return std::nullopt;
    const VTRLDiskUsageNode* root = diskUsageNodeRoot(node);
    if (!root->extra || !root->extra->colorOptions)
        return std::nullopt;
    return diskUsageNodeCreateColor(node, *root->extra->colorOptions);
}

quint64 diskUsageNodeMaxDepth(const VTRLDiskUsageNode* node)
{
    const VTRLDiskUsageNode* root = diskUsageNodeRoot(node);
    return root->extra ? root->extra->maxDepth : 0;
}

double diskUsageNodeMaxColorValue(const VTRLDiskUsageNode* node)
{
    const VTRLDiskUsageNode* root = diskUsageNodeRoot(node);
    return root->extra ? root->extra->maxColorValue : 0;
}

double diskUsageNodeMinColorValue(const VTRLDiskUsageNode* node)
{
    const VTRLDiskUsageNode* root = diskUsageNodeRoot(node);
    return root->extra ? root->extra->minColorValue : 0;
}

void diskUsageNodeUpdateTree(VTRLDiskUsageNode* root)
{
    if (!root || root->depth != 0 || !root->options)
        return;
    const VTRLDiskUsageNodeDrawingOptions& options = *root->options;
    const TreeRange range = computeValues(root, options);
    if (!root->extra)
        root->extra = std::make_unique<VTRLDiskUsageNodeExtra>();
    root->extra->maxColorValue = range.maxColorValue;
    root->extra->minColorValue = range.minColorValue;
    root->extra->maxDepth = range.maxDepth;
    std::sort(root->children.begin(), root->children.end(), goesBefore);
    sortBelow(root);
    root->leafChildCount = 0;
    countLeaves(root);
    // The colours follow these options until the next update, whatever changes meanwhile.
    root->extra->colorOptions = options;
    sumSubtrees(root);
}

float diskUsageNodeColorPosition(const VTRLDiskUsageNode* node,
                                 const VTRLDiskUsageNodeDrawingOptions& options)
{
    const double v = node->colorValue;
    const double min = diskUsageNodeMinColorValue(node);
    const double max = diskUsageNodeMaxColorValue(node);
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
