#include "core/archives/VTRLDiskImage_Sources.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/OwnerFileSystemIds.h"
#include "platform/proc/UserDatabase.h"
#include "platform/system/TildePaths.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::ConfinedFolder;
using platform::FileDescriptor;

namespace VTRLDiskImageSources {

namespace {

// Only permission bits are restored: never set-id or sticky bits taken from an image.
constexpr mode_t kRestoredModeBits = 0777;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewFolderMode = 0777;

// The mode a restored or new item gets: run as root, never writable by group or others,
// whatever the image says and whatever umask the program was started with.
mode_t permitted(mode_t mode)
{
    return ::geteuid() == 0 ? mode & ~platform::FileOperations::kRootNeverGivesBits : mode;
}
constexpr size_t kCopyBufferLength = 64 * 1024;

// Copies the bytes of a regular file of the open folder into the open file.
bool copyContents(int folder, const QByteArray& name, int into)
{
    FileDescriptor from(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!from || ::fstat(from.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::unique_ptr<char[]> buffer(new char[kCopyBufferLength]);
    for (;;) {
        const ssize_t n = ::read(from.get(), buffer.get(), kCopyBufferLength);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!platform::writeFully(into, buffer.get(), size_t(n)))
            return false;
    }
}

// The name as written, then in its decomposed and composed forms, when it is text.
QList<QByteArray> nameForms(const QByteArray& name)
{
    QList<QByteArray> forms{name};
    const QString text = QString::fromUtf8(name);
    if (text.toUtf8() != name)
        return forms;
    for (const auto form : {QString::NormalizationForm_D, QString::NormalizationForm_C}) {
        const QByteArray normalized = text.normalized(form).toUtf8();
        if (!forms.contains(normalized))
            forms.append(normalized);
    }
    return forms;
}

std::optional<QByteArray> existingName(const ConfinedFolder& folder, const QByteArray& name)
{
    if (!ConfinedFolder::isSafeName(name))
        return std::nullopt;
    for (const QByteArray& form : nameForms(name)) {
        if (folder.status(form))
            return form;
    }
    return std::nullopt;
}

} // namespace

int Restore::asOwnerOf(const ConfinedFolder& folder, const std::function<int()>& make)
{
    struct stat st;
    if (!folder.isValid() || ::fstat(folder.fd(), &st) != 0)
        return EBADF;
    gid_t group = st.st_gid;
    if (st.st_uid != 0 && ::geteuid() == 0) {
        auto known = m_primaryGroups.constFind(st.st_uid);
        if (known == m_primaryGroups.cend()) {
            const auto owner = platform::UserDatabase::userWithID(st.st_uid);
            known = m_primaryGroups.insert(st.st_uid, owner ? owner->gid : st.st_gid);
        }
        group = *known;
    }
    const platform::OwnerFileSystemIds ids(st.st_uid, group);
    if (!ids.ok())
        return EPERM;
    return make();
}

std::optional<SourceItem> resolveSource(const ConfinedFolder& image, const QList<QByteArray>& components)
{
    if (components.isEmpty())
        return std::nullopt;
    ConfinedFolder folder = image.openFolder({});
    QList<QByteArray> reached;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const std::optional<QByteArray> name = existingName(folder, components[i]);
        if (!name)
            return std::nullopt;
        reached.append(*name);
        if (i + 1 < components.size()) {
            folder = folder.openFolder({*name});
            if (!folder.isValid())
                return std::nullopt;
        }
    }
    return SourceItem{std::move(folder), reached.last(), reached};
}

std::optional<SourceItem> imageSourceOf(const ConfinedFolder& image, const QUrl& url)
{
    const auto components = ConfinedFolder::components(QFile::encodeName(formerPath(url).mid(1)), false);
    return components ? resolveSource(image, *components) : std::nullopt;
}

std::optional<QList<QByteArray>> formerComponents(const QString& path)
{
    const QString expanded = path.startsWith(QLatin1Char('~')) ? platform::expandingTildeInPath(path) : path;
    return ConfinedFolder::components(QFile::encodeName(expanded), true);
}

bool Restore::copyItem(const ConfinedFolder& sourceFolder, const QByteArray& sourceName,
                       const QList<QByteArray>& targetFolder, const QByteArray& targetName)
{
    const auto status = sourceFolder.status(sourceName);
    const ConfinedFolder target = destination.openFolder(targetFolder);
    if (!status || !target.isValid() || !ConfinedFolder::isSafeName(targetName))
        return false;
    if (S_ISLNK(status->st_mode))
        return keepLink(sourceFolder, sourceName, targetFolder, targetName);

    // Written under a working name and put in place whole, so a failed copy never costs
    // what was there; its links join the others only then.
    QList<PendingLink> links;
    std::swap(links, m_links);
    std::optional<QByteArray> work;
    bool whole = false;
    // What a restore killed here before left behind goes first.
    asOwnerOf(target, [&] {
        target.removeAbandonedWorkingItems();
        return 0;
    });
    if (S_ISREG(status->st_mode)) {
        // Unnamed while it is written where the file system allows, named once whole.
        FileDescriptor file;
        QByteArray name;
        const bool made = asOwnerOf(target, [&] { return target.makeWorkingFile(&file, &name); }) == 0;
        whole = made && copyContents(sourceFolder.fd(), sourceName, file.get()) &&
                asOwnerOf(target, [&] { return target.nameWorkingFile(file.get(), &name); }) == 0;
        if (!name.isEmpty())
            work = name;
        whole = ::close(file.release()) == 0 && whole;
    } else if (S_ISDIR(status->st_mode)) {
        asOwnerOf(target, [&] {
            work = target.makeWorkingItem();
            return work ? 0 : errno;
        });
        whole = work && fillFolder(sourceFolder.openFolder({sourceName}), target.openFolder({*work}),
                                   targetFolder + QList<QByteArray>{targetName});
    }
    std::swap(links, m_links);
    if (whole)
        target.setPermissions(*work, permitted(status->st_mode & kRestoredModeBits));
    if (!whole || target.replace(*work, targetName) != 0) {
        if (work)
            target.remove(*work);
        return false;
    }
    m_links += links;
    return true;
}

bool Restore::fillFolder(const ConfinedFolder& source, const ConfinedFolder& target,
                         const QList<QByteArray>& finalPath)
{
    if (!source.isValid() || !target.isValid())
        return false;
    // The copy being filled at each depth (0: target), and where it will finally lie.
    std::vector<ConfinedFolder> targets;
    targets.push_back(target.openFolder({}));
    std::vector<QList<QByteArray>> finalPaths{finalPath};
    bool ok = true;
    const auto fail = [&ok] {
        ok = false;
        return platform::WalkAction::Stop;
    };
    platform::DirectoryWalker::Options options;
    options.sameFileSystem = true;
    const platform::WalkResult result = platform::DirectoryWalker::walkAt(
        source.fd(), {}, options,
        [&](const platform::WalkEntry& entry) {
            const size_t depth = size_t(entry.depth());
            // Room for this entry's own copy first: growing moves the others.
            targets.resize(std::max(targets.size(), depth + 1));
            finalPaths.resize(std::max(finalPaths.size(), depth + 1));
            const ConfinedFolder& into = targets[depth - 1];
            const QByteArray name(entry.nativeName().data(), qsizetype(entry.nativeName().size()));
            if (!entry.hasStatus())
                return platform::WalkAction::Continue; // gone meanwhile
            const mode_t mode = entry.status().st_mode;
            if (S_ISLNK(mode)) {
                if (!keepLink(ConfinedFolder::ofDescriptor(entry.parentFd(), {}), name, finalPaths[depth - 1],
                              name))
                    return fail();
            } else if (S_ISREG(mode)) {
                FileDescriptor file;
                asOwnerOf(into, [&] {
                    file = into.createFile(name);
                    return file ? 0 : errno;
                });
                if (!file || !copyContents(entry.parentFd(), name, file.get()) ||
                    ::close(file.release()) != 0)
                    return fail();
                into.setPermissions(name, permitted(mode & kRestoredModeBits));
            } else if (S_ISDIR(mode)) {
                if (asOwnerOf(into, [&] { return into.makeFolder(name); }) != 0)
                    return fail();
                targets[depth] = into.openFolder({name});
                finalPaths[depth] = finalPaths[depth - 1] + QList<QByteArray>{name};
                if (!targets[depth].isValid())
                    return fail();
            }
            // Anything else (a device, a pipe) is no archived item.
            return platform::WalkAction::Continue;
        },
        [&](const platform::WalkEntry& folder) {
            const size_t depth = size_t(folder.depth());
            targets[depth] = ConfinedFolder();
            if (ok)
                targets[depth - 1].setPermissions(
                    QByteArray(folder.nativeName().data(), qsizetype(folder.nativeName().size())),
                    permitted(folder.status().st_mode & kRestoredModeBits));
        },
        [&](const platform::WalkEntry&, int) { return fail(); });
    return ok && result == platform::WalkResult::Finished;
}

bool Restore::keepLink(const ConfinedFolder& folder, const QByteArray& name,
                       const QList<QByteArray>& targetFolder, const QByteArray& targetName)
{
    const std::optional<QByteArray> content = folder.linkContent(name);
    if (!content)
        return false;
    m_links.append({targetFolder, targetName, *content});
    return true;
}

bool Restore::touch(const QList<QByteArray>& targetFolder, const QByteArray& name)
{
    const ConfinedFolder folder = destination.openFolder(targetFolder);
    return asOwnerOf(folder, [&] { return folder.createFile(name, permitted(kNewFileMode)) ? 0 : errno; }) ==
           0;
}

ConfinedFolder Restore::makeFolders(const QList<QByteArray>& components)
{
    ConfinedFolder folder = destination.openFolder({});
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QByteArray& name = components[i];
        if (!folder.isValid() || !ConfinedFolder::isSafeName(name))
            return {};
        // Only a missing folder is made; whatever is there (a link too) is opened as it is.
        if (!folder.status(name)) {
            const int error =
                asOwnerOf(folder, [&] { return folder.makeFolder(name, permitted(kNewFolderMode)); });
            if (error != 0 && error != EEXIST)
                return {};
        }
        // Each step starts from the destination again: a root link's ".." (/var/run ->
        // ../run) goes back along the folders walked, and from the folder reached last
        // the way back is not known.
        folder = destination.openFolder(components.mid(0, i + 1));
    }
    return folder;
}

void Restore::makeLinks()
{
    // Deepest first: no link made here then lies on the way to another, even where the
    // destination follows links that root owns and root is the one restoring.
    std::stable_sort(m_links.begin(), m_links.end(), [](const PendingLink& a, const PendingLink& b) {
        return a.folder.size() > b.folder.size();
    });
    for (const PendingLink& link : std::as_const(m_links)) {
        const ConfinedFolder folder = destination.openFolder(link.folder);
        const auto existing = folder.status(link.name);
        if (!existing) {
            asOwnerOf(folder, [&] { return folder.makeSymbolicLink(link.name, link.content); });
        } else if (!S_ISDIR(existing->st_mode)) {
            std::optional<QByteArray> work;
            asOwnerOf(folder, [&] {
                work = folder.makeWorkingLink(link.content);
                return work ? 0 : errno;
            });
            if (work && folder.replace(*work, link.name) != 0)
                folder.remove(*work);
        }
    }
    m_links.clear();
}

} // namespace VTRLDiskImageSources
