/*
 * Finds items inside an image folder by the path they once had and copies them into a destination
 * folder. resolveSource walks the path one component at a time and yields an open folder plus a
 * name, the form in which copyItem takes its source. Files and folders are copied at once, but
 * symbolic links are only collected in m_links; makeLinks creates them, so it has to run after the
 * last copyItem.
 */
#include "files/VTRLDiskImage_Sources.h"

#include "platform/TildePaths.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <memory>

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
constexpr size_t kCopyBufferLength = 64 * 1024;

// Copies the bytes of a regular file of the folder into the open file.
bool copyContents(const ConfinedFolder& folder, const QByteArray& name, int into)
{
    // O_NOFOLLOW makes the open fail when the name is a link, and the type is checked on the open
    // descriptor, so the file tested is the file read.
    FileDescriptor from(::openat(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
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
    // The spelling as written comes first, so an exact match wins over a normalized one. An "é"
    // stored as C3 A9 is also looked for as 65 CC 81.
    QList<QByteArray> forms{name};
    const QString text = QString::fromUtf8(name);
    // Bytes that do not survive the round trip are not valid UTF-8; normalizing them would yield a
    // different name, so they are tried only as they stand.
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
        // Only the components before the last are opened as folders; the last may be a file, a
        // folder or a link.
        if (i + 1 < components.size()) {
            folder = folder.openFolder({*name});
            if (!folder.isValid())
                return std::nullopt;
        }
    }
    // The components returned are the spellings found in the image, which can differ from those
    // asked for in their normalization.
    return SourceItem{std::move(folder), reached.last(), reached};
}

std::optional<SourceItem> imageSourceOf(const ConfinedFolder& image, const QUrl& url)
{
    // The leading slash is dropped, so that the path is looked up below the image's folder.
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
    // For a link, success means that it was noted, not that it exists yet.
    if (S_ISLNK(status->st_mode))
        return keepLink(sourceFolder, sourceName, targetFolder, targetName);

    // Written under a working name and put in place whole, so a failed copy never costs
    // what was there; its links join the others only then.
    QList<PendingLink> links;
    // Leaves m_links empty while this item is copied, so that keepLink gathers only its links
    // there. The second swap brings the earlier links back and leaves the new ones in `links`,
    // where a failure drops them.
    std::swap(links, m_links);
    std::optional<QByteArray> work;
    bool whole = false;
    if (S_ISREG(status->st_mode)) {
        FileDescriptor file;
        work = target.makeWorkingItem(&file);
        // close is checked because a write error may surface only there; release keeps the
        // descriptor from being closed a second time.
        whole = work && copyContents(sourceFolder, sourceName, file.get()) && ::close(file.release()) == 0;
    } else if (S_ISDIR(status->st_mode)) {
        work = target.makeWorkingItem();
        // The contents go into the working folder, but links are noted under the final path: for
        // "a" restored into "Library", a link in a/b is kept with the folder Library, a, b.
        whole = work && fillFolder(sourceFolder.openFolder({sourceName}), target.openFolder({*work}),
                                   targetFolder + QList<QByteArray>{targetName}, 1);
    }
    std::swap(links, m_links);
    // Set before the item is put in place, so it appears with its final mode; 04755 arrives as
    // 0755.
    if (whole)
        target.setPermissions(*work, status->st_mode & kRestoredModeBits);
    if (!whole || !target.replace(*work, targetName)) {
        // An item that is neither file, folder nor link has no working item and ends here as a
        // failure.
        if (work)
            target.remove(*work);
        return false;
    }
    m_links += links;
    return true;
}

bool Restore::fillFolder(const ConfinedFolder& source, const ConfinedFolder& target, const QList<QByteArray>& finalPath,
                         int depth)
{
    // copyItem starts at depth 1 and each subfolder adds one; a tree nested beyond kMaxDepth fails
    // the whole copy instead of being cut short.
    if (!source.isValid() || !target.isValid() || depth > kMaxDepth)
        return false;
    for (const QByteArray& name : source.names()) {
        const auto status = source.status(name);
        if (!status)
            continue;
        const mode_t mode = status->st_mode;
        if (S_ISLNK(mode)) {
            if (!keepLink(source, name, finalPath, name))
                return false;
        } else if (S_ISREG(mode)) {
            FileDescriptor file = target.createFile(name);
            if (!file || !copyContents(source, name, file.get()) || ::close(file.release()) != 0)
                return false;
            target.setPermissions(name, mode & kRestoredModeBits);
        } else if (S_ISDIR(mode)) {
            if (!target.makeFolder(name) ||
                !fillFolder(source.openFolder({name}), target.openFolder({name}), finalPath + QList<QByteArray>{name},
                            depth + 1))
                return false;
            // Only after the folder is filled: a mode such as 0555 set earlier would keep its
            // owner from creating anything in it.
            target.setPermissions(name, mode & kRestoredModeBits);
        }
        // Anything else (a device, a pipe) is no archived item.
    }
    return true;
}

bool Restore::keepLink(const ConfinedFolder& folder, const QByteArray& name, const QList<QByteArray>& targetFolder,
                       const QByteArray& targetName)
{
    const std::optional<QByteArray> content = folder.linkContent(name);
    if (!content)
        return false;
    m_links.append({targetFolder, targetName, *content});
    return true;
}

bool Restore::touch(const QList<QByteArray>& targetFolder, const QByteArray& name)
{
    // The descriptor belongs to a temporary and is closed at once; only the success of the
    // creation is kept.
    return destination.openFolder(targetFolder).createFile(name, kNewFileMode).isValid();
}

void Restore::makeLinks()
{
    // Deepest first: no link made here then lies on the way to another, even where the
    // destination follows links that root owns and root is the one restoring.
    std::stable_sort(m_links.begin(), m_links.end(),
                     [](const PendingLink& a, const PendingLink& b) { return a.folder.size() > b.folder.size(); });
    // The sort is stable, so links of equal depth keep the order in which they were noted, and the
    // later of two with the same name replaces the earlier.
    for (const PendingLink& link : std::as_const(m_links)) {
        const ConfinedFolder folder = destination.openFolder(link.folder);
        const auto existing = folder.status(link.name);
        if (!existing) {
            folder.makeSymbolicLink(link.name, link.content);
        } else if (!S_ISDIR(existing->st_mode)) {
            // An existing file or link is replaced through a working link, so it stays when the
            // new one cannot be made. An existing folder is left alone and the link is not made.
            const std::optional<QByteArray> work = folder.makeWorkingLink(link.content);
            if (work && !folder.replace(*work, link.name))
                folder.remove(*work);
        }
    }
    m_links.clear();
}

} // namespace VTRLDiskImageSources
