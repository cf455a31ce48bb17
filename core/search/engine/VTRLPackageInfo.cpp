/*
 * Fingerprints a folder as one item and compares two such folders. The constructor's scan() walks
 * the tree once into m_nodes and clears m_complete when something could not be read; later calls
 * work from that list, not from a new walk. Both hashes go through digestOfFiles(), each with its
 * own per-file digest, and end with shape(), the text for links and empty folders.
 * hasSameContentsAs() compares shapes first, then pairs the plain files by position and reads
 * them.
 */
#include "core/search/engine/VTRLPackageInfo.h"

#include "core/files/VTRLFileManager.h"
#include "core/search/engine/VTRLDuplicateFilesSearchContext.h"
#include "core/support/VTRLMD5HashGenerator.h"

#include "platform/fs/Alias.h"
#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileContents.h"

#include <QFile>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isPassedOver(std::string_view name)
{
    return name == ".DS_Store" || name == ".localized";
}

// A symbolic link's text as written (not where it resolves to); empty when unreadable.
QString linkText(const QString& path)
{
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text.data(), size_t(text.size()));
    return length < 0 ? QString() : QFile::decodeName(text.left(length));
}

} // namespace

VTRLPackageInfo::VTRLPackageInfo(const QUrl& url, std::shared_ptr<VTRLDuplicateFilesSearchContext> context)
    : VTRLPathInfo(url, std::move(context))
{
    scan();
}

void VTRLPackageInfo::scan()
{
    using platform::WalkAction;
    platform::DirectoryWalker::Options options;
    options.includeHidden = true;
    options.descendIntoPackages = true;
    options.cancel = context()->canceled();

    // A folder the walk visited but did not enter and list to its end (one it could not
    // open or read, one on the current path again through a bind mount) gets no leave
    // call with its descriptor: its contents are unknown.
    qsizetype foldersVisited = 0;
    qsizetype foldersListed = 0;
    const auto visit = [&](const platform::WalkEntry& entry) {
        // Items passed over leave no node, so a folder holding nothing but .DS_Store looks empty
        // to shape().
        if (isPassedOver(entry.nativeName()))
            return WalkAction::SkipChildren;
        Node node;
        node.name = entry.name();
        node.path = entry.path();
        node.level = entry.depth() - 1;
        if (!entry.hasStatus()) {
            m_complete = false;
        } else if (entry.isDirectory()) {
            node.kind = Node::Kind::Folder;
            node.isPackage = entry.isPackage();
            ++foldersVisited;
        } else if (entry.isSymlink() || platform::Alias::isAlias(node.path)) {
            node.kind = Node::Kind::Link;
            node.target =
                VTRLFileManager::sharedInstance()->targetOfLinkAtURL(QUrl::fromLocalFile(node.path));
            // The written text lets copies match: a relative link ../lib resolves to a different
            // path in each copy, yet reads the same.
            node.targetText = entry.isSymlink() ? linkText(node.path) : node.target.toString();
        } else {
            node.kind = Node::Kind::PlainFile;
            node.filesize = quint64(entry.status().st_size);
        }
        m_nodes.push_back(std::move(node));
        return WalkAction::Continue;
    };
    const auto leave = [&](const platform::WalkEntry& folder) {
        if (folder.folderFd() >= 0)
            ++foldersListed;
    };
    const auto error = [&](const platform::WalkEntry&, int) {
        m_complete = false;
        return WalkAction::SkipChildren;
    };
    const platform::WalkResult result =
        platform::DirectoryWalker::walk(url().toLocalFile(), options, visit, leave, error);
    // A cancelled walk can stop early without anything being unreadable. It does not clear
    // m_complete here, so digestOfFiles() can answer a cancel with the empty text rather than
    // nullopt.
    if (result != platform::WalkResult::Finished && result != platform::WalkResult::Cancelled)
        m_complete = false;
    if (foldersVisited != foldersListed && result != platform::WalkResult::Cancelled)
        m_complete = false;
}

void VTRLPackageInfo::enumerateInfos(const std::function<void(const Node&)>& block) const
{
    for (const Node& node : m_nodes) {
        if (isCancelled())
            return;
        block(node);
    }
}

void VTRLPackageInfo::enumerateFileInfos(const std::function<void(const Node&)>& block) const
{
    enumerateInfos([&](const Node& node) {
        if (node.kind == Node::Kind::PlainFile)
            block(node);
    });
}

std::optional<QString> VTRLPackageInfo::identifier()
{
    if (!m_identifier) {
        QString listing;
        // A file a.txt at level 0 adds "a.txt" and a newline, one at level 2 "::a.txt"; sizes and
        // contents do not enter.
        enumerateFileInfos(
            [&](const Node& node) { listing += QString(node.level, u':') + node.name + u'\n'; });
        listing += shape().join(QString());
        m_identifier = VTRLMD5HashGenerator::MD5HashOfString(listing);
    }
    return m_identifier;
}

std::optional<QString> VTRLPackageInfo::digestOfFiles(const std::function<QString(const QUrl&)>& digest)
{
    if (!m_complete)
        return std::nullopt;
    QString digests;
    bool unreadable = false;
    enumerateFileInfos([&](const Node& node) {
        // The enumeration cannot be ended from the block, so after a failure the remaining files
        // are passed through without being read.
        if (unreadable)
            return;
        const QString one = digest(QUrl::fromLocalFile(node.path));
        if (one.isEmpty())
            unreadable = true;
        digests += one;
    });
    // Asked before `unreadable`, because a read given up on a cancel also yields no digest and
    // would pass for an unreadable file.
    if (isCancelled())
        return QString(QLatin1String(""));
    // An empty package has nothing to compare: it is nobody's copy.
    if (unreadable || m_nodes.empty())
        return std::nullopt;
    return digests + shape().join(QString());
}

QStringList VTRLPackageInfo::shape() const
{
    const QString top = url().toLocalFile();
    // For the top /p/App, the node /p/App/lib/x becomes lib/x, so packages at different places can
    // have equal shapes.
    const auto relative = [&](const Node& node) { return node.path.mid(top.size() + 1); };
    QStringList lines;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes[i];
        if (node.kind == Node::Kind::Link) {
            lines << relative(node) + QStringLiteral(" -> ") + node.targetText + u'\n';
        } else if (node.kind == Node::Kind::Folder &&
                   (i + 1 == m_nodes.size() || m_nodes[i + 1].level <= node.level)) {
            // Depth-first order puts a folder's first child right after it, one level deeper. A
            // folder at level 1 followed by a node of level 1 or 0, or by none, thus holds nothing
            // listed.
            lines << relative(node) + QStringLiteral("/\n");
        }
    }
    return lines;
}

std::optional<QString> VTRLPackageInfo::preliminaryMD5Hash()
{
    if (m_preliminaryMD5Hash)
        return m_preliminaryMD5Hash;
    const std::optional<QString> digests = digestOfFiles([](const QUrl& file) {
        return VTRLMD5HashGenerator::MD5HashOfFilePrefixAtURL(file, kPreliminaryBytes);
    });
    // Once the run is cancelled nothing is stored, so a digest over part of the files does not
    // become the kept hash.
    if (!digests || isCancelled())
        return digests;
    return m_preliminaryMD5Hash = VTRLMD5HashGenerator::MD5HashOfString(*digests);
}

std::optional<QString> VTRLPackageInfo::MD5Hash()
{
    if (m_MD5Hash)
        return m_MD5Hash;
    // The flag goes into each file's read as well, so a large file can be given up midway; the
    // short prefix reads of the preliminary hash are stopped only between files.
    const std::atomic<bool>* cancel = context()->canceled();
    const std::optional<QString> digests = digestOfFiles([cancel](const QUrl& file) {
        return VTRLMD5HashGenerator::MD5HashOfFileAtURL(file, nullptr, cancel);
    });
    if (!digests || isCancelled())
        return digests;
    return m_MD5Hash = VTRLMD5HashGenerator::MD5HashOfString(*digests);
}

bool VTRLPackageInfo::hasSameContentsAs(const VTRLPathInfo& other) const
{
    const auto* package = dynamic_cast<const VTRLPackageInfo*>(&other);
    // Shapes are compared before any file is opened, since a difference there settles the answer
    // without reading contents.
    if (!package || !m_complete || !package->m_complete || m_nodes.empty() || package->m_nodes.empty() ||
        shape() != package->shape())
        return false;
    std::vector<const Node*> mine;
    std::vector<const Node*> theirs;
    enumerateFileInfos([&](const Node& node) { mine.push_back(&node); });
    package->enumerateFileInfos([&](const Node& node) { theirs.push_back(&node); });
    if (mine.size() != theirs.size())
        return false;
    for (size_t i = 0; i < mine.size(); ++i) {
        // Names of folders that hold something are not compared here: A/x and B/x, both at level
        // 1, can match.
        if (isCancelled() || mine[i]->name != theirs[i]->name || mine[i]->level != theirs[i]->level ||
            !platform::haveSameContents(QFile::encodeName(mine[i]->path), QFile::encodeName(theirs[i]->path),
                                        context()->canceled()))
            return false;
    }
    // A cancel can cut the lists short and leave the loop nothing to compare, so reaching this
    // point proves equality only while the flag is clear.
    return !isCancelled();
}
