#include "platform/fs/Trash.h"

#include "platform/fs/FileDescriptor.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/MountTable.h"
#include "platform/fs/OwnerFileSystemIds.h"
#include "platform/fs/PathResolver.h"
#include "platform/fs/PseudoFileSystems.h"
#include "platform/proc/ConsoleUser.h"
#include "platform/proc/UserDatabase.h"
#include "platform/system/DomainFolders.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

// Beyond this many items of one name the Trash gives up rather than searching on.
constexpr int kMaxCollisionNumber = 10000;
constexpr mode_t kTrashMode = 0700;
constexpr mode_t kInfoFileMode = 0600;
constexpr char kHomeTrashName[] = "Trash";
constexpr char kDataHomeInHome[] = "/.local/share";
constexpr char kSharedTrashName[] = ".Trash";
constexpr char kOwnTrashPrefix[] = ".Trash-";
constexpr char kFilesName[] = "files";
constexpr char kInfoName[] = "info";
constexpr char kInfoSuffix[] = ".trashinfo";

// True when root acts here for another user.
bool actsForAnother(const TrashOwner& owner)
{
    return ::geteuid() == 0 && owner.uid != 0;
}

QByteArray uidText(uid_t uid)
{
    return QByteArray::number(quint64(uid));
}

QByteArray dataHomeOf(const TrashOwner& owner)
{
    if (!owner.dataHome.isEmpty())
        return owner.dataHome;
    return owner.home.isEmpty() ? QByteArray() : owner.home + kDataHomeInHome;
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Opens name in dirFd as a folder without following a link; a link fails with ENOTDIR.
FileDescriptor openFolderAt(int dirFd, const QByteArray& name, int mode = O_PATH)
{
    return FileDescriptor(::openat(dirFd, name.constData(), mode | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool isOwnedBy(int fd, uid_t uid)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_uid == uid;
}

// Opens the folder `name` in dirFd, making it when missing: with the owner's ids when
// `asOwner`, else with this process's.
int openOrMakeFolder(int dirFd, const QByteArray& name, const TrashOwner& owner, bool asOwner,
                     FileDescriptor& folder)
{
    folder = openFolderAt(dirFd, name);
    if (folder)
        return 0;
    if (errno != ENOENT)
        return errno;
    {
        const OwnerFileSystemIds ids(owner.uid, owner.gid, asOwner);
        if (!ids.ok())
            return EPERM;
        if (::mkdirat(dirFd, name.constData(), kTrashMode) != 0 && errno != EEXIST)
            return errno;
    }
    folder = openFolderAt(dirFd, name);
    return folder ? 0 : errno;
}

// Opens the folder at path, making the missing folders at its end with the owner's ids;
// the part that exists is opened through PathResolver.
int openOrMakePath(const QByteArray& path, const TrashOwner& owner, FileDescriptor& folder)
{
    QList<QByteArray> missing;
    QByteArray existing = path;
    for (;;) {
        const int error = PathResolver::openFolder(existing, folder);
        if (error == 0)
            break;
        const FileOperations::PathParts parts = FileOperations::splitPath(existing);
        if (error != ENOENT || parts.name.isEmpty() || parts.name == "." || parts.name == "..")
            return error;
        missing.prepend(parts.name);
        existing = parts.parent;
    }
    for (const QByteArray& name : std::as_const(missing)) {
        FileDescriptor next;
        if (const int error = openOrMakeFolder(folder.get(), name, owner, true, next))
            return error;
        folder = std::move(next);
    }
    return 0;
}

// A Trash opened for one item: its folder and the two folders inside.
struct OpenTrash
{
    FileDescriptor folder;
    QByteArray path;
    FileDescriptor files;
    FileDescriptor info;
    QByteArray top; // empty for the home Trash, whose Path= values are absolute
};

int openHomeTrash(const TrashOwner& owner, OpenTrash& trash)
{
    const QByteArray dataHome = dataHomeOf(owner);
    FileDescriptor data;
    if (const int error = openOrMakePath(dataHome, owner, data))
        return error;
    trash.path = joined(dataHome, kHomeTrashName);
    return openOrMakeFolder(data.get(), kHomeTrashName, owner, true, trash.folder);
}

// "<top>/.Trash/<uid>", when ".Trash" is a sticky folder (not a link) and the owner's
// folder in it is there or can be made, and is the owner's.
bool openSharedTrash(int top, const TrashOwner& owner, FileDescriptor& folder)
{
    const FileDescriptor shared = openFolderAt(top, kSharedTrashName);
    struct stat st;
    if (!shared || ::fstat(shared.get(), &st) != 0 || !(st.st_mode & S_ISVTX))
        return false;
    return openOrMakeFolder(shared.get(), uidText(owner.uid), owner, true, folder) == 0 &&
           isOwnedBy(folder.get(), owner.uid);
}

// "<top>/.Trash-<uid>", made with mode 0700 when missing; root makes it and hands it to
// the owner, since the top of a volume is seldom the owner's to write in.
int openOwnTrash(int top, const TrashOwner& owner, FileDescriptor& folder)
{
    const QByteArray name = kOwnTrashPrefix + uidText(owner.uid);
    folder = openFolderAt(top, name);
    if (!folder) {
        if (errno != ENOENT)
            return errno;
        if (::mkdirat(top, name.constData(), kTrashMode) == 0) {
            // Opened for reading only while it is still ours alone, to hand it over.
            const FileDescriptor made = openFolderAt(top, name, O_RDONLY);
            if (!made || ::fchmod(made.get(), kTrashMode) != 0)
                return errno;
            if (actsForAnother(owner) && ::fchown(made.get(), owner.uid, owner.gid) != 0)
                return errno;
        } else if (errno != EEXIST) {
            return errno;
        }
        folder = openFolderAt(top, name);
        if (!folder)
            return errno;
    }
    // Someone else's folder under the owner's number would receive the owner's items.
    return isOwnedBy(folder.get(), owner.uid) ? 0 : EACCES;
}

int openVolumeTrash(const QByteArray& top, const TrashOwner& owner, OpenTrash& trash)
{
    FileDescriptor topFolder;
    if (const int error = PathResolver::openFolder(top, topFolder))
        return error;
    trash.top = top;
    if (openSharedTrash(topFolder.get(), owner, trash.folder)) {
        trash.path = joined(joined(top, kSharedTrashName), uidText(owner.uid));
        return 0;
    }
    trash.path = joined(top, kOwnTrashPrefix + uidText(owner.uid));
    return openOwnTrash(topFolder.get(), owner, trash.folder);
}

// Opens the owner's Trash for the volume (the home Trash when onHomeVolume) with the two
// folders inside.
int openTrashFor(const TrashOwner& owner, bool onHomeVolume, const QByteArray& top, OpenTrash& trash)
{
    if (const int error = onHomeVolume ? openHomeTrash(owner, trash) : openVolumeTrash(top, owner, trash))
        return error;
    if (const int error = openOrMakeFolder(trash.folder.get(), kFilesName, owner, true, trash.files))
        return error;
    return openOrMakeFolder(trash.folder.get(), kInfoName, owner, true, trash.info);
}

// Tells one owner from another in a batch.
QByteArray ownerKey(const TrashOwner& owner)
{
    return uidText(owner.uid) + ':' + QByteArray::number(qint64(owner.gid)) + '\n' + owner.home + '\n' +
           owner.dataHome;
}

// The magic number of /proc (linux/magic.h), whose mount tables tell of changes when polled.
constexpr decltype(statfs::f_type) kProcSuperMagic = 0x9fa0;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The mount point of the volume holding the folder open at fd, from the mount table;
// when the table does not tell, the root of the folder's mount found by walking up.
QByteArray volumeTopOf(int fd, const QByteArray& realPath, const QList<MountEntry>& table)
{
    if (const MountEntry* mount = MountTable::mountContaining(table, QFile::decodeName(realPath)))
        return QFile::encodeName(mount->mountPoint);
    FileDescriptor current = duplicateDescriptor(fd);
    while (current) {
        struct statx here = {};
        if (::statx(current.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &here) != 0)
            return {};
        if ((here.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
            (here.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            return PathResolver::pathOf(current.get());
        FileDescriptor up(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct statx above = {};
        if (!up || ::statx(up.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &above) != 0 ||
            (above.stx_ino == here.stx_ino && above.stx_dev_major == here.stx_dev_major &&
             above.stx_dev_minor == here.stx_dev_minor) ||
            above.stx_dev_major != here.stx_dev_major || above.stx_dev_minor != here.stx_dev_minor)
            return PathResolver::pathOf(current.get());
        current = std::move(up);
    }
    return {};
}

// Opens the nearest folder of the path that exists, through PathResolver.
int openNearestExisting(QByteArray path, FileDescriptor& folder)
{
    for (;;) {
        const int error = PathResolver::openFolder(path, folder);
        const FileOperations::PathParts parts = FileOperations::splitPath(path);
        if (error != ENOENT || parts.name.isEmpty())
            return error;
        path = parts.parent;
    }
}

QByteArray trashInfo(const QByteArray& formerPath)
{
    return "[Trash Info]\nPath=" + formerPath.toPercentEncoding("/") + "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
}

// Moves name from the folder `from` into the open Trash under a free name, trying the
// names from the n-th on (1: the name itself): the info file claims the name first, then
// the item follows; answers the name used and its number.
int putInTrash(int from, const QByteArray& name, const QByteArray& formerPath, const TrashOwner& owner,
               const OpenTrash& trash, int firstNumber, QByteArray* used, int* usedNumber)
{
    const QByteArray info = trashInfo(formerPath);
    for (int n = std::max(firstNumber, 1); n <= kMaxCollisionNumber; ++n) {
        const QByteArray candidate = n == 1 ? name : trashCollisionName(name, n);
        const QByteArray infoName = candidate + kInfoSuffix;
        FileDescriptor record;
        {
            const OwnerFileSystemIds ids(owner.uid, owner.gid);
            if (!ids.ok())
                return EPERM;
            record.reset(::openat(trash.info.get(), infoName.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kInfoFileMode));
        }
        if (!record) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        const bool written =
            writeFully(record.get(), info.constData(), size_t(info.size())) && ::close(record.release()) == 0;
        int error = written ? 0 : (errno ? errno : EIO);
        if (!error && ::renameat2(from, name.constData(), trash.files.get(), candidate.constData(),
                                  RENAME_NOREPLACE) != 0) {
            error = errno;
            if (error == EINVAL) {
                // The file system may not know "no replace"; look first, then rename.
                struct stat st;
                if (::fstatat(trash.files.get(), candidate.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                    error = EEXIST;
                else
                    error = ::renameat(from, name.constData(), trash.files.get(), candidate.constData()) == 0
                                ? 0
                                : errno;
            }
        }
        if (!error) {
            *used = candidate;
            *usedNumber = n;
            return 0;
        }
        // The name stays free for whoever comes next, and no record tells of an item
        // that is not there.
        ::unlinkat(trash.info.get(), infoName.constData(), 0);
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

bool isNumber(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The components of an absolute path with "." and ".." settled by text.
QList<QByteArray> cleanComponents(const QByteArray& path)
{
    QList<QByteArray> components;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!components.isEmpty())
                components.removeLast();
            continue;
        }
        components.append(part);
    }
    return components;
}

QByteArray joinedPath(const QList<QByteArray>& components, qsizetype count)
{
    return '/' + components.mid(0, count).join('/');
}

} // namespace

TrashOwner TrashOwner::currentUser()
{
    TrashOwner owner;
    owner.uid = ::getuid();
    owner.gid = ::getgid();
    owner.home = QFile::encodeName(homeFolder());
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (dataHome.startsWith('/'))
        owner.dataHome = dataHome;
    return owner;
}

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
    if (!ok || value.isEmpty() || value.front() < '0' || value.front() > '9' || uid == ::getuid())
        return currentUser();
    return forUid(uid_t(uid));
}

QByteArray trashCollisionName(const QByteArray& name, int n)
{
    const QByteArray number = ' ' + QByteArray::number(n);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || dot == name.size() - 1)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

QByteArray homeTrashFolder(const TrashOwner& owner)
{
    const QByteArray dataHome = dataHomeOf(owner);
    return dataHome.isEmpty() ? QByteArray() : joined(dataHome, kHomeTrashName);
}

struct TrashBatch::State
{
    using Table = std::shared_ptr<const QList<MountEntry>>;

    // The mount table, read again when it changed; a new reading forgets every Trash
    // found under the one before. Called under `mutex`.
    Table currentTable()
    {
        const QString path = MountTable::mountInfoPath();
        bool changed = !table || path != tablePath;
        if (!changed && watch) {
            pollfd event{watch.get(), POLLPRI, 0};
            // An error is taken for a change.
            changed = ::poll(&event, 1, 0) < 0 || (event.revents & (POLLPRI | POLLERR | POLLNVAL));
        } else if (!changed) {
            struct stat now;
            changed = ::stat(QFile::encodeName(path).constData(), &now) != 0 || !sameFile(now, tableFile);
        }
        if (!changed)
            return table;
        // Watched before it is read, so that a change in between shows at the next move.
        tablePath = path;
        watch.reset(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        struct statfs fileSystem;
        if (watch && (::fstatfs(watch.get(), &fileSystem) != 0 || fileSystem.f_type != kProcSuperMagic)) {
            if (::fstat(watch.get(), &tableFile) != 0)
                tableFile = {};
            watch.reset();
        }
        table = std::make_shared<const QList<MountEntry>>(MountTable::read(path));
        ++readings;
        homeTops.clear();
        trashes.clear();
        lastNumbers.clear();
        return table;
    }

    mutable std::mutex mutex;
    QString tablePath;
    FileDescriptor watch; // the kernel's table, polled for changes
    struct stat tableFile
    {}; // what stat said of a table that is a plain file
    Table table;
    int readings = 0;
    // By owner: the top of the volume that holds the home Trash (or the way to it).
    QHash<QByteArray, QByteArray> homeTops;
    // By owner and volume top (empty for the home Trash): the Trash opened for it.
    QHash<QByteArray, std::shared_ptr<const OpenTrash>> trashes;
    // By Trash and item name: the number of the name the batch gave last, so that items
    // of one name (file.txt in many folders) do not try every name taken before.
    QHash<QByteArray, int> lastNumbers;
};

TrashBatch::TrashBatch() : m_state(std::make_unique<State>()) {}

TrashBatch::~TrashBatch() = default;

int TrashBatch::mountTableReadings() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->readings;
}

int moveToTrash(const QByteArray& path, const TrashOwner& owner, QByteArray* trashedPath, TrashBatch* batch)
{
    PathResolver::Location place;
    if (const int error = PathResolver::locate(path, place))
        return error;
    if (place.name == "." || place.name == "..")
        return EINVAL;
    struct statx item = {};
    if (::statx(place.folder.get(), place.name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS, &item) != 0)
        return errno;
    if (S_ISDIR(item.stx_mode) && (item.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
        (item.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return EBUSY;
    const QByteArray folderPath = PathResolver::pathOf(place.folder.get());
    if (folderPath.isEmpty())
        return EIO;
    const QByteArray realPath = joined(folderPath, place.name);

    TrashBatch::State* const shared = batch ? batch->m_state.get() : nullptr;
    const QByteArray key = shared ? ownerKey(owner) : QByteArray();
    TrashBatch::State::Table table;
    std::optional<QByteArray> homeTop;
    if (shared) {
        std::lock_guard lock(shared->mutex);
        table = shared->currentTable();
        if (const auto it = shared->homeTops.constFind(key); it != shared->homeTops.cend())
            homeTop = *it;
    } else {
        table = std::make_shared<const QList<MountEntry>>(MountTable::read());
    }

    // The item's volume is the home's when the home's Trash (or what exists of the way
    // to it) lies on the same mount.
    const QByteArray top = volumeTopOf(place.folder.get(), folderPath, *table);
    bool onHomeVolume = false;
    if (!owner.home.isEmpty()) {
        if (!homeTop) {
            FileDescriptor homeSide;
            if (const int error = openNearestExisting(homeTrashFolder(owner), homeSide))
                return error;
            homeTop = volumeTopOf(homeSide.get(), PathResolver::pathOf(homeSide.get()), *table);
            if (shared) {
                std::lock_guard lock(shared->mutex);
                if (shared->table == table)
                    shared->homeTops.insert(key, *homeTop);
            }
        }
        onHomeVolume = *homeTop == top;
    }
    if (!onHomeVolume && top.isEmpty())
        return EIO;

    const QByteArray trashKey = key + '\n' + (onHomeVolume ? QByteArray() : top);
    // A Trash of the batch that went meanwhile fails the move with ENOENT: it is looked
    // for again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::shared_ptr<const OpenTrash> trash;
        if (shared && attempt == 0) {
            std::lock_guard lock(shared->mutex);
            trash = shared->trashes.value(trashKey);
        }
        const bool reused = bool(trash);
        if (!trash) {
            auto opened = std::make_shared<OpenTrash>();
            if (const int error = openTrashFor(owner, onHomeVolume, top, *opened))
                return error;
            trash = opened;
            if (shared) {
                std::lock_guard lock(shared->mutex);
                if (shared->table == table)
                    shared->trashes.insert(trashKey, trash);
            }
        }

        // Absolute in the home Trash, relative to the top on other volumes.
        QByteArray formerPath = realPath;
        if (!trash->top.isEmpty() && trash->top != "/" && realPath.startsWith(trash->top + '/'))
            formerPath = realPath.mid(trash->top.size() + 1);
        else if (trash->top == "/")
            formerPath = realPath.mid(1);
        const QByteArray nameKey = trashKey + '/' + place.name;
        int firstNumber = 1;
        if (shared && reused) {
            std::lock_guard lock(shared->mutex);
            firstNumber = shared->lastNumbers.value(nameKey, 0) + 1;
        }
        QByteArray used;
        int usedNumber = 0;
        const int error = putInTrash(place.folder.get(), place.name, formerPath, owner, *trash, firstNumber,
                                     &used, &usedNumber);
        if (error == ENOENT && reused)
            continue;
        if (error)
            return error;
        if (shared) {
            std::lock_guard lock(shared->mutex);
            int& last = shared->lastNumbers[nameKey];
            last = std::max(last, usedNumber);
        }
        if (trashedPath)
            *trashedPath = joined(joined(trash->path, kFilesName), used);
        return 0;
    }
    return ENOENT;
}

QByteArray trashFilesFolder(const QByteArray& trash)
{
    return trash.isEmpty() ? QByteArray() : joined(trash, kFilesName);
}

QList<QByteArray> volumeTrashFolders(const QByteArray& top, uid_t uid)
{
    QList<QByteArray> folders;
    const QByteArray shared = joined(top, kSharedTrashName);
    struct stat st;
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
        folders.append(joined(shared, uidText(uid)));
    folders.append(joined(top, kOwnTrashPrefix + uidText(uid)));
    // A link there could lead anywhere: what it leads to is nobody's Trash.
    folders.removeIf([](const QByteArray& folder) {
        struct stat status;
        return ::lstat(folder.constData(), &status) == 0 && !S_ISDIR(status.st_mode);
    });
    return folders;
}

QList<QByteArray> trashFolders(const TrashOwner& owner)
{
    QList<QByteArray> folders;
    const auto isFolder = [](const QByteArray& path) {
        struct stat st;
        return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    const QByteArray home = homeTrashFolder(owner);
    if (!home.isEmpty() && isFolder(home))
        folders.append(home);
    QSet<QString> tops;
    for (const MountEntry& mount : MountTable::read()) {
        if (isPseudoFileSystemType(mount.fsType) || tops.contains(mount.mountPoint))
            continue;
        tops.insert(mount.mountPoint);
        for (const QByteArray& candidate : volumeTrashFolders(QFile::encodeName(mount.mountPoint), owner.uid))
            if (candidate != home && !folders.contains(candidate) && isFolder(candidate))
                folders.append(candidate);
    }
    return folders;
}

namespace {

// The console user's home Trash, that user's home as the system takes it (which a root
// service knows better than the user database does).
bool isConsoleUserHomeTrash(const QByteArray& folder, uid_t folderOwner)
{
    const ConsoleUser user = consoleUser();
    if (folderOwner != user.uid || user.home.isEmpty())
        return false;
    TrashOwner owner;
    owner.uid = user.uid;
    owner.home = QFile::encodeName(user.home);
    return homeTrashFolder(owner) == folder;
}

} // namespace

std::optional<TrashPlace> trashContaining(const QByteArray& path)
{
    // Every Trash folder's name holds its home name: most paths are none of them, at the cost
    // of one search instead of their components.
    if (!path.startsWith('/') || !path.contains(kHomeTrashName))
        return std::nullopt;
    const QList<QByteArray> components = cleanComponents(path);
    // Each folder on the way that could be a Trash, the shallowest first.
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QByteArray& name = components[i];
        std::optional<uid_t> owner;
        if (name.startsWith(kOwnTrashPrefix) && isNumber(name.mid(qsizetype(sizeof(kOwnTrashPrefix)) - 1))) {
            owner = uid_t(name.mid(qsizetype(sizeof(kOwnTrashPrefix)) - 1).toULongLong());
        } else if (i > 0 && components[i - 1] == kSharedTrashName && isNumber(name)) {
            owner = uid_t(name.toULongLong());
        } else if (name == kHomeTrashName) {
            // A home Trash: whose home it is decides, not the name alone.
            const QByteArray folder = joinedPath(components, i + 1);
            struct stat st;
            if (::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
                const TrashOwner current = TrashOwner::currentUser();
                if ((st.st_uid == current.uid && homeTrashFolder(current) == folder) ||
                    homeTrashFolder(TrashOwner::forUid(st.st_uid)) == folder ||
                    isConsoleUserHomeTrash(folder, st.st_uid))
                    owner = st.st_uid;
            }
        }
        if (!owner)
            continue;
        TrashPlace place;
        place.trash = joinedPath(components, i + 1);
        place.owner = *owner;
        if (i + 2 < components.size() && components[i + 1] == kFilesName)
            place.item = joinedPath(components, i + 3);
        return place;
    }
    return std::nullopt;
}

} // namespace platform
