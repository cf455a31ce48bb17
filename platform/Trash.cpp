/*
 * Puts an item into its owner's Trash by renaming it, so no file contents are copied. moveToTrash
 * opens the item's parent folder, compares the item's volume with that of the owner's home, and
 * lets openHomeTrash or openVolumeTrash open the Trash folder and create what is missing. Folders
 * are held as descriptors, so the rename acts on the folders that were opened even if their paths
 * change meanwhile. Failures travel up as errno values, with 0 for success, so errno has to be
 * read before another call can overwrite it.
 */
#include "platform/Trash.h"

#include "platform/DomainFolders.h"
#include "platform/FileDescriptor.h"
#include "platform/FileOperations.h"
#include "platform/PathResolver.h"
#include "platform/UserDatabase.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Beyond this many items of one name the Trash gives up rather than searching on.
constexpr int kMaxCollisionNumber = 10000;
// A volume's ".Trashes": every user may make a folder in it, nobody may list it, and
// only a folder's owner may remove it.
constexpr mode_t kVolumeTrashesMode = 01333;
constexpr mode_t kUserTrashMode = 0700;
constexpr char kHomeTrashName[] = ".Trash";
constexpr char kVolumeTrashesName[] = ".Trashes";

// While it lives, this thread creates files with the owner's ids (only when root acts
// for another user); so the owner's home never gets a folder that the owner did not
// make.
class OwnerFileSystemIds
{
public:
    explicit OwnerFileSystemIds(const TrashOwner& owner)
    {
        if (::geteuid() != 0 || owner.uid == 0)
            return;
        m_active = true;
        if (owner.gid != gid_t(-1))
            m_oldGid = ::setfsgid(owner.gid);
        m_oldUid = ::setfsuid(owner.uid);
        // setfsuid reports no errors; it returns the previous id whether or not it worked. The
        // invalid id -1 changes nothing, so this second call reads back the id now in force.
        m_ok = ::setfsuid(uid_t(-1)) == int(owner.uid);
    }
    ~OwnerFileSystemIds()
    {
        if (!m_active)
            return;
        ::setfsuid(m_oldUid);
        if (m_oldGid >= 0)
            ::setfsgid(m_oldGid);
    }
    OwnerFileSystemIds(const OwnerFileSystemIds&) = delete;
    OwnerFileSystemIds& operator=(const OwnerFileSystemIds&) = delete;

    // Also true when no switch was needed.
    bool ok() const { return !m_active || m_ok; }

private:
    bool m_active = false;
    bool m_ok = false;
    int m_oldUid = -1;
    int m_oldGid = -1;
};

struct Status
{
    struct statx sx = {};
    bool valid = false;

    // What tells volumes apart: the mount when the kernel names it, else the device.
    quint64 volumeKey() const
    {
        // Two mounts of one device differ here, as they must: rename fails with EXDEV between
        // mounts even when the device is the same.
        if (sx.stx_mask & STATX_MNT_ID)
            return sx.stx_mnt_id;
        // The major number fills the upper half: device 8:1 gives 8 * 2^32 + 1 = 34359738369.
        return (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    }
    bool sameInode(const Status& other) const
    {
        return sx.stx_ino == other.sx.stx_ino && sx.stx_dev_major == other.sx.stx_dev_major &&
               sx.stx_dev_minor == other.sx.stx_dev_minor;
    }
    bool isMountRoot() const
    {
        // The mask says whether the attribute was reported at all. When it was not, the answer is
        // false and mountRootOf has to find the root by comparing volumes.
        return (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
               (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    }
};

Status statusAt(int dirFd, const char* name, int flags)
{
    Status status;
    status.valid =
        ::statx(dirFd, name, flags | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID, &status.sx) == 0;
    return status;
}

Status statusOf(int fd)
{
    // An empty name with AT_EMPTY_PATH means the descriptor itself, which also works for one
    // opened with O_PATH.
    return statusAt(fd, "", AT_EMPTY_PATH);
}

QByteArray pathOf(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray buffer(PATH_MAX + 1, '\0');
    const ssize_t n = ::readlink(link.constData(), buffer.data(), buffer.size());
    // readlink cuts a long target short without an error, so a completely filled buffer counts as
    // a failure.
    if (n <= 0 || n >= buffer.size())
        return {};
    buffer.truncate(n);
    return buffer;
}

// Opens name in dirFd as a folder without following a link; a link fails with ENOTDIR.
FileDescriptor openFolderAt(int dirFd, const char* name, int mode = O_PATH)
{
    return FileDescriptor(::openat(dirFd, name, mode | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

int openHomeTrash(const TrashOwner& owner, FileDescriptor& trash, QByteArray& trashPath)
{
    FileDescriptor home;
    if (const int error = PathResolver::openFolder(owner.home, home))
        return error;
    trash = openFolderAt(home.get(), kHomeTrashName);
    if (!trash) {
        // Only a missing folder is created. Any other failure, such as a link in its place, is
        // returned.
        if (errno != ENOENT)
            return errno;
        {
            const OwnerFileSystemIds ids(owner);
            if (!ids.ok())
                return EPERM;
            // EEXIST means that someone else made the folder since the first try; the second open
            // then decides whether it is usable. The returned errno is copied before ids is
            // destroyed, so restoring the ids cannot change it.
            if (::mkdirat(home.get(), kHomeTrashName, kUserTrashMode) != 0 && errno != EEXIST)
                return errno;
        }
        trash = openFolderAt(home.get(), kHomeTrashName);
        if (!trash)
            return errno;
    }
    trashPath = owner.home + '/' + kHomeTrashName;
    return 0;
}

// The root of the mount that holds the folder dirFd.
FileDescriptor mountRootOf(int dirFd)
{
    // Works on a duplicate, because the loop closes each folder as it climbs and dirFd still
    // belongs to the caller.
    FileDescriptor current(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    while (current) {
        const Status here = statusOf(current.get());
        if (!here.valid)
            return {};
        if (here.isMountRoot())
            return current;
        FileDescriptor up(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        const Status above = up ? statusOf(up.get()) : Status{};
        // The climb ends when the parent cannot be examined, when ".." leads back to the same
        // folder, as it does at "/", or when the parent is on another volume. From /media/usb/a
        // with a volume mounted at /media/usb it stops at /media/usb.
        if (!above.valid || above.sameInode(here) || above.volumeKey() != here.volumeKey())
            return current;
        current = std::move(up);
    }
    return {};
}

int openVolumeTrash(int itemParent, const TrashOwner& owner, FileDescriptor& trash, QByteArray& trashPath)
{
    const FileDescriptor volume = mountRootOf(itemParent);
    if (!volume)
        return errno ? errno : EIO;
    FileDescriptor trashes = openFolderAt(volume.get(), kVolumeTrashesName);
    if (!trashes) {
        if (errno != ENOENT)
            return errno;
        if (::mkdirat(volume.get(), kVolumeTrashesName, 0700) == 0) {
            // Opened for reading only while it is still ours alone, to set its mode.
            const FileDescriptor made = openFolderAt(volume.get(), kVolumeTrashesName, O_RDONLY);
            // The mode is set here because the umask would take bits from the one given to
            // mkdirat. fchmod does not accept an O_PATH descriptor, hence the O_RDONLY open.
            if (!made || ::fchmod(made.get(), kVolumeTrashesMode) != 0)
                return errno;
        } else if (errno != EEXIST) {
            return errno;
        }
        // Reached after making the folder and after losing the race to make it. O_PATH needs no
        // read permission on the folder, which its final mode gives to nobody but root.
        trashes = openFolderAt(volume.get(), kVolumeTrashesName);
        if (!trashes)
            return errno;
    }
    const QByteArray uidName = QByteArray::number(owner.uid);
    trash = openFolderAt(trashes.get(), uidName.constData());
    if (!trash) {
        if (errno != ENOENT)
            return errno;
        if (::mkdirat(trashes.get(), uidName.constData(), kUserTrashMode) == 0) {
            const FileDescriptor made = openFolderAt(trashes.get(), uidName.constData(), O_RDONLY);
            if (!made)
                return errno;
            // Root made the folder, so it must be handed over or the owner test below would refuse
            // it. A gid of -1 leaves the group unchanged.
            if (::geteuid() == 0 && owner.uid != 0 && ::fchown(made.get(), owner.uid, owner.gid) != 0)
                return errno;
            if (::fchmod(made.get(), kUserTrashMode) != 0)
                return errno;
        } else if (errno != EEXIST) {
            return errno;
        }
        trash = openFolderAt(trashes.get(), uidName.constData());
        if (!trash)
            return errno;
    }
    // Someone else's folder under our number would receive our items: refuse it.
    const Status status = statusOf(trash.get());
    if (!status.valid)
        return errno;
    // Covers a folder made just now as well: a process that is not root and acts for another uid
    // ends here with EACCES.
    if (status.sx.stx_uid != owner.uid)
        return EACCES;
    trashPath = pathOf(volume.get());
    // For the root volume the path would otherwise begin with two slashes; cleared, it becomes
    // "/.Trashes/1000" for uid 1000.
    if (trashPath == "/")
        trashPath.clear();
    trashPath += '/' + QByteArray(kVolumeTrashesName) + '/' + uidName;
    return 0;
}

} // namespace

TrashOwner TrashOwner::currentUser()
{
    TrashOwner owner;
    owner.uid = ::getuid();
    owner.gid = ::getgid();
    owner.home = QFile::encodeName(homeFolder());
    return owner;
}

// For a uid that the database does not know, home stays empty and gid stays -1, so moveToTrash
// uses the Trash of the item's volume.
TrashOwner TrashOwner::forUid(uid_t uid)
{
    TrashOwner owner;
    owner.uid = uid;
    if (const auto user = UserDatabase::userWithID(uid)) {
        owner.gid = user->gid;
        owner.home = user->home;
    }
    return owner;
}

TrashOwner TrashOwner::invokingUser()
{
    const QByteArray value = qgetenv("PKEXEC_UID");
    bool ok = false;
    const uint uid = value.toUInt(&ok);
    // toUInt alone would also accept leading blanks or a sign, so the first character must be a
    // digit. The emptiness test has to come before front().
    if (!ok || value.isEmpty() || value.front() < '0' || value.front() > '9' || uid == ::getuid())
        return currentUser();
    return forUid(uid_t(uid));
}

QByteArray trashCollisionName(const QByteArray& name, int n)
{
    const QByteArray number = ' ' + QByteArray::number(n);
    const qsizetype dot = name.lastIndexOf('.');
    // A leading dot marks a hidden file and a trailing dot has no extension after it, so in both
    // cases the number goes to the end. Otherwise only the last extension is kept apart:
    // "archive.tar.gz" gives "archive.tar 2.gz".
    if (dot <= 0 || dot == name.size() - 1)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

int moveToTrash(const QByteArray& path, const TrashOwner& owner, QByteArray* trashedPath)
{
    const FileOperations::PathParts parts = FileOperations::splitPath(path);
    if (parts.name.isEmpty() || parts.name == "." || parts.name == "..")
        return EINVAL;
    FileDescriptor parent;
    if (const int error = PathResolver::openFolder(parts.parent, parent))
        return error;
    const Status item = statusAt(parent.get(), parts.name.constData(), AT_SYMLINK_NOFOLLOW);
    if (!item.valid)
        return errno;
    // A mounted folder reports the volume mounted on it, not the one its parent lies on, so the
    // comparison below would choose by the wrong volume.
    if (S_ISDIR(item.sx.stx_mode) && item.isMountRoot())
        return EBUSY;

    // Stays false when the home is unset or cannot be opened; the item then goes to the Trash of
    // its own volume.
    bool onHomeVolume = false;
    if (!owner.home.isEmpty()) {
        FileDescriptor homeFolder;
        const Status home = PathResolver::openFolder(owner.home, homeFolder) == 0 ? statusOf(homeFolder.get()) : Status{};
        onHomeVolume = home.valid && home.volumeKey() == item.volumeKey();
    }
    FileDescriptor trash;
    QByteArray trashPath;
    const int error = onHomeVolume ? openHomeTrash(owner, trash, trashPath)
                                   : openVolumeTrash(parent.get(), owner, trash, trashPath);
    if (error)
        return error;

    // The first round tries the plain name. With "a.txt" and "a 2.txt" already in the Trash, the
    // third round tries "a 3.txt".
    for (int n = 1; n <= kMaxCollisionNumber; ++n) {
        const QByteArray candidate = n == 1 ? parts.name : trashCollisionName(parts.name, n);
        // RENAME_NOREPLACE makes the test and the move one step, so an item that takes the name at
        // the same moment is not overwritten.
        if (::renameat2(parent.get(), parts.name.constData(), trash.get(), candidate.constData(),
                        RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                continue;
            // EINVAL has a second cause, moving a folder into itself, such as a home into its own
            // Trash. The plain rename below then fails the same way and its error is returned.
            if (errno != EINVAL)
                return errno;
            // The file system may not know "no replace"; look first, then rename.
            struct stat st = {};
            if (::fstatat(trash.get(), candidate.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            if (::renameat(parent.get(), parts.name.constData(), trash.get(), candidate.constData()) != 0)
                return errno;
        }
        // Written only on success; after an error the caller's value is unchanged.
        if (trashedPath)
            *trashedPath = trashPath + '/' + candidate;
        return 0;
    }
    return EEXIST;
}

} // namespace platform
