#include "platform/fs/PathResolver.h"

#include "platform/fs/FileOperations.h"

#include <atomic>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::PathResolver {

namespace {

std::atomic<bool> openat2Disabled{false};

// Links followed in one resolution before it fails with ELOOP (the kernel's own limit).
constexpr int kMaxLinks = 40;
// openat2 can answer EAGAIN when a rename elsewhere races the lookup.
constexpr int kOpenat2Attempts = 8;

bool sameFolder(int a, int b)
{
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// openat2 refusing every link on the way (and at the end). 0, or the errno; ELOOP when
// it met a link, ENOSYS (or EPERM from a filter) when the kernel will not do it.
int openWithoutLinks(int dirFd, const QByteArray& path, quint64 extraResolve, FileDescriptor& folder)
{
    if (openat2Disabled)
        return ENOSYS;
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | extraResolve;
    for (int attempt = 0; attempt < kOpenat2Attempts; ++attempt) {
        const long r = ::syscall(SYS_openat2, dirFd, path.constData(), &how, sizeof how);
        if (r >= 0) {
            folder.reset(int(r));
            return 0;
        }
        if (errno != EAGAIN && errno != EINTR)
            return errno;
    }
    return EAGAIN;
}

// Whether the walk below has to take over from openat2's answer.
bool needsWalk(int error)
{
    return error == ELOOP || error == ENOSYS || error == EPERM || error == E2BIG || error == EAGAIN;
}

bool isProcFileSystem(int fd)
{
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The text of the link open (O_PATH) at fd; empty when it cannot be read.
QByteArray linkText(int fd)
{
    QByteArray buffer(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(fd, "", buffer.data(), size_t(buffer.size()));
    if (n <= 0 || n >= buffer.size())
        return {};
    buffer.truncate(n);
    return buffer;
}

// Walks the components from `current`, one at a time without following anything, and
// follows a link only when root owns it: its text takes the link's place among the
// components still to go, an absolute one starting again at `root`. ".." never climbs
// above `root`.
int walk(int root, FileDescriptor current, QList<QByteArray> pending, FileDescriptor& folder)
{
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            if (sameFolder(current.get(), root))
                continue;
            FileDescriptor up(retryOnInterrupt(
                [&] { return ::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
            if (!up)
                return errno;
            current = std::move(up);
            continue;
        }
        FileDescriptor next(retryOnInterrupt(
            [&] { return ::openat(current.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
        if (!next)
            return errno;
        struct stat st;
        if (::fstat(next.get(), &st) != 0)
            return errno;
        if (S_ISDIR(st.st_mode)) {
            current = std::move(next);
            continue;
        }
        if (!S_ISLNK(st.st_mode))
            return ENOTDIR;
        // A link with a second name may have been linked into someone else's folder
        // (where hard links to others' files are allowed): root's, but not placed by root.
        if (st.st_uid != 0 || st.st_nlink != 1)
            return EACCES;
        if (++links > kMaxLinks)
            return ELOOP;
        if (isProcFileSystem(next.get())) {
            // The kernel's own links ("/proc/self/fd/N") name an object, not a text to
            // read again: the kernel follows them.
            FileDescriptor followed(retryOnInterrupt(
                [&] { return ::openat(current.get(), name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
            if (!followed)
                return errno;
            current = std::move(followed);
            continue;
        }
        const QByteArray text = linkText(next.get());
        if (text.isEmpty())
            return ENOENT;
        pending = text.split('/') + pending;
        if (text.startsWith('/')) {
            current = duplicateDescriptor(root);
            if (!current)
                return errno;
        }
    }
    folder = std::move(current);
    return 0;
}

} // namespace

bool followsOnlyRootsLinks()
{
    return ::geteuid() == 0;
}

int openFolder(const QByteArray& path, FileDescriptor& folder)
{
    if (path.isEmpty())
        return ENOENT;
    if (path.contains('\0'))
        return EINVAL;
    if (!followsOnlyRootsLinks()) {
        folder.reset(
            retryOnInterrupt([&] { return ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        return folder ? 0 : errno;
    }
    const int error = openWithoutLinks(AT_FDCWD, path, 0, folder);
    if (!needsWalk(error))
        return error;
    const FileDescriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor start(::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root || !start)
        return errno;
    return walk(root.get(), std::move(start), path.split('/'), folder);
}

int locate(const QByteArray& path, Location& location)
{
    const FileOperations::PathParts parts = FileOperations::splitPath(path);
    if (parts.name.isEmpty())
        return EINVAL;
    location.name = parts.name;
    return openFolder(parts.parent, location.folder);
}

int openFolderBeneath(int root, int from, const QList<QByteArray>& components, FileDescriptor& folder)
{
    if (components.isEmpty()) {
        folder = duplicateDescriptor(from);
        return folder ? 0 : errno;
    }
    const int error = openWithoutLinks(from, components.join('/'), RESOLVE_BENEATH, folder);
    if (!needsWalk(error))
        return error;
    FileDescriptor start = duplicateDescriptor(from);
    if (!start)
        return errno;
    return walk(root, std::move(start), components, folder);
}

void setOpenat2DisabledForTesting(bool disabled)
{
    openat2Disabled = disabled;
}

} // namespace platform::PathResolver
