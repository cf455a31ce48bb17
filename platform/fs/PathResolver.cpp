#include "platform/fs/PathResolver.h"

#include "platform/fs/FileOperations.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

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

// The path's components with the empty ones and "." dropped and each ".." taking away
// the component before it: the path as written, never as the folders stand. A ".." at
// the start of an absolute path stays at "/"; at the start of a relative one it is kept.
QList<QByteArray> lexicalComponents(const QByteArray& path, bool absolute)
{
    QList<QByteArray> components;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == ".." && !components.isEmpty() && components.last() != "..")
            components.removeLast();
        else if (part != ".." || !absolute)
            components.append(part);
    }
    return components;
}

// The folders opened on the way, the last one the current folder. A ".." takes the
// walk back to the folder it came through, never to what the kernel holds as the
// parent at that moment: a folder moved elsewhere while the walk is inside it must not
// carry the walk along. The first folder is as far back as ".." goes: at the root it
// stays there; above any other start the way is unknown, and the walk is refused.
class Way
{
public:
    Way(FileDescriptor start, bool startIsRoot) : m_startIsRoot(startIsRoot)
    {
        m_folders.push_back(std::move(start));
    }

    int current() const { return m_folders.back().get(); }
    void enter(FileDescriptor folder) { m_folders.push_back(std::move(folder)); }
    void restart(FileDescriptor root)
    {
        m_folders.clear();
        m_folders.push_back(std::move(root));
        m_startIsRoot = true;
    }
    // 0, or EACCES when the walk would climb above a start that is not the root.
    int back()
    {
        if (m_folders.size() > 1) {
            m_folders.pop_back();
            return 0;
        }
        return m_startIsRoot ? 0 : EACCES;
    }
    FileDescriptor take() { return std::move(m_folders.back()); }

private:
    std::vector<FileDescriptor> m_folders;
    bool m_startIsRoot = false;
};

// Walks the components along `way`, one at a time without following anything, and
// follows a link only when root owns it: its text takes the link's place among the
// components still to go, an absolute one starting again at `root`. ".." (which only a
// link's text brings here) goes back along the way, never above `root`.
int walk(int root, Way way, QList<QByteArray> pending, FileDescriptor& folder)
{
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            if (const int error = way.back())
                return error;
            continue;
        }
        const int current = way.current();
        FileDescriptor next(retryOnInterrupt(
            [&] { return ::openat(current, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
        if (!next)
            return errno;
        struct stat st;
        if (::fstat(next.get(), &st) != 0)
            return errno;
        if (S_ISDIR(st.st_mode)) {
            way.enter(std::move(next));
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
                [&] { return ::openat(current, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
            if (!followed)
                return errno;
            way.enter(std::move(followed));
            continue;
        }
        const QByteArray text = linkText(next.get());
        if (text.isEmpty())
            return ENOENT;
        pending = text.split('/') + pending;
        if (text.startsWith('/')) {
            FileDescriptor top = duplicateDescriptor(root);
            if (!top)
                return errno;
            way.restart(std::move(top));
        }
    }
    folder = way.take();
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
    // Root resolves only the path as written: from "/", without a "." or ".." that the
    // folders on the way could give another meaning by moving.
    if (!path.startsWith('/'))
        return EINVAL;
    const QList<QByteArray> components = lexicalComponents(path, true);
    const int error = openWithoutLinks(AT_FDCWD, '/' + components.join('/'), 0, folder);
    if (!needsWalk(error))
        return error;
    FileDescriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor start = root ? duplicateDescriptor(root.get()) : FileDescriptor();
    if (!root || !start)
        return errno;
    return walk(root.get(), Way(std::move(start), true), components, folder);
}

int locate(const QByteArray& path, Location& location)
{
    QByteArray written = path;
    if (followsOnlyRootsLinks() && !path.contains('\0')) {
        // The last component is taken from the path as written too ("/a/b/.." is "/a").
        if (!path.startsWith('/'))
            return EINVAL;
        written = '/' + lexicalComponents(path, true).join('/');
    }
    const FileOperations::PathParts parts = FileOperations::splitPath(written);
    if (parts.name.isEmpty())
        return EINVAL;
    location.name = parts.name;
    return openFolder(parts.parent, location.folder);
}

int openFolderBeneath(int root, int from, const QList<QByteArray>& components, FileDescriptor& folder)
{
    QList<QByteArray> names;
    for (const QByteArray& component : components) {
        if (component.contains('/') || component.contains('\0'))
            return EINVAL;
        names.append(component);
    }
    names = lexicalComponents(names.join('/'), false);
    if (!names.isEmpty() && names.first() == "..")
        return EINVAL;
    if (names.isEmpty()) {
        folder = duplicateDescriptor(from);
        return folder ? 0 : errno;
    }
    const int error = openWithoutLinks(from, names.join('/'), RESOLVE_BENEATH, folder);
    if (!needsWalk(error))
        return error;
    FileDescriptor start = duplicateDescriptor(from);
    if (!start)
        return errno;
    return walk(root, Way(std::move(start), sameFolder(from, root)), names, folder);
}

QByteArray pathOf(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray buffer(PATH_MAX + 1, '\0');
    const ssize_t n = ::readlink(link.constData(), buffer.data(), size_t(buffer.size()));
    if (n <= 0 || n >= buffer.size() || buffer.front() != '/')
        return {};
    buffer.truncate(n);
    return buffer;
}

void setOpenat2DisabledForTesting(bool disabled)
{
    openat2Disabled = disabled;
}

} // namespace platform::PathResolver
