#include "platform/fs/FileOperations.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/ExtendedAttributes.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/PathResolver.h"
#include "platform/fs/TrustedPlaces.h"
#include "platform/fs/WorkingItems.h"
#include "platform/system/SystemLog.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::FileOperations {

namespace {

// Bytes handed to the kernel per copy step; the cancel flag is looked at in between.
constexpr size_t kCopyChunkBytes = 8 * 1024 * 1024;
constexpr size_t kFallbackBufferBytes = 1024 * 1024;
// Attempts to find an unused temporary name before giving up.
constexpr int kTemporaryNameAttempts = 100;

bool isDotOrDotDot(const QByteArray& name)
{
    return name == "." || name == "..";
}

bool isUsableName(const QByteArray& name)
{
    return !name.isEmpty() && !isDotOrDotDot(name) && !name.contains('/');
}

// The item's status without following a link; answers errno.
int statAt(int dirFd, const char* name, struct statx& sx)
{
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MODE | STATX_INO,
                &sx) != 0)
        return errno;
    return 0;
}

// True when the item described by sx (a folder inside parentDev) is the root of a mount.
bool isMountRoot(const struct statx& sx, dev_t parentDev)
{
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return makedev(sx.stx_dev_major, sx.stx_dev_minor) != parentDev;
}

dev_t deviceOf(int fd)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return 0;
    return st.st_dev;
}

bool isRoot()
{
    return ::geteuid() == 0;
}

// Whether the item (status `st`, in the open folder srcDir) is root's own from root's own
// tree, on a file system that does not refuse what `mountFlag` (ST_NOSUID, ST_NODEV) is
// about: only then may a root copy keep its set-id bits or remake its device.
bool isRootsOwn(int srcDir, const struct stat& st, unsigned long mountFlag)
{
    if (st.st_uid != 0)
        return false;
    struct statvfs volume
    {};
    if (::fstatvfs(srcDir, &volume) != 0 || (volume.f_flag & mountFlag) != 0)
        return false;
    return TrustedPlaces::folderChainRefusal(srcDir, QStringLiteral("the copied item")).isEmpty();
}

bool sameInode(const struct statx& sx, int fd)
{
    struct stat st = {};
    return ::fstat(fd, &st) == 0 && st.st_ino == sx.stx_ino &&
           st.st_dev == makedev(sx.stx_dev_major, sx.stx_dev_minor);
}

} // namespace

// Read through a descriptor of its own, so that dirFd's position is untouched.
int readNames(int dirFd, QList<QByteArray>& names)
{
    FileDescriptor fd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return errno;
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        return errno;
    fd.release();
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isDotOrDotDot(name))
            names.push_back(name);
        errno = 0;
    }
    return errno;
}

namespace {

// Removes everything in the open folder dirFd through the shared walker, children
// before their folders; a folder with another file system mounted on it is left with
// EBUSY. Answers the first error; the rest is still removed.
int removeEntries(int dirFd)
{
    int first = 0;
    const auto note = [&first](int error) {
        if (error && !first)
            first = error;
    };
    // The error of a folder that could not be read, by depth, told when it stays.
    std::vector<int> unread;
    DirectoryWalker::Options options;
    options.sameFileSystem = true;
    DirectoryWalker::walkAt(
        dirFd, {}, options,
        [&](const WalkEntry& entry) {
            if (!entry.isDirectory()) {
                if (::unlinkat(entry.parentFd(), entry.nativeName().data(), 0) != 0 && errno != ENOENT)
                    note(errno);
                return WalkAction::Continue;
            }
            if (entry.isMountPoint()) {
                note(EBUSY);
                return WalkAction::SkipChildren;
            }
            return WalkAction::Continue;
        },
        [&](const WalkEntry& entry) {
            const int error =
                size_t(entry.depth()) < unread.size() ? std::exchange(unread[entry.depth()], 0) : 0;
            // An empty folder we may not read can still be removed.
            if (::unlinkat(entry.parentFd(), entry.nativeName().data(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                note(error ? error : errno);
        },
        [&](const WalkEntry& folder, int error) {
            if (folder.depth() == 0) {
                note(error);
            } else {
                unread.resize(std::max(unread.size(), size_t(folder.depth()) + 1));
                unread[folder.depth()] = error;
            }
            return WalkAction::Continue;
        });
    return first;
}

// Removes name inside parentFd: a link or file by unlinking it, a folder by removing its
// contents through a descriptor opened without following links, then the folder.
int removeAt(int parentFd, const char* name, bool missingIsDone)
{
    struct statx sx = {};
    if (const int error = statAt(parentFd, name, sx))
        return error == ENOENT && missingIsDone ? 0 : error;
    if (!S_ISDIR(sx.stx_mode)) {
        if (::unlinkat(parentFd, name, 0) != 0)
            return errno == ENOENT && missingIsDone ? 0 : errno;
        return 0;
    }
    if (isMountRoot(sx, deviceOf(parentFd)))
        return EBUSY;
    FileDescriptor fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // An empty folder we may not read can still be removed.
        const int error = errno;
        if (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0)
            return 0;
        return error;
    }
    if (!sameInode(sx, fd.get()))
        return EAGAIN; // replaced while we looked: leave it alone
    int first = removeEntries(fd.get());
    fd.reset();
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && !first)
        first = errno;
    return first;
}

// Working items of copies carry their writer, so a later copy into the same folder can
// remove what a killed one left (WorkingItems).
constexpr char kTemporaryNamePrefix[] = ".vantrel-copy-";

QByteArray temporaryName()
{
    return WorkingItems::freshName(kTemporaryNamePrefix);
}

// True when the folder dirFd is the item (dev, ino) or lies beneath it.
bool isWithin(int dirFd, dev_t dev, ino_t ino)
{
    FileDescriptor current(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    while (current) {
        struct stat st = {};
        if (::fstat(current.get(), &st) != 0)
            return false;
        if (st.st_dev == dev && st.st_ino == ino)
            return true;
        FileDescriptor up(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat upSt = {};
        if (!up || ::fstat(up.get(), &upSt) != 0)
            return false;
        if (upSt.st_dev == st.st_dev && upSt.st_ino == st.st_ino)
            return false; // the root
        current = std::move(up);
    }
    return false;
}

// Replaces (or creates) toName in toDir by the item fromName in fromDir. Files replace
// files by rename; anything involving a folder exchanges the two and removes the old
// item, which the exchange left at fromName.
int putInPlace(int fromDir, const QByteArray& fromName, int toDir, const QByteArray& toName,
               bool sourceIsFolder)
{
    struct statx existing = {};
    bool exists = statAt(toDir, toName.constData(), existing) == 0;
    if (!exists) {
        if (::renameat2(fromDir, fromName.constData(), toDir, toName.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno == EINVAL) {
            if (::renameat(fromDir, fromName.constData(), toDir, toName.constData()) == 0)
                return 0;
            return errno;
        }
        if (errno != EEXIST)
            return errno;
        exists = statAt(toDir, toName.constData(), existing) == 0;
    }
    if (!sourceIsFolder && !S_ISDIR(existing.stx_mode)) {
        if (::renameat(fromDir, fromName.constData(), toDir, toName.constData()) != 0)
            return errno;
        return 0;
    }
    if (::renameat2(fromDir, fromName.constData(), toDir, toName.constData(), RENAME_EXCHANGE) == 0) {
        if (const int error = removeAt(fromDir, fromName.constData(), true))
            systemLog(QStringLiteral("Could not remove the replaced item %1 (error %2)")
                          .arg(QString::fromUtf8(fromName))
                          .arg(error));
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // No exchange on this file system: set the old item aside, then put the new one in.
    QByteArray aside;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        aside = temporaryName();
        if (::renameat2(toDir, toName.constData(), toDir, aside.constData(), RENAME_NOREPLACE) == 0)
            break;
        if (errno == EINVAL) {
            struct statx probe = {};
            if (statAt(toDir, aside.constData(), probe) == ENOENT &&
                ::renameat(toDir, toName.constData(), toDir, aside.constData()) == 0)
                break;
        }
        if (errno != EEXIST && errno != EINVAL)
            return errno;
        aside.clear();
    }
    if (aside.isEmpty())
        return EEXIST;
    if (::renameat(fromDir, fromName.constData(), toDir, toName.constData()) != 0) {
        const int error = errno;
        ::renameat(toDir, aside.constData(), toDir, toName.constData());
        return error;
    }
    if (const int error = removeAt(toDir, aside.constData(), true))
        systemLog(QStringLiteral("Could not remove the replaced item %1 (error %2)")
                      .arg(QString::fromUtf8(aside))
                      .arg(error));
    return 0;
}

class Copier
{
public:
    explicit Copier(const std::atomic<bool>* cancel) : m_cancel(cancel) {}

    // Copies srcName in srcDir to dstName in dstDir, which must not exist. *created tells
    // whether anything was made at dstName (to be removed after a failure).
    int copyAt(int srcDir, const char* srcName, int dstDir, const char* dstName, bool* created)
    {
        *created = false;
        if (cancelled())
            return ECANCELED;
        struct stat st = {};
        if (::fstatat(srcDir, srcName, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        switch (st.st_mode & S_IFMT) {
        case S_IFDIR:
            return copyFolder(srcDir, srcName, st, dstDir, dstName, created);
        case S_IFREG:
            return copyFile(srcDir, srcName, st, dstDir, dstName, created);
        case S_IFLNK:
            return copyLink(srcDir, srcName, st, dstDir, dstName, created);
        default:
            if (m_root && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) && !isRootsOwn(srcDir, st, ST_NODEV))
                return EPERM;
            if (::mknodat(dstDir, dstName, (st.st_mode & S_IFMT) | 0600, st.st_rdev) != 0)
                return errno;
            *created = true;
            if (::fchownat(dstDir, dstName, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0 && errno != EPERM)
                return errno;
            // A link swapped in for the new node must not carry root's mode change
            // elsewhere.
            if (::fchmodat(dstDir, dstName, copiedMode(srcDir, st), AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            return setTimesAt(dstDir, dstName, st);
        }
    }

private:
    bool cancelled() const { return m_cancel && m_cancel->load(); }

    void copied(qint64 bytes)
    {
        m_copied += bytes;
        WorkingItems::stopPoint("copy-written", m_copied);
    }

    static int setTimesAt(int dir, const char* name, const struct stat& st)
    {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(dir, name, times, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        return 0;
    }

    // The permissions the copy of the item (status st, in the open folder srcDir) gets:
    // the item's own; for root never group or other write, and set-id bits only of
    // root's own items from root's own tree.
    mode_t copiedMode(int srcDir, const struct stat& st) const
    {
        mode_t mode = st.st_mode & 07777;
        if (!m_root)
            return mode;
        mode &= ~kRootNeverGivesBits;
        if ((mode & (S_ISUID | S_ISGID)) != 0 && !isRootsOwn(srcDir, st, ST_NOSUID))
            mode &= ~mode_t(S_ISUID | S_ISGID);
        return mode;
    }

    // Owner (where allowed), mode and times, in the order that keeps set-id bits.
    static int finishAttributes(int fd, const struct stat& st, mode_t mode)
    {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM)
            return errno;
        if (::fchmod(fd, mode) != 0)
            return errno;
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(fd, times) != 0)
            return errno;
        return 0;
    }

    // Extended attributes. A destination that cannot carry them gets none; attributes of
    // the system namespaces that we may not set are passed over; any other failure of an
    // attribute in the user namespace fails the copy, since it may hold the item's data.
    static int copyAttributes(int from, int to)
    {
        const auto names = ExtendedAttributes::kernelNames(from);
        if (!names)
            return errno == ENOTSUP ? 0 : errno;
        for (const QByteArray& name : *names) {
            const bool userAttribute = name.startsWith("user.");
            const auto value = ExtendedAttributes::kernelValue(from, name);
            if (!value) {
                if (userAttribute)
                    return errno;
                continue;
            }
            if (::fsetxattr(to, name.constData(), value->constData(), size_t(value->size()), 0) != 0) {
                if (errno == ENOTSUP)
                    return 0;
                if (userAttribute)
                    return errno;
            }
        }
        return 0;
    }

    int copyData(int from, int to)
    {
        bool kernelCopy = true;
        for (;;) {
            if (cancelled())
                return ECANCELED;
            if (kernelCopy) {
                const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kCopyChunkBytes, 0);
                if (n > 0) {
                    copied(n);
                    continue;
                }
                if (n == 0)
                    return 0;
                if (errno == EINTR)
                    continue;
                if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                    errno != EBADF)
                    return errno;
                kernelCopy = false; // read and write from where the kernel stopped
                m_buffer.resize(kFallbackBufferBytes);
                continue;
            }
            const ssize_t n = ::read(from, m_buffer.data(), m_buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (n == 0)
                return 0;
            errno = 0;
            if (!writeFully(to, m_buffer.constData(), size_t(n)))
                return errno ? errno : EIO; // a write that took nothing
            copied(n);
        }
    }

    int copyFile(int srcDir, const char* srcName, const struct stat& st, int dstDir, const char* dstName,
                 bool* created)
    {
        FileDescriptor to(
            ::openat(dstDir, dstName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!to)
            return errno;
        *created = true;
        return copyFileInto(srcDir, srcName, st, to.get());
    }

public:
    // Data, extended attributes, owner, mode and times of the file srcName in srcDir,
    // into the open file `to`.
    int copyFileInto(int srcDir, const char* srcName, const struct stat& st, int to)
    {
        FileDescriptor from(::openat(srcDir, srcName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!from)
            return errno;
        if (const int error = copyData(from.get(), to))
            return error;
        if (const int error = copyAttributes(from.get(), to))
            return error;
        return finishAttributes(to, st, copiedMode(srcDir, st));
    }

private:
    int copyLink(int srcDir, const char* srcName, const struct stat& st, int dstDir, const char* dstName,
                 bool* created)
    {
        QByteArray target(qMax<qsizetype>(st.st_size, 0) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlinkat(srcDir, srcName, target.data(), target.size());
            if (n < 0)
                return errno;
            if (n < target.size()) {
                target.truncate(n);
                break;
            }
            if (target.size() > PATH_MAX * 4)
                return ENAMETOOLONG;
            target.resize(target.size() * 2);
        }
        if (::symlinkat(target.constData(), dstDir, dstName) != 0)
            return errno;
        *created = true;
        if (::fchownat(dstDir, dstName, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0 && errno != EPERM)
            return errno;
        return setTimesAt(dstDir, dstName, st);
    }

    int copyFolder(int srcDir, const char* srcName, const struct stat& st, int dstDir, const char* dstName,
                   bool* created)
    {
        FileDescriptor from(::openat(srcDir, srcName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!from)
            return errno;
        if (::mkdirat(dstDir, dstName, 0700) != 0)
            return errno;
        *created = true;
        FileDescriptor to(::openat(dstDir, dstName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!to)
            return errno;
        if (const int error = copyContents(from.get(), to.get()))
            return error;
        if (const int error = copyAttributes(from.get(), to.get()))
            return error;
        return finishAttributes(to.get(), st, copiedMode(srcDir, st));
    }

    // Copies everything in the open folder `from` into the empty folder `to` through the
    // shared walker; a folder's attributes are set once its contents are in. A folder on
    // which another file system is mounted is copied as an empty folder: the copy stays
    // on the source's file system.
    int copyContents(int from, int to)
    {
        // The copy of the folder at each depth that is being filled; 0 is `to`.
        std::vector<FileDescriptor> targets(1);
        const auto target = [&](int depth) { return depth == 0 ? to : targets[size_t(depth)].get(); };
        int failure = 0;
        DirectoryWalker::Options options;
        options.sameFileSystem = true;
        options.cancel = m_cancel;
        const WalkResult result = DirectoryWalker::walkAt(
            from, {}, options,
            [&](const WalkEntry& entry) {
                const char* name = entry.nativeName().data();
                const int into = target(entry.depth() - 1);
                if (!entry.hasStatus()) {
                    failure = errno ? errno : ENOENT;
                    return WalkAction::Stop;
                }
                if (!entry.isDirectory()) {
                    bool created = false;
                    failure = copyAt(entry.parentFd(), name, into, name, &created);
                    return failure ? WalkAction::Stop : WalkAction::Continue;
                }
                if (::mkdirat(into, name, 0700) != 0) {
                    failure = errno;
                    return WalkAction::Stop;
                }
                targets.resize(std::max(targets.size(), size_t(entry.depth()) + 1));
                targets[size_t(entry.depth())].reset(
                    ::openat(into, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!targets[size_t(entry.depth())]) {
                    failure = errno;
                    return WalkAction::Stop;
                }
                return WalkAction::Continue;
            },
            [&](const WalkEntry& folder) {
                if (failure)
                    return;
                FileDescriptor opened;
                int source = folder.folderFd();
                if (source < 0) { // not entered: a mount point, copied empty
                    opened.reset(::openat(folder.parentFd(), folder.nativeName().data(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                    source = opened.get();
                }
                FileDescriptor& copy = targets[size_t(folder.depth())];
                failure = source < 0 ? errno : copyAttributes(source, copy.get());
                if (!failure)
                    failure = finishAttributes(copy.get(), folder.status(),
                                               copiedMode(folder.parentFd(), folder.status()));
                copy.reset();
            },
            [&](const WalkEntry&, int error) {
                failure = error;
                return WalkAction::Stop;
            });
        if (result == WalkResult::Cancelled)
            return ECANCELED;
        return failure;
    }

    const std::atomic<bool>* m_cancel;
    const bool m_root = isRoot();
    QByteArray m_buffer;
    qint64 m_copied = 0;
};

} // namespace

PathParts splitPath(const QByteArray& path)
{
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    if (p.isEmpty())
        return {};
    if (p == "/")
        return {p, {}};
    const qsizetype slash = p.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), p};
    QByteArray parent = p.left(slash);
    while (parent.size() > 1 && parent.endsWith('/'))
        parent.chop(1);
    if (parent.isEmpty())
        parent = "/";
    return {parent, p.mid(slash + 1)};
}

bool itemExists(const QByteArray& path)
{
    const PathParts parts = splitPath(path);
    FileDescriptor folder;
    if (parts.parent.isEmpty() || PathResolver::openFolder(parts.parent, folder) != 0)
        return false;
    struct stat st = {};
    return parts.name.isEmpty() ||
           ::fstatat(folder.get(), parts.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool itemExists(const QString& path)
{
    return itemExists(QFile::encodeName(path));
}

int removeItemAt(int dirFd, const QByteArray& name)
{
    if (!isUsableName(name))
        return EINVAL;
    return removeAt(dirFd, name.constData(), true);
}

int removeItem(const QByteArray& path)
{
    const PathParts parts = splitPath(path);
    if (!isUsableName(parts.name))
        return EINVAL;
    FileDescriptor parent;
    if (const int error = PathResolver::openFolder(parts.parent, parent))
        return error;
    return removeAt(parent.get(), parts.name.constData(), false);
}

int createDirectory(const QByteArray& path, mode_t mode)
{
    const PathParts parts = splitPath(path);
    if (parts.name.isEmpty())
        return parts.parent.isEmpty() ? ENOENT : EEXIST;
    if (!isUsableName(parts.name))
        return EEXIST;
    FileDescriptor parent;
    if (const int error = PathResolver::openFolder(parts.parent, parent))
        return error;
    if (!isRoot())
        return ::mkdirat(parent.get(), parts.name.constData(), mode) == 0 ? 0 : errno;
    // Root's folder gets its mode whatever the umask: made with no more than that (the
    // umask can only take bits away), then given what the umask took.
    const mode_t wanted = mode & 07777 & ~kRootNeverGivesBits;
    if (::mkdirat(parent.get(), parts.name.constData(), wanted) != 0)
        return errno;
    const FileDescriptor made(
        ::openat(parent.get(), parts.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status = {};
    if (!made || ::fstat(made.get(), &status) != 0)
        return errno;
    // Only a folder of this process's: anything else was put there meanwhile.
    if (status.st_uid == ::geteuid() && (status.st_mode & 07777) != wanted &&
        ::fchmod(made.get(), wanted) != 0)
        return errno;
    return 0;
}

bool createPrivateDirectories(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/')
            continue;
        const QByteArray prefix = native.left(i);
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The two ends of a copy or a move, opened without following links.
struct Transfer
{
    PathParts from;
    PathParts to;
    FileDescriptor fromDir;
    FileDescriptor toDir;
    struct stat source = {};
};

// Opens both parent folders and reads the source: 0 when both names are usable, the source
// is there and the destination is not the source itself; an errno otherwise.
int openTransfer(const QByteArray& source, const QByteArray& destination, Transfer& t)
{
    t.from = splitPath(source);
    t.to = splitPath(destination);
    if (!isUsableName(t.from.name) || !isUsableName(t.to.name))
        return EINVAL;
    if (const int error = PathResolver::openFolder(t.from.parent, t.fromDir))
        return error;
    if (::fstatat(t.fromDir.get(), t.from.name.constData(), &t.source, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (const int error = PathResolver::openFolder(t.to.parent, t.toDir))
        return error;
    struct stat existing = {};
    if (::fstatat(t.toDir.get(), t.to.name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        existing.st_dev == t.source.st_dev && existing.st_ino == t.source.st_ino)
        return EINVAL;
    return 0;
}

} // namespace

int copyItem(const QByteArray& source, const QByteArray& destination, const std::atomic<bool>* cancel)
{
    Transfer t;
    if (const int error = openTransfer(source, destination, t))
        return error;
    if (S_ISDIR(t.source.st_mode) && isWithin(t.toDir.get(), t.source.st_dev, t.source.st_ino))
        return EINVAL;

    // What a copy killed here before left behind goes first.
    WorkingItems::removeAbandoned(t.toDir.get(), kTemporaryNamePrefix);

    Copier copier(cancel);
    QByteArray temporary;
    int error = EEXIST;
    bool created = false;
    // A file is copied without a name where the file system allows, so that a copy
    // killed meanwhile leaves nothing, and named once it is whole.
    FileDescriptor unnamed;
    if (S_ISREG(t.source.st_mode)) {
        unnamed = WorkingItems::createUnnamedFile(t.toDir.get(), 0600);
        if (!unnamed && !WorkingItems::unnamedFilesRefused(errno))
            return errno;
    }
    if (unnamed) {
        error = copier.copyFileInto(t.fromDir.get(), t.from.name.constData(), t.source, unnamed.get());
        WorkingItems::stopPoint("copy-copied");
        if (!error && cancel && cancel->load())
            error = ECANCELED;
        if (!error) {
            error = EEXIST;
            for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
                temporary = temporaryName();
                error = WorkingItems::linkUnnamedFile(unnamed.get(), t.toDir.get(), temporary);
            }
            created = error == 0;
        }
        unnamed.reset();
        WorkingItems::stopPoint("copy-named");
    } else {
        for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST && !created; ++attempt) {
            temporary = temporaryName();
            error = copier.copyAt(t.fromDir.get(), t.from.name.constData(), t.toDir.get(),
                                  temporary.constData(), &created);
        }
    }
    if (!error && cancel && cancel->load())
        error = ECANCELED;
    if (!error)
        error = putInPlace(t.toDir.get(), temporary, t.toDir.get(), t.to.name, S_ISDIR(t.source.st_mode));
    if (error && created)
        removeAt(t.toDir.get(), temporary.constData(), true);
    if (!error)
        WorkingItems::stopPoint("copy-placed");
    return error;
}

int moveItem(const QByteArray& source, const QByteArray& destination)
{
    Transfer t;
    if (const int error = openTransfer(source, destination, t))
        return error;
    return putInPlace(t.fromDir.get(), t.from.name, t.toDir.get(), t.to.name, S_ISDIR(t.source.st_mode));
}

int moveItemAt(int fromDir, const QByteArray& fromName, int toDir, const QByteArray& toName)
{
    if (!isUsableName(fromName) || !isUsableName(toName))
        return EINVAL;
    struct stat source = {};
    if (::fstatat(fromDir, fromName.constData(), &source, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    return putInPlace(fromDir, fromName, toDir, toName, S_ISDIR(source.st_mode));
}

int touchFile(const QByteArray& path, Touch mode, mode_t permissions)
{
    const PathParts parts = splitPath(path);
    if (parts.parent.isEmpty())
        return ENOENT;
    if (!isUsableName(parts.name))
        return EISDIR;
    FileDescriptor parent;
    if (const int error = PathResolver::openFolder(parts.parent, parent))
        return error;
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    flags |= mode == Touch::CreateOnly ? O_EXCL : O_TRUNC;
    const FileDescriptor fd(::openat(parent.get(), parts.name.constData(), flags, permissions));
    if (!fd)
        return errno;
    return 0;
}

int createSymbolicLink(const QByteArray& path, const QByteArray& text)
{
    if (text.isEmpty() || text.contains('\0'))
        return EINVAL;
    PathResolver::Location place;
    if (const int error = PathResolver::locate(path, place))
        return error;
    if (!isUsableName(place.name))
        return EEXIST;
    if (::symlinkat(text.constData(), place.folder.get(), place.name.constData()) != 0)
        return errno;
    return 0;
}

namespace {

quint64 sizeOfEntries(int dirFd, Mounts mounts, const std::atomic<bool>* cancel)
{
    quint64 total = 0;
    DirectoryWalker::Options options;
    options.sameFileSystem = mounts == Mounts::Skipped;
    options.cancel = cancel;
    DirectoryWalker::walkAt(dirFd, {}, options, [&total](const WalkEntry& entry) {
        if (!entry.isDirectory() && entry.hasStatus())
            total += quint64(entry.status().st_size);
        return WalkAction::Continue;
    });
    return total;
}

} // namespace

quint64 itemSize(const QByteArray& path, Mounts mounts, const std::atomic<bool>* cancel)
{
    const PathParts parts = splitPath(path);
    FileDescriptor parent;
    if (parts.parent.isEmpty() || PathResolver::openFolder(parts.parent, parent) != 0)
        return 0;
    return itemSizeAt(parent.get(), parts.name.isEmpty() ? QByteArrayLiteral(".") : parts.name, mounts,
                      cancel);
}

quint64 itemSizeAt(int dirFd, const QByteArray& name, Mounts mounts, const std::atomic<bool>* cancel)
{
    struct stat st = {};
    if (name.isEmpty() || ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (!S_ISDIR(st.st_mode))
        return quint64(st.st_size);
    const FileDescriptor fd(
        ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd ? sizeOfEntries(fd.get(), mounts, cancel) : 0;
}

} // namespace platform::FileOperations
