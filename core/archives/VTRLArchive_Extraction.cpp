// Restoring entries: extraction into folders and conversion below a destination.
//
// Every write goes through a ConfinedFolder: beneath the chosen folder, one checked
// name at a time, never through a link, never with administrator rights. A top-level
// item is written under a hidden working name beside its target and put in place only
// once it is whole, so a damaged archive cannot cost the user an existing copy; the
// item it replaces goes to the Trash, never away. Links are made after every other
// entry, so no entry can be written through one.
#include "core/archives/VTRLArchive.h"

#include "core/archives/VTRLArchiveDelegate.h"
#include "core/archives/VTRLArchive_Pieces.h"

#include "core/Classes/Additions/URLAdditions.h"

#include "platform/fs/Alias.h"
#include "platform/fs/ConfinedFolder.h"
#include "platform/fs/ExtendedAttributes.h"
#include "platform/fs/Trash.h"
#include "platform/fs/WorkingItems.h"
#include "platform/proc/ConsoleUser.h"
#include "platform/system/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QSet>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VTRLArchiveFormat;
using platform::ConfinedFolder;
using platform::FileDescriptor;

namespace {

// Stored owners up to this ID are kept; above it they were ordinary users of the
// archiving machine, and the console user takes their place.
constexpr quint32 kHighestKeptUserID = 500;
// Only the permission bits of a stored mode are restored: never set-id or sticky bits
// taken from a file.
constexpr mode_t kRestoredModeBits = 0777;

// The entry's name, when its stored path is one this extraction may use: absolute,
// with no empty, "." or ".." component.
std::optional<QByteArray> safeName(const VTRLPathEntry& entry)
{
    const auto components = ConfinedFolder::components(QFile::encodeName(entry.url().toLocalFile()), true);
    if (!components || components->isEmpty())
        return std::nullopt;
    const QByteArray name = QFile::encodeName(entry.filename());
    if (name != components->last())
        return std::nullopt;
    return name;
}

// Sets an attribute on the item itself, reached through its open folder.
bool setAttribute(const ConfinedFolder& folder, const QByteArray& name, const QString& attribute,
                  const QByteArray& value, bool createOnly)
{
    const QString path = folder.descriptorPath(name);
    if (path.isEmpty() || (createOnly && platform::ExtendedAttributes::get(path, attribute)))
        return false;
    return platform::ExtendedAttributes::set(path, attribute, value);
}

// Puts a whole top-level item from its working name in its place. An item already
// there (the user's, with whatever changed since it was archived) goes to the Trash
// first and is never destroyed; when it cannot go there it stays, and the restored item
// is dropped. The working item never stays behind.
bool putInPlace(const ConfinedFolder& folder, const QByteArray& work, const QByteArray& name,
                const QUrl& archive)
{
    const auto fail = [&](const QString& why) {
        platform::systemLog(QStringLiteral("Archive %1: %2 not restored: %3")
                                .arg(archive.toLocalFile(), folder.pathOf(name), why));
        folder.remove(work);
        return false;
    };
    if (folder.status(name)) {
        const int error = platform::moveToTrash(QFile::encodeName(folder.pathOf(name)),
                                                platform::TrashOwner::currentUser());
        if (error != 0)
            return fail(QStringLiteral("the item in its place cannot be moved to the Trash: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    if (::renameat2(folder.fd(), work.constData(), folder.fd(), name.constData(), RENAME_NOREPLACE) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

// Adds the data streams of the files at and below entry to plan, in the order the
// extraction writes them: the entries' own order, depth first.
void planStreams(const std::shared_ptr<VTRLPathEntry>& entry, std::vector<qint64>* plan, int depth = 0)
{
    if (!entry || depth > kMaxEntryDepth)
        return;
    if (const auto directory = std::dynamic_pointer_cast<VTRLDirectoryEntry>(entry)) {
        for (const std::shared_ptr<VTRLPathEntry>& child : directory->children())
            planStreams(child, plan, depth + 1);
    } else if (const auto file = std::dynamic_pointer_cast<VTRLFileEntry>(entry)) {
        plan->push_back(qint64(file->chunkOffset()));
    }
}

} // namespace

struct VTRLArchive::LinkRecord
{
    QList<QByteArray> folder; // from the root, with every working name replaced by the final one
    QByteArray name;
    std::shared_ptr<VTRLLinkEntry> entry;
    bool topLevel = false;
};

struct VTRLArchive::Target
{
    std::shared_ptr<ConfinedFolder> root;
    std::optional<QList<QByteArray>> folder; // nullopt: refused
};

void VTRLArchive::convert(const QUrl& destination)
{
    const EntryList entries = m_topLevelEntries;
    auto root = std::make_shared<ConfinedFolder>(ConfinedFolder::openRoot(destination.toLocalFile()));
    QList<Target> targets;
    for (const std::shared_ptr<VTRLPathEntry>& entry : entries) {
        // The folder the item was in, without the root: /Users/u/a.plist -> Users/u.
        Target target{root, std::nullopt};
        auto components = ConfinedFolder::components(QFile::encodeName(entry->url().toLocalFile()), true);
        if (components && !components->isEmpty()) {
            components->removeLast();
            // Created even when nothing will be restored into it; a failure shows later
            // as a folder that cannot be opened.
            root->makeFolders(*components);
            target.folder = *components;
        }
        targets.append(target);
    }
    extractTargets(entries, targets, nullptr);
}

void VTRLArchive::extractEntries(const EntryList& entries, const QList<QUrl>& toDirectoriesAtURLs,
                                 const std::shared_ptr<VTRLArchiveDelegate>& delegate)
{
    if (entries.isEmpty() || entries.size() != toDirectoriesAtURLs.size())
        return;
    QList<Target> targets;
    for (const QUrl& folder : toDirectoriesAtURLs)
        targets.append({std::make_shared<ConfinedFolder>(ConfinedFolder::openRoot(folder.toLocalFile())),
                        QList<QByteArray>()});
    extractTargets(entries, targets, delegate);
}

void VTRLArchive::extractTargets(const EntryList& entries, const QList<Target>& targets,
                                 const std::shared_ptr<VTRLArchiveDelegate>& delegate)
{
    if (entries.isEmpty() || entries.size() != targets.size())
        return;
    const FilePointer file = openForReading(m_archiveURL);
    if (!file)
        return;
    m_readLength = sizeOfFile(file.get());
    // The pieces of each file are inflated on the workers ahead of its writing, and
    // those of the files after it while it is written.
    m_workers = std::make_unique<VTRLArchivePieces::Workers>(workerCount(), m_cancel);
    std::vector<qint64> plan;
    for (const std::shared_ptr<VTRLPathEntry>& entry : entries)
        planStreams(entry, &plan);
    m_readAhead = std::make_unique<VTRLArchivePieces::ReadAhead>(std::move(plan));

    const platform::ConsoleUser console = platform::consoleUser();
    m_owners = Owners{console.uid, console.gid, {}};

    VTRLProgressInfo progress;
    progress.total = delegate ? countEntries(entries) : 0;
    progress.delegate = delegate;
    progress.mode = kExtractingMode;

    QList<LinkTable> linkTables;
    // The folders whose abandoned working items are removed already: once each.
    QSet<QPair<dev_t, ino_t>> cleared;
    for (qsizetype i = 0; i < entries.size() && !isCancelled(); ++i) {
        LinkTable links;
        const Target& target = targets[i];
        const ConfinedFolder folder =
            target.folder ? target.root->openFolder(*target.folder) : ConfinedFolder();
        struct stat folderStatus;
        if (folder.isValid() && ::fstat(folder.fd(), &folderStatus) == 0 &&
            !cleared.contains({folderStatus.st_dev, folderStatus.st_ino})) {
            cleared.insert({folderStatus.st_dev, folderStatus.st_ino});
            folder.removeAbandonedWorkingItems();
        }
        if (!folder.isValid() || !entries[i]) {
            countProcessed(&progress, entries[i] ? countEntries({entries[i]}) : 0);
        } else if (!extractEntry(entries[i], folder, *target.folder, &links, file.get(), &progress, 0)) {
            // A folder that did not reach its target takes its links with it: the place
            // they were recorded for holds something else.
            countProcessed(&progress, quint64(links.size()));
            links.clear();
        }
        linkTables.append(links);
    }
    // Only now, with every file and folder in place, are links made: an entry written
    // after a link could otherwise be written through it.
    for (qsizetype i = 0; i < linkTables.size(); ++i)
        extractLinkEntries(linkTables[i], file.get(), entries[i], *targets[i].root, &progress);
    m_readAhead.reset();
    m_workers.reset();
    m_readLength = -1;
}

bool VTRLArchive::extractEntry(const std::shared_ptr<VTRLPathEntry>& entry, const ConfinedFolder& folder,
                               const QList<QByteArray>& folderComponents, LinkTable* links, std::FILE* file,
                               VTRLProgressInfo* progressInfo, int depth)
{
    if (isCancelled())
        return false;
    const std::optional<QByteArray> name = safeName(*entry);
    if (!name || depth > kMaxEntryDepth) {
        countProcessed(progressInfo, countEntries({entry}));
        return false;
    }
    const bool topLevel = !entry->parent();

    if (const auto link = std::dynamic_pointer_cast<VTRLLinkEntry>(entry)) {
        links->append({folderComponents, *name, link, topLevel});
        return true;
    }

    if (const auto directory = std::dynamic_pointer_cast<VTRLDirectoryEntry>(entry)) {
        const std::optional<QByteArray> work =
            topLevel ? folder.makeWorkingItem() : (folder.makeFolder(*name) == 0 ? name : std::nullopt);
        if (topLevel)
            platform::WorkingItems::stopPoint("vxa-restore-folder");
        const ConfinedFolder inside = work ? folder.openFolder({*work}) : ConfinedFolder();
        if (!inside.isValid()) {
            if (work)
                folder.remove(*work);
            countProcessed(progressInfo, countEntries({entry}));
            return false;
        }
        const QList<QByteArray> insideComponents = folderComponents + QList<QByteArray>{*name};
        for (const std::shared_ptr<VTRLPathEntry>& child : directory->children()) {
            if (isCancelled()) {
                if (topLevel) // nothing half-restored is left under a working name
                    folder.remove(*work);
                return false;
            }
            extractEntry(child, inside, insideComponents, links, file, progressInfo, depth + 1);
        }
        setExtendedAttributesForEntry(*entry, folder, *work);
        setOwnerAndPermissionsForEntry(*entry, folder, *work);
        if (isCancelled()) {
            folder.remove(*work);
            return false;
        }
        return !topLevel || putInPlace(folder, *work, *name, m_archiveURL);
    }

    const auto fileEntry = std::dynamic_pointer_cast<VTRLFileEntry>(entry);
    if (!fileEntry)
        return false;
    FileDescriptor data;
    // A top-level file is written without a name where the file system allows (a kill
    // meanwhile leaves nothing) and named once its data is whole.
    QByteArray work;
    bool made = false;
    if (topLevel) {
        made = folder.makeWorkingFile(&data, &work) == 0;
    } else if ((data = folder.createFile(*name))) {
        work = *name;
        made = true;
    }
    if (!made) {
        countProcessed(progressInfo);
        return false;
    }
    const int fd = data.get();
    qint64 written = 0;
    bool whole = ::fseeko(file, off_t(fileEntry->chunkOffset()), SEEK_SET) == 0 &&
                 uncompressDataFromFile(file, [fd, &written](const char* bytes, qint64 length) {
                     if (!platform::writeFully(fd, bytes, size_t(length)))
                         return false;
                     written += length;
                     platform::WorkingItems::stopPoint("vxa-restore-written", written);
                     return true;
                 });
    whole = whole && folder.nameWorkingFile(fd, &work) == 0;
    if (topLevel)
        platform::WorkingItems::stopPoint("vxa-restore-named");
    whole = ::close(data.release()) == 0 && whole;
    whole = whole && writeResourceForkForEntry(*entry, folder, work, file);
    if (!whole) {
        // Damaged or cut short: what was written is not the file, so it goes.
        if (!work.isEmpty())
            folder.remove(work);
        countProcessed(progressInfo);
        return false;
    }
    setExtendedAttributesForEntry(*entry, folder, work);
    setOwnerAndPermissionsForEntry(*entry, folder, work);
    bool placed = true;
    if (isCancelled()) {
        folder.remove(work);
        placed = false;
    } else if (topLevel) {
        placed = putInPlace(folder, work, *name, m_archiveURL);
        platform::WorkingItems::stopPoint("vxa-restore-placed");
    }
    countProcessed(progressInfo);
    return placed;
}

void VTRLArchive::extractLinkEntries(const LinkTable& links, std::FILE* file,
                                     const std::shared_ptr<VTRLPathEntry>& extractedEntry,
                                     const ConfinedFolder& root, VTRLProgressInfo* progressInfo)
{
    Q_UNUSED(file) // a link's stored fork is its destination's: nothing is read for it
    const bool extractedFolder = std::dynamic_pointer_cast<VTRLDirectoryEntry>(extractedEntry) != nullptr;
    for (const LinkRecord& record : links) {
        if (isCancelled())
            return;
        const VTRLLinkEntry& link = *record.entry;
        const ConfinedFolder folder = root.openFolder(record.folder);
        const QString destination = link.destinationURL().toLocalFile();
        std::optional<QByteArray> made;
        if (folder.isValid() && !destination.isEmpty()) {
            if (link.type() == VTRLLinkEntry::kAliasType) {
                // An alias needs its destination; without it no alias is made.
                if (QFileInfo::exists(destination)) {
                    const auto makeAlias = [&](const QByteArray& name) {
                        return platform::Alias::createAlias(folder.descriptorPath(name), destination);
                    };
                    if (record.topLevel)
                        made = folder.makeWorkingItemWith(makeAlias);
                    else if (makeAlias(record.name) == 0)
                        made = record.name;
                }
            } else {
                // A link into the restored folder points into the restored copy: relative
                // to the folder that held it. Any other keeps its absolute destination.
                const bool inside = extractedFolder &&
                                    URLAdditions::isParentDirectoryOfURL(extractedEntry->url(), link.url());
                const std::optional<QUrl> relative =
                    inside ? URLAdditions::URLRelativeToURL(
                                 link.destinationURL(),
                                 link.url().adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash))
                           : std::nullopt;
                const QString content = relative ? relative->path(QUrl::FullyDecoded) : destination;
                const QByteArray bytes = QFile::encodeName(content);
                if (record.topLevel)
                    made = folder.makeWorkingLink(bytes);
                else if (folder.makeSymbolicLink(record.name, bytes) == 0)
                    made = record.name;
            }
        }
        if (made) {
            setExtendedAttributesForEntry(link, folder, *made);
            setOwnerAndPermissionsForEntry(link, folder, *made);
            if (record.topLevel)
                putInPlace(folder, *made, record.name, m_archiveURL);
        }
        countProcessed(progressInfo);
    }
}

bool VTRLArchive::writeResourceForkForEntry(const VTRLPathEntry& entry, const ConfinedFolder& folder,
                                            const QByteArray& name, std::FILE* file)
{
    if (::fseeko(file, off_t(entry.resourceForkChunkOffset()), SEEK_SET) != 0)
        return false;
    // A fork larger than the stand-in can hold is not read: the item cannot come back
    // whole, and the log says why.
    unsigned char head[kBlockHeadLength];
    if (readData(head, kBlockHeadLength, file) != kBlockHeadLength ||
        ::fseeko(file, -kBlockHeadLength, SEEK_CUR) != 0)
        return false;
    const quint64 length = qFromLittleEndian<quint64>(head);
    if (length > quint64(kMaxResourceForkLength)) {
        platform::systemLog(
            QStringLiteral("Archive %1: %2 not restored: its resource fork of %3 bytes is larger "
                           "than one attribute holds (%4 bytes)")
                .arg(m_archiveURL.toLocalFile(), entry.url().toLocalFile())
                .arg(length)
                .arg(kMaxResourceForkLength));
        return false;
    }
    QByteArray fork;
    if (!uncompressDataFromFile(
            file,
            [&fork](const char* bytes, qint64 length) {
                fork.append(bytes, length);
                return true;
            },
            kMaxResourceForkLength))
        return false;
    // An empty fork is no fork: the stand-in keeps only forks with something in them.
    if (!fork.isEmpty() && !setAttribute(folder, name, QLatin1String(kResourceForkAttribute), fork, false)) {
        const int error = errno;
        platform::systemLog(
            QStringLiteral("Archive %1: %2 not restored: its resource fork of %3 bytes cannot be "
                           "kept here: %4")
                .arg(m_archiveURL.toLocalFile(), entry.url().toLocalFile())
                .arg(fork.size())
                .arg(QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    return true;
}

void VTRLArchive::setExtendedAttributesForEntry(const VTRLPathEntry& entry, const ConfinedFolder& folder,
                                                const QByteArray& name)
{
    const std::optional<QVariantMap> attributes = entry.extendedAttributes();
    if (!attributes)
        return;
    for (auto it = attributes->cbegin(); it != attributes->cend(); ++it) {
        const QByteArray value =
            it.value().typeId() == QMetaType::QByteArray ? it.value().toByteArray() : QByteArray();
        // Create only: an attribute the item already carries keeps its value.
        setAttribute(folder, name, it.key(), value, true);
    }
}

void VTRLArchive::setOwnerAndPermissionsForEntry(const VTRLPathEntry& entry, const ConfinedFolder& folder,
                                                 const QByteArray& name)
{
    const uid_t uid = entry.userID() <= kHighestKeptUserID ? uid_t(entry.userID()) : m_owners.consoleUserID;
    // A group whose name is the same here goes to "staff", the console user's own group
    // on this platform; a group whose name differs keeps its stored ID.
    auto known = m_owners.groupNames.find(entry.groupID());
    if (known == m_owners.groupNames.end())
        known = m_owners.groupNames.insert(entry.groupID(), platform::groupNameOfID(entry.groupID()));
    const gid_t gid = entry.groupName() == *known ? m_owners.staffGroupID : gid_t(entry.groupID());
    // Refusals (another user's files without administrator rights) are skipped.
    folder.setOwner(name, uid, gid);
    const auto status = folder.status(name);
    if (status && !S_ISLNK(status->st_mode))
        folder.setPermissions(name, mode_t(entry.mode()) & kRestoredModeBits);
}
