/*
 * Does file work relative to an open folder descriptor, so a folder once opened is not looked up
 * by path again. openRoot() or ofDescriptor() gives the first object, and openFolder() and
 * makeFolders() derive deeper ones, each with its own descriptor and sharing m_top. Whether m_top
 * is set decides how the way down is walked: with it, PathResolver resolves the components against
 * the top; without it, links are refused. New content is made under a fresh hidden name through
 * makeWorkingItemWith() and can then be put in place with replace().
 */
#include "platform/fs/ConfinedFolder.h"

#include "platform/fs/FileOperations.h"
#include "platform/fs/PathResolver.h"
#include "platform/fs/WorkingItems.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>

namespace platform {

namespace {

// Atomic because other threads may be opening folders while a test switches it.
std::atomic<bool> openat2Disabled{false};

// openat2 can answer EAGAIN when a rename elsewhere races the lookup.
constexpr int kOpenat2Attempts = 8;
// Fresh working names drawn before giving up.
constexpr int kWorkingNameAttempts = 64;
// Working names carry their writer (WorkingItems), so abandoned ones can be told apart.
constexpr char kWorkingNamePrefix[] = ".vxa-";

// An invalid descriptor makes fstat fail and so counts as no folder.
bool isDirectory(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// One component below dirfd, refusing links.
FileDescriptor openFolderComponent(int dirfd, const QByteArray& name)
{
    // O_PATH needs no read permission on the folder and still gives a base for the *at calls. With
    // O_NOFOLLOW alone it would open a link itself; O_DIRECTORY turns that into a failure.
    FileDescriptor fd(retryOnInterrupt(
        [&] { return ::openat(dirfd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    if (fd && !isDirectory(fd.get()))
        return {};
    return fd;
}

// The components below dirfd, following only a link that root owns (resolved beneath top).
FileDescriptor openFolderComponentsBeneath(int top, int dirfd, const QList<QByteArray>& components)
{
    FileDescriptor fd;
    if (PathResolver::openFolderBeneath(top, dirfd, components, fd) != 0)
        return {};
    return fd;
}

// A hidden name for a working item, fresh with overwhelming likelihood.
QByteArray freshWorkingName()
{
    return WorkingItems::freshName(kWorkingNamePrefix);
}

// Avoids a doubled slash below the root: "/" and "a" give "/a", "/x" and "a" give "/x/a".
QString appendedPath(const QString& path, const QByteArray& name)
{
    if (name.isEmpty())
        return path;
    return path.endsWith(QLatin1Char('/')) ? path + QFile::decodeName(name)
                                           : path + QLatin1Char('/') + QFile::decodeName(name);
}

} // namespace

void ConfinedFolder::setOpenat2DisabledForTesting(bool disabled)
{
    // PathResolver keeps its own switch, and both must agree for a test to exercise the fallback
    // throughout.
    openat2Disabled = disabled;
    PathResolver::setOpenat2DisabledForTesting(disabled);
}

ConfinedFolder ConfinedFolder::openRoot(const QString& path, Links links)
{
    FileDescriptor fd;
    if (PathResolver::openFolder(QFile::encodeName(path), fd) != 0 || !isDirectory(fd.get()))
        return {};
    std::shared_ptr<const FileDescriptor> top;
    if (links == Links::RootOwned) {
        // A second descriptor, because the first moves into the returned object while the top is
        // shared by the folders derived from it and may outlive that object.
        top = std::make_shared<const FileDescriptor>(duplicateDescriptor(fd.get()));
        if (!top->isValid())
            return {};
    }
    return ConfinedFolder(std::move(fd), path, std::move(top));
}

ConfinedFolder ConfinedFolder::ofDescriptor(int folder, const QString& path)
{
    // The caller keeps its own descriptor and may close it at any time. The null top below is what
    // makes links beneath this folder refused.
    FileDescriptor fd = duplicateDescriptor(folder);
    if (!fd || !isDirectory(fd.get()))
        return {};
    return ConfinedFolder(std::move(fd), path, nullptr);
}

QString ConfinedFolder::pathOf(const QByteArray& name) const
{
    return appendedPath(m_path, name);
}

bool ConfinedFolder::isSafeName(const QByteArray& name)
{
    // A NUL would cut the name when it is passed on as a C string: "a\0b" would act on "a".
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

std::optional<QList<QByteArray>> ConfinedFolder::components(const QByteArray& path, bool absolute)
{
    if (path.contains('\0') || path.startsWith('/') != absolute)
        return std::nullopt;
    QList<QByteArray> parts;
    // Splitting the empty rest of "/" would yield one empty component and refuse the root, so it
    // is answered here.
    if (absolute && path == "/")
        return parts;
    const QByteArray body = absolute ? path.mid(1) : path;
    // "/a/b" becomes "a/b" and gives a and b. "/a//b" yields an empty part between them and is
    // refused, and so is an empty relative path.
    for (const QByteArray& part : body.split('/')) {
        if (!isSafeName(part))
            return std::nullopt;
        parts.append(part);
    }
    return parts;
}

ConfinedFolder ConfinedFolder::openFolder(const QList<QByteArray>& components) const
{
    if (!isValid())
        return {};
    // All components are checked before they are joined: one containing a slash would count as
    // several, and RESOLVE_BENEATH alone permits a ".." that stays within the folder.
    for (const QByteArray& c : components) {
        if (!isSafeName(c))
            return {};
    }
    QString reached = m_path;
    for (const QByteArray& c : components)
        reached = appendedPath(reached, c);
    // An empty path would fail in openat2, so no components means a duplicate of this folder.
    if (components.isEmpty())
        return ConfinedFolder(duplicateDescriptor(m_fd.get()), reached, m_top);
    // The walk starts at this folder but is bounded by the top, since a link that root owns may
    // lead to another branch of the tree.
    if (m_top) {
        FileDescriptor fd;
        if (PathResolver::openFolderBeneath(m_top->get(), m_fd.get(), components, fd) != 0)
            return {};
        return ConfinedFolder(std::move(fd), reached, m_top);
    }

    if (!openat2Disabled) {
        const QByteArray path = components.join('/');
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        // If every attempt ends in EAGAIN or EINTR, the loop runs out and the walk below takes
        // over.
        for (int attempt = 0; attempt < kOpenat2Attempts; ++attempt) {
            const long r = ::syscall(SYS_openat2, m_fd.get(), path.constData(), &how, sizeof how);
            if (r >= 0) {
                FileDescriptor fd(static_cast<int>(r));
                return isDirectory(fd.get()) ? ConfinedFolder(std::move(fd), reached, m_top)
                                             : ConfinedFolder();
            }
            if (errno == EAGAIN || errno == EINTR)
                continue;
            if (errno == ENOSYS || errno == EPERM) // no openat2, or a filter refuses it
                break;
            // Other errors, such as a missing component or a link on the way, are final: the walk
            // below would refuse them too.
            return {};
        }
    }

    // Component by component: each is a single safe name opened with O_NOFOLLOW, so
    // neither ".." nor a link can take the walk anywhere else.
    FileDescriptor current = duplicateDescriptor(m_fd.get());
    for (const QByteArray& c : components) {
        if (!current)
            return {};
        // The next folder is opened while the current descriptor is still open; the assignment
        // then replaces it. A failed step leaves it invalid, which ends the walk in the next round
        // or after the loop.
        current = openFolderComponent(current.get(), c);
    }
    if (!current)
        return {};
    return ConfinedFolder(std::move(current), reached, m_top);
}

// Creates and opens one level at a time, so each mkdirat works in a folder that has just been
// opened under the link rules. Folders made before a later component fails stay in place.
ConfinedFolder ConfinedFolder::makeFolders(const QList<QByteArray>& components, mode_t mode) const
{
    if (!isValid())
        return {};
    FileDescriptor current = duplicateDescriptor(m_fd.get());
    QString reached = m_path;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QByteArray& c = components[i];
        if (!current || !isSafeName(c))
            return {};
        // EEXIST says only that something has the name. The opening that follows decides whether
        // it is a folder that may be entered, so a file or a refused link fails there.
        if (::mkdirat(current.get(), c.constData(), mode) != 0 && errno != EEXIST)
            return {};
        // Each step starts from this folder again: a root link's ".." (/var/run ->
        // ../run) goes back along the folders walked, and from the folder reached last
        // the way back is not known.
        current = m_top ? openFolderComponentsBeneath(m_top->get(), m_fd.get(), components.mid(0, i + 1))
                        : openFolderComponent(current.get(), c);
        reached = appendedPath(reached, c);
    }
    if (!current)
        return {};
    return ConfinedFolder(std::move(current), reached, m_top);
}

std::optional<struct stat> ConfinedFolder::status(const QByteArray& name) const
{
    struct stat st;
    if (!isValid() || !isSafeName(name) ||
        ::fstatat(m_fd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

std::optional<struct stat> ConfinedFolder::followedStatus(const QByteArray& name) const
{
    // The kernel follows the link by its ordinary rules, so the answer may describe an item
    // outside the tree. A link whose target is missing gives nullopt.
    struct stat st;
    if (!isValid() || !isSafeName(name) || ::fstatat(m_fd.get(), name.constData(), &st, 0) != 0)
        return std::nullopt;
    return st;
}

QList<QByteArray> ConfinedFolder::names() const
{
    QList<QByteArray> names;
    if (!isValid() || FileOperations::readNames(m_fd.get(), names) != 0)
        return {};
    // Sorted by bytes, so the order depends neither on the locale nor on how the file system lists
    // the items: "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<QByteArray> ConfinedFolder::linkContent(const QByteArray& name) const
{
    if (!isValid() || !isSafeName(name))
        return std::nullopt;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(m_fd.get(), name.constData(), buffer, sizeof buffer);
    // readlinkat neither ends the text with a NUL nor reports that it was cut. A completely filled
    // buffer may hold a shortened target and is refused, and the length is passed on explicitly.
    if (n <= 0 || n >= ssize_t(sizeof buffer))
        return std::nullopt;
    return QByteArray(buffer, n);
}

int ConfinedFolder::checkedName(const QByteArray& name) const
{
    if (!isValid())
        return EBADF;
    return isSafeName(name) ? 0 : EINVAL;
}

int ConfinedFolder::makeFolder(const QByteArray& name, mode_t mode) const
{
    if (const int error = checkedName(name))
        return error;
    return ::mkdirat(m_fd.get(), name.constData(), mode) == 0 ? 0 : errno;
}

FileDescriptor ConfinedFolder::createFile(const QByteArray& name, mode_t mode) const
{
    if (const int error = checkedName(name)) {
        // The caller gets only a descriptor, so the reason travels in errno, just as when openat
        // itself fails.
        errno = error;
        return {};
    }
    return FileDescriptor(retryOnInterrupt([&] {
        // O_EXCL makes the call fail on anything already at the name, a dangling link included,
        // instead of opening or truncating it.
        return ::openat(m_fd.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode);
    }));
}

int ConfinedFolder::makeSymbolicLink(const QByteArray& name, const QByteArray& content) const
{
    if (const int error = checkedName(name))
        return error;
    if (content.isEmpty() || content.contains('\0'))
        return EINVAL;
    return ::symlinkat(content.constData(), m_fd.get(), name.constData()) == 0 ? 0 : errno;
}

int ConfinedFolder::remove(const QByteArray& name) const
{
    if (const int error = checkedName(name))
        return error;
    return FileOperations::removeItemAt(m_fd.get(), name);
}

int ConfinedFolder::replace(const QByteArray& from, const QByteArray& to) const
{
    int error = checkedName(from);
    if (error == 0)
        error = checkedName(to);
    if (error == 0 && from == to)
        error = EINVAL;
    if (error)
        return error;
    return FileOperations::moveItemAt(m_fd.get(), from, m_fd.get(), to);
}

std::optional<QByteArray> ConfinedFolder::makeWorkingItem(FileDescriptor* file) const
{
    // The default modes apply here, 0700 for a folder and 0600 for a file, so other users have no
    // access to an item that is still being filled.
    return makeWorkingItemWith([&](const QByteArray& name) {
        if (!file)
            return makeFolder(name);
        *file = createFile(name);
        return file->isValid() ? 0 : errno;
    });
}

int ConfinedFolder::makeWorkingFile(FileDescriptor* file, QByteArray* name, mode_t mode) const
{
    // An empty name is the sign of an unnamed file, so a name left from an earlier call must go
    // first; nameWorkingFile() would take it for this file's.
    name->clear();
    if (!isValid())
        return EBADF;
    *file = WorkingItems::createUnnamedFile(m_fd.get(), mode);
    if (file->isValid())
        return 0;
    // Only a refusal of unnamed files as such leads on to a named one. Any other failure is
    // returned as it is.
    if (!WorkingItems::unnamedFilesRefused(errno))
        return errno;
    const std::optional<QByteArray> made = makeWorkingItemWith([&](const QByteArray& candidate) {
        file->reset(retryOnInterrupt([&] {
            // Opened for reading as well, which createFile() does not offer.
            return ::openat(m_fd.get(), candidate.constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        }));
        return file->isValid() ? 0 : errno;
    });
    if (!made)
        return errno ? errno : EEXIST;
    *name = *made;
    return 0;
}

int ConfinedFolder::nameWorkingFile(int file, QByteArray* name) const
{
    // A file that makeWorkingFile() had to create under a name keeps it, so callers need not know
    // which kind they hold.
    if (!name->isEmpty())
        return 0;
    errno = 0;
    const std::optional<QByteArray> made = makeWorkingItemWith([&](const QByteArray& candidate) {
        return WorkingItems::linkUnnamedFile(file, m_fd.get(), candidate);
    });
    if (!made)
        return errno ? errno : EEXIST;
    *name = *made;
    return 0;
}

void ConfinedFolder::removeAbandonedWorkingItems() const
{
    // The prefix is the one freshWorkingName() uses, which ties the cleaning to names this class
    // gives out.
    if (isValid())
        WorkingItems::removeAbandoned(m_fd.get(), kWorkingNamePrefix);
}

std::optional<QByteArray> ConfinedFolder::makeWorkingLink(const QByteArray& content) const
{
    return makeWorkingItemWith([&](const QByteArray& name) { return makeSymbolicLink(name, content); });
}

std::optional<QByteArray>
ConfinedFolder::makeWorkingItemWith(const std::function<int(const QByteArray&)>& make) const
{
    if (!isValid()) {
        errno = EBADF;
        return std::nullopt;
    }
    int error = EEXIST;
    // Starting from EEXIST lets the first round run, and only a taken name leads to another. A
    // full disk (ENOSPC) ends the loop at once, while 64 taken names end it with EEXIST.
    for (int attempt = 0; attempt < kWorkingNameAttempts && error == EEXIST; ++attempt) {
        const QByteArray name = freshWorkingName();
        error = make(name);
        if (error == 0)
            return name;
    }
    // Set again from the answer, because a maker may return a code without touching errno, as
    // makeSymbolicLink() does with EINVAL for empty content.
    errno = error;
    return std::nullopt;
}

int ConfinedFolder::setOwner(const QByteArray& name, uid_t uid, gid_t gid) const
{
    if (const int error = checkedName(name))
        return error;
    // An id of -1 leaves that owner or group as it is. Changing the owner can clear the
    // set-user-ID and set-group-ID bits, so a caller that sets both calls setPermissions()
    // afterwards.
    return ::fchownat(m_fd.get(), name.constData(), uid, gid, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int ConfinedFolder::setPermissions(const QByteArray& name, mode_t mode) const
{
    if (const int error = checkedName(name))
        return error;
    // Without following: refused for a link, which carries no mode of its own here.
    return ::fchmodat(m_fd.get(), name.constData(), mode, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

QString ConfinedFolder::descriptorPath(const QByteArray& name) const
{
    if (!isValid() || !isSafeName(name))
        return {};
    // With descriptor 7 and the name "a" this is "/proc/self/fd/7/a". The number means something
    // only in this process; another one given the path would look among its own descriptors.
    return QStringLiteral("/proc/self/fd/%1/").arg(m_fd.get()) + QFile::decodeName(name);
}

} // namespace platform
