#include "core/protection/VTRLSystemPathProtectionManager.h"

#include "core/files/VTRLFileManager.h"
#include "core/support/CoreBundle.h"

#include "platform/fs/FileContents.h"
#include "platform/plist/Bundle.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/PackageOwnership.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace {

const QString kResourceName = QStringLiteral("ProtectedSystemPaths");
const QString kResourceExtension = QStringLiteral("vxsf");

// A marker line: +1 for "+", 0 for an empty line, -N for a climb of N levels; nullopt
// for anything else.
std::optional<int> parseMarker(const QString& line)
{
    if (line == QLatin1String("+"))
        return 1;
    if (line.isEmpty())
        return 0;
    for (QChar c : line)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const int n = line.toInt(&ok);
    if (!ok || n < 1)
        return std::nullopt;
    return -n;
}

// The shipped file: the core framework's first, so that every program linking it finds
// the same file, then the main bundle's.
QUrl shippedURL()
{
    for (const platform::Bundle& bundle : {VTRLCoreBundle(), platform::Bundle::main()}) {
        const QString path = bundle.pathForResource(kResourceName, kResourceExtension);
        if (!path.isEmpty())
            return QUrl::fromLocalFile(path);
    }
    return {};
}

} // namespace

QUrl VTRLSystemPathProtectionManager::searchURL() const
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_searchURL.isEmpty())
            return m_searchURL;
    }
    return shippedURL();
}

void VTRLSystemPathProtectionManager::setSearchURL(const QUrl& url)
{
    std::lock_guard lock(m_mutex);
    m_searchURL = url;
}

VTRLProtectedSystemPath::Pointer VTRLSystemPathProtectionManager::rootPath() const
{
    return loaded() ? m_root : nullptr;
}

VTRLProtectedSystemPath::Pointer VTRLSystemPathProtectionManager::parseSecurityFile(const QByteArray& bytes)
{
    if (bytes.size() > kMaxFileBytes)
        return nullptr;
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    if (lines.size() <= 2 || lines[0] != QLatin1String(kHeader) || lines[1] != QLatin1String(kVersion))
        return nullptr;

    auto root = std::make_shared<VTRLProtectedSystemPath>(lines[2]);
    // The ancestors of the current node, the root first. A node placed where the stack
    // is empty has no parent and stays out of the tree with everything below it.
    std::vector<VTRLProtectedSystemPath::Pointer> stack;
    VTRLProtectedSystemPath::Pointer current = root;
    for (qsizetype i = 3; i + 1 < lines.size(); i += 2) {
        const std::optional<int> marker = parseMarker(lines[i]);
        if (!marker)
            return nullptr;
        auto node = std::make_shared<VTRLProtectedSystemPath>(lines[i + 1]);
        if (*marker == 1) {
            if (stack.size() >= size_t(kMaxDepth))
                return nullptr;
            current->addSubPath(node);
            stack.push_back(current);
        } else {
            // A climb of the stack's whole height would place the node beside the
            // root, above it like any longer climb. (An empty marker, a climb of none,
            // beside the root is a sibling of it and stays out of the tree.)
            const size_t climb = size_t(-*marker);
            if (climb > stack.size() || (climb > 0 && climb == stack.size()))
                return nullptr;
            stack.resize(stack.size() - climb);
            if (!stack.empty())
                stack.back()->addSubPath(node);
        }
        current = node;
    }
    return root;
}

bool VTRLSystemPathProtectionManager::loadProtection()
{
    if (loaded())
        return true;
    std::lock_guard lock(m_mutex);
    if (loaded())
        return true;
    m_root.reset();
    const QUrl url = m_searchURL.isEmpty() ? shippedURL() : m_searchURL;
    if (url.isEmpty())
        return false;
    const std::optional<QByteArray> bytes = platform::readFileUpTo(url.toLocalFile(), kMaxFileBytes);
    if (!bytes)
        return false;
    VTRLProtectedSystemPath::Pointer root = parseSecurityFile(*bytes);
    if (!root)
        return false;
    m_root = std::move(root);
    // Last: a reader that sees `loaded` sees the whole tree.
    m_loaded.store(true, std::memory_order_release);
    return true;
}

bool VTRLSystemPathProtectionManager::isProtectedSystemPathAtURL(const QUrl& url) const
{
    if (!url.isLocalFile())
        return false;
    QString realPath = url.toLocalFile();
    if (realPath.isEmpty() || !realPath.startsWith(u'/'))
        return false;
    realPath = QDir::cleanPath(realPath);
    const bool isSystemPath = (loaded() && isNodeOfTree(realPath)) ||
                              platform::PackageOwnership::shared().ownerOf(realPath).owned();
    if (!isSystemPath)
        return false;
    // Asked last: the tree and the package index rule out nearly every path without
    // touching it.
    const VTRLFileManager* files = VTRLFileManager::sharedInstance();
    return files && files->fileExistsAtURL(QUrl::fromLocalFile(realPath));
}

bool VTRLSystemPathProtectionManager::isNodeOfTree(const QString& realPath) const
{
    if (!platform::isUnderSystemRoot(realPath))
        return false;
    const QString systemPath = platform::unmapSystemPath(realPath);
    const VTRLProtectedSystemPath::Pointer root = m_root;
    if (root->pathName() != QLatin1String("/"))
        return false;
    VTRLProtectedSystemPath::Pointer node = root;
    for (const QString& component : systemPath.split(u'/', Qt::SkipEmptyParts)) {
        node = node->subPathWithName(component);
        if (!node)
            return false;
    }
    return true;
}
