#include "platform/fs/FileSystemEventStream.h"

#include "platform/fs/PseudoFileSystems.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"

#include <QFile>
#include <QVarLengthArray>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel's queue keeps its bound (16,384 events): a queue without one would hold
// whatever a user's processes cause while the reader is behind, in kernel memory nobody can
// reclaim. An overflow is a record of lost events, which the daemon marks as a gap. Marks
// are one per file system: root may have any number.
constexpr unsigned kInitFlags =
    FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_DFID_NAME_TARGET | FAN_UNLIMITED_MARKS;
constexpr std::uint64_t kEventMask = FAN_CREATE | FAN_DELETE | FAN_RENAME | FAN_CLOSE_WRITE | FAN_ONDIR;
constexpr char kMountInfo[] = "/proc/self/mountinfo";
// Overflows are logged at most this often.
constexpr qint64 kOverflowLogSeconds = 60;
// What a whole event may take at most (metadata and three handle records with a name):
// a read with less room left than this may have left the rest of a pair in the queue.
constexpr std::size_t kEventRoom = 4096;
// The longest handle the kernel gives (MAX_HANDLE_SZ).
constexpr std::size_t kMaxHandleBytes = 128;

qint64 monotonicSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec);
}

QByteArray fsidOf(const struct statfs& info)
{
    return QByteArray(reinterpret_cast<const char*>(&info.f_fsid), sizeof info.f_fsid);
}

QByteArray withoutTrailingSlash(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

// An event's parts are views of the read's bytes, copied nowhere while the read is decoded.
struct FileSystemEventStream::Name
{
    // The directory: its file system's id (kFsidBytes), then a struct file_handle (its
    // header and its bytes), as the kernel lays them out one after the other.
    QByteArrayView folder;
    QByteArrayView name; // "." for the directory itself
    bool operator==(const Name& other) const = default;
    QByteArrayView fsid() const { return folder.first(kFsidBytes); }
    const char* handle() const { return folder.data() + kFsidBytes; }
    static constexpr qsizetype kFsidBytes = sizeof(__kernel_fsid_t);
};

struct FileSystemEventStream::Event
{
    std::uint64_t mask = 0;
    std::int32_t pid = 0;
    std::optional<Name> name; // the directory and name of the object (not for renames)
    std::optional<Name> from; // renames: where it was
    std::optional<Name> to;   // renames: where it went
    QByteArrayView target;    // the object itself: fsid and handle
    bool isFolder() const { return (mask & FAN_ONDIR) != 0; }
};

struct FileSystemEventStream::PendingRename
{
    Event event;
    // The bytes of the event's views once it is kept past its read (the next read reuses the
    // read's buffer).
    QByteArray bytes;
    bool ownsBytes = false;

    void keep(const Event& held)
    {
        event = held;
        ownsBytes = false;
    }
    void takeBytes()
    {
        if (ownsBytes)
            return;
        QByteArrayView* const views[] = {&event.from->folder, &event.from->name, &event.to->folder,
                                         &event.to->name, &event.target};
        qsizetype at[std::size(views)];
        bytes.resize(0);
        for (std::size_t i = 0; i < std::size(views); ++i) {
            at[i] = bytes.size();
            bytes.append(*views[i]);
        }
        for (std::size_t i = 0; i < std::size(views); ++i)
            *views[i] = QByteArrayView(bytes.constData() + at[i], views[i]->size());
        ownsBytes = true;
    }
};

FileSystemEventStream::FileSystemEventStream() = default;

FileSystemEventStream::~FileSystemEventStream()
{
    closeMountDescriptors();
}

bool FileSystemEventStream::open()
{
    m_error.clear();
    m_root = withoutTrailingSlash(QFile::encodeName(systemRoot()));
    m_fanotify.reset(::fanotify_init(kInitFlags, O_RDONLY | O_LARGEFILE));
    if (!m_fanotify) {
        m_error = QStringLiteral("the kernel refuses a file-system event stream: ") +
                  QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The stream marks real mounts: the mount table is the kernel's own, never a stand-in.
    m_mountInfo.reset(::open(kMountInfo, O_RDONLY | O_CLOEXEC));
    m_mounts = MountTable::read(QString::fromLatin1(kMountInfo));
    const MountEntry* rootMount = MountTable::mountContaining(m_mounts, QFile::decodeName(m_root));
    if (!rootMount) {
        m_error = QStringLiteral("no mount holds the system root");
        m_fanotify.reset();
        return false;
    }
    if (::fanotify_mark(m_fanotify.get(), FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kEventMask, AT_FDCWD,
                        m_root.constData()) != 0) {
        m_error = QStringLiteral("the kernel refuses to watch the file system of the system root: ") +
                  QString::fromLocal8Bit(std::strerror(errno));
        m_fanotify.reset();
        return false;
    }
    markMounts(m_mounts, true);
    return true;
}

void FileSystemEventStream::markMounts(const QList<MountEntry>& mounts, bool logRefusals)
{
    for (const MountEntry& mount : mounts) {
        const QByteArray point = QFile::encodeName(mount.mountPoint);
        if (!isUnderRoot(point) || isPseudoFileSystemType(mount.fsType))
            continue;
        if (::fanotify_mark(m_fanotify.get(), FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kEventMask, AT_FDCWD,
                            point.constData()) != 0 &&
            logRefusals) {
            systemLog(QStringLiteral("VantrelDaemon: not watching %1 (%2): %3")
                          .arg(mount.mountPoint, mount.fsType, QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    // Where each file system's handles can be opened: a mount showing its own root.
    m_fileSystemMounts.clear();
    for (const MountEntry& mount : m_mounts) {
        if (mount.root != QLatin1String("/") || isPseudoFileSystemType(mount.fsType))
            continue;
        const QByteArray point = QFile::encodeName(mount.mountPoint);
        if (MountTable::isNetworkFileSystem(mount.fsType) && !isUnderRoot(point))
            continue;
        struct statfs info
        {};
        if (::statfs(point.constData(), &info) == 0)
            m_fileSystemMounts[fsidOf(info)].append(point);
    }
}

void FileSystemEventStream::mountsChanged()
{
    if (!m_fanotify)
        return;
    const QList<MountEntry> now = MountTable::read(QString::fromLatin1(kMountInfo));
    const MountChanges changes = MountTable::diff(m_mounts, now);
    m_mounts = now;
    m_directoryCache.clear();
    QList<MountEntry> fresh = changes.added;
    for (const auto& [before, after] : changes.moved)
        fresh.append(after);
    markMounts(fresh, true);
}

FileSystemEventStream::ReadStatus FileSystemEventStream::read(QByteArray& records)
{
    if (!m_fanotify)
        return ReadStatus::Failed;
    alignas(fanotify_event_metadata) static thread_local char buffer[kReadBytes];
    const ssize_t n = ::read(m_fanotify.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        // Nothing more is coming now: a rename held for its pair stands alone.
        if (!m_holding)
            return ReadStatus::Nothing;
        flushPendingRename(records);
        closeMountDescriptors();
        return ReadStatus::Records;
    }
    if (n <= 0)
        return ReadStatus::Failed;
    // A full read may have left the second of a pair of renames queued: the last rename
    // waits for the next read.
    decode(buffer, std::size_t(n), records, kReadBytes - std::size_t(n) < kEventRoom);
    return ReadStatus::Records;
}

void FileSystemEventStream::decode(const char* buffer, std::size_t size, QByteArray& records, bool more)
{
    std::size_t offset = 0;
    while (offset + sizeof(fanotify_event_metadata) <= size) {
        fanotify_event_metadata metadata;
        std::memcpy(&metadata, buffer + offset, sizeof metadata);
        if (metadata.event_len < sizeof metadata || metadata.event_len > size - offset ||
            metadata.metadata_len < sizeof metadata || metadata.metadata_len > metadata.event_len)
            break;
        const char* const begin = buffer + offset;
        offset += metadata.event_len;
        if (metadata.vers != FANOTIFY_METADATA_VERSION)
            continue;
        if (metadata.fd >= 0)
            ::close(metadata.fd); // not asked for; never kept
        if (metadata.mask & FAN_Q_OVERFLOW) {
            overflowed(records);
            continue;
        }
        Event event;
        event.mask = metadata.mask;
        event.pid = metadata.pid;
        // The information records: directory handles with names, and the object's handle.
        std::size_t at = metadata.metadata_len;
        while (at + sizeof(fanotify_event_info_header) <= metadata.event_len) {
            fanotify_event_info_header header;
            std::memcpy(&header, begin + at, sizeof header);
            if (header.len < sizeof header || header.len > metadata.event_len - at)
                break;
            const char* record = begin + at;
            const std::size_t length = header.len;
            at += length;
            constexpr std::size_t fixed = sizeof(fanotify_event_info_fid) + sizeof(file_handle);
            if (length < fixed)
                continue;
            file_handle handle;
            std::memcpy(&handle, record + sizeof(fanotify_event_info_fid), sizeof handle);
            if (handle.handle_bytes > kMaxHandleBytes || handle.handle_bytes > length - fixed)
                continue;
            Name name;
            static_assert(offsetof(fanotify_event_info_fid, fsid) + Name::kFsidBytes ==
                          sizeof(fanotify_event_info_fid));
            name.folder =
                QByteArrayView(record + offsetof(fanotify_event_info_fid, fsid),
                               Name::kFsidBytes + qsizetype(sizeof(file_handle) + handle.handle_bytes));
            const char* text = record + fixed + handle.handle_bytes;
            const std::size_t room = length - fixed - handle.handle_bytes;
            switch (header.info_type) {
            case FAN_EVENT_INFO_TYPE_FID:
                event.target = name.folder;
                continue;
            case FAN_EVENT_INFO_TYPE_DFID_NAME:
            case FAN_EVENT_INFO_TYPE_OLD_DFID_NAME:
            case FAN_EVENT_INFO_TYPE_NEW_DFID_NAME: {
                const void* end = std::memchr(text, '\0', room);
                if (!end)
                    continue;
                name.name = QByteArrayView(text, qsizetype(static_cast<const char*>(end) - text));
                if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME)
                    event.name = name;
                else if (header.info_type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME)
                    event.from = name;
                else
                    event.to = name;
                continue;
            }
            default:
                continue;
            }
        }
        decodeEvent(event, records);
    }
    if (!more)
        flushPendingRename(records);
    else if (m_holding)
        m_pending->takeBytes();
    closeMountDescriptors();
}

void FileSystemEventStream::decodeEvent(const Event& event, QByteArray& records)
{
    // A directory renamed or deleted changes the paths of what it held.
    if (event.isFolder() && (event.mask & (FAN_RENAME | FAN_DELETE)))
        m_directoryCache.clear();

    if (event.mask & FAN_RENAME) {
        if (!event.from || !event.to) {
            ++m_dropped;
            return;
        }
        // renameat2(RENAME_EXCHANGE) arrives as two mirrored renames of one process that
        // moved two different objects; one object moved there and back is two renames.
        if (m_holding) {
            const Event& first = m_pending->event;
            if (first.pid == event.pid && first.from == event.to && first.to == event.from &&
                first.target != event.target) {
                if (resolve(*first.from, m_path) && resolve(*first.to, m_otherPath) && isUnderRoot(m_path) &&
                    isUnderRoot(m_otherPath)) {
                    const QByteArrayView paths[] = {m_path, m_otherPath};
                    appendRecord(records, kContentsExchanged, first.pid, paths, kPathArgument);
                    m_holding = false;
                    return;
                }
            }
            flushPendingRename(records);
        }
        if (!m_pending)
            m_pending = std::make_unique<PendingRename>();
        m_pending->keep(event);
        m_holding = true;
        return;
    }

    flushPendingRename(records);
    if (!event.name) {
        ++m_dropped;
        return;
    }
    if (!resolve(*event.name, m_path)) {
        ++m_dropped;
        return;
    }
    const QByteArray& path = m_path;
    if (!isUnderRoot(path))
        return;
    const std::int32_t created = event.isFolder() ? kFolderCreated : kFileCreated;
    const std::uint16_t kind = event.isFolder() ? kFolderPathArgument : kOtherPathArgument;
    // The kernel merges queued events of one name and process: they come apart in the order
    // they can have happened in. Both a create and a delete, and the path is there now: it
    // was deleted first.
    const bool create = event.mask & FAN_CREATE;
    const bool remove = event.mask & FAN_DELETE;
    struct stat info
    {};
    const bool deletedFirst = create && remove && ::lstat(path.constData(), &info) == 0;
    const QByteArrayView paths[] = {path};
    if (deletedFirst)
        appendRecord(records, kItemDeleted, event.pid, paths, kind);
    if (create)
        appendRecord(records, created, event.pid, paths, kind);
    if (event.mask & FAN_CLOSE_WRITE)
        appendRecord(records, kContentModified, event.pid, paths, kind);
    if (remove && !deletedFirst)
        appendRecord(records, kItemDeleted, event.pid, paths, kind);
}

void FileSystemEventStream::flushPendingRename(QByteArray& records)
{
    if (!m_holding)
        return;
    m_holding = false;
    emitRename(m_pending->event, records);
}

void FileSystemEventStream::emitRename(const Event& event, QByteArray& records)
{
    bool from = resolve(*event.from, m_path);
    bool to = resolve(*event.to, m_otherPath);
    if (!from && !to) {
        ++m_dropped;
        return;
    }
    // Beyond the root counts as unknown: a move out of it deletes, a move into it creates.
    from = from && isUnderRoot(m_path);
    to = to && isUnderRoot(m_otherPath);
    const std::uint16_t kind = event.isFolder() ? kFolderPathArgument : kOtherPathArgument;
    const QByteArrayView both[] = {m_path, m_otherPath};
    if (from && to)
        appendRecord(records, kItemRenamed, event.pid, both, kind);
    else if (to) // an empty source would stand for every path
        appendRecord(records, event.isFolder() ? kFolderCreated : kFileCreated, event.pid,
                     std::span(both).subspan(1), kind);
    else if (from)
        appendRecord(records, kItemDeleted, event.pid, std::span(both).first(1), kind);
}

bool FileSystemEventStream::resolve(const Name& name, QByteArray& path)
{
    const QByteArray* folder = directoryPath(name);
    if (!folder)
        return false;
    path.resize(0);
    path.append(QByteArrayView(*folder));
    if (name.name == QByteArrayView("."))
        return true;
    if (!path.endsWith('/'))
        path.append('/');
    path.append(name.name);
    return true;
}

const QByteArray* FileSystemEventStream::directoryPath(const Name& name)
{
    // Looked up in place; a key that is kept is a copy.
    const QByteArray key = QByteArray::fromRawData(name.folder.data(), name.folder.size());
    const auto cached = m_directoryCache.constFind(key);
    if (cached != m_directoryCache.cend())
        return &*cached;
    const int mount = mountDescriptor(name.fsid());
    if (mount < 0)
        return nullptr;
    alignas(file_handle) char storage[sizeof(file_handle) + kMaxHandleBytes];
    std::memcpy(storage, name.handle(), std::size_t(name.folder.size() - Name::kFsidBytes));
    const FileDescriptor folder(
        ::open_by_handle_at(mount, reinterpret_cast<file_handle*>(storage), O_PATH | O_CLOEXEC));
    if (!folder)
        return nullptr; // stale: the folder is gone
    struct stat info
    {};
    if (::fstat(folder.get(), &info) != 0 || info.st_nlink == 0)
        return nullptr; // removed, though something still holds it
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder.get());
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target);
    if (n <= 0 || std::size_t(n) >= sizeof target || target[0] != '/')
        return nullptr;
    if (m_directoryCache.size() >= kDirectoryCacheLimit)
        m_directoryCache.clear();
    return &*m_directoryCache.insert(name.folder.toByteArray(), QByteArray(target, qsizetype(n)));
}

int FileSystemEventStream::mountDescriptor(QByteArrayView fsid)
{
    const QByteArray key = QByteArray::fromRawData(fsid.data(), fsid.size());
    const auto open = m_mountDescriptors.constFind(key);
    if (open != m_mountDescriptors.cend())
        return *open;
    int fd = -1;
    for (const QByteArray& point : m_fileSystemMounts.value(key)) {
        // The kernel takes no O_PATH descriptor for the mount here.
        FileDescriptor candidate(::open(point.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct statfs info
        {};
        // Something mounted over it since would answer for another file system.
        if (candidate && ::fstatfs(candidate.get(), &info) == 0 && fsidOf(info) == fsid) {
            fd = candidate.release();
            break;
        }
    }
    m_mountDescriptors.insert(fsid.toByteArray(), fd);
    return fd;
}

void FileSystemEventStream::closeMountDescriptors()
{
    for (const int fd : std::as_const(m_mountDescriptors)) {
        if (fd >= 0)
            ::close(fd);
    }
    m_mountDescriptors.clear();
}

bool FileSystemEventStream::isUnderRoot(const QByteArray& path) const
{
    if (m_root == "/")
        return path.startsWith('/');
    return path == m_root ||
           (path.startsWith(m_root) && path.size() > m_root.size() && path[m_root.size()] == '/');
}

void FileSystemEventStream::overflowed(QByteArray& records)
{
    // The notice stands where the queue filled up: what came before it is complete.
    flushPendingRename(records);
    appendRecord(records, kEventsLost, 0, {});
    ++m_overflows;
    const qint64 now = monotonicSeconds();
    if (m_lastOverflowLog >= 0 && now - m_lastOverflowLog < kOverflowLogSeconds)
        return;
    m_lastOverflowLog = now;
    systemLog(QStringLiteral("VantrelDaemon: the kernel's event queue overflowed; events were lost "
                             "(%1 overflows so far)")
                  .arg(m_overflows));
}

void FileSystemEventStream::appendRecord(QByteArray& records, std::int32_t type, std::int32_t pid,
                                         const QList<QByteArray>& paths, std::uint16_t argumentType)
{
    QVarLengthArray<QByteArrayView, 2> views;
    for (const QByteArray& path : paths)
        views.append(path);
    appendRecord(records, type, pid, std::span(views.cbegin(), views.cend()), argumentType);
}

void FileSystemEventStream::appendRecord(QByteArray& records, std::int32_t type, std::int32_t pid,
                                         std::span<const QByteArrayView> paths, std::uint16_t argumentType)
{
    // One resize, then the bytes in place.
    std::size_t bytes = sizeof type + sizeof pid + sizeof kEndMarker;
    for (const QByteArrayView path : paths)
        bytes += 2 * sizeof(std::uint16_t) + std::size_t(path.size()) + 1;
    const qsizetype at = records.size();
    records.resize(at + qsizetype(bytes));
    char* out = records.data() + at;
    const auto put = [&out](const void* data, std::size_t size) {
        std::memcpy(out, data, size);
        out += size;
    };
    put(&type, sizeof type);
    put(&pid, sizeof pid);
    for (const QByteArrayView path : paths) {
        const auto length = std::uint16_t(path.size() + 1);
        put(&argumentType, sizeof argumentType);
        put(&length, sizeof length);
        put(path.data(), std::size_t(path.size()));
        *out++ = '\0';
    }
    put(&kEndMarker, sizeof kEndMarker);
}

QList<FileSystemEventStream::Record> FileSystemEventStream::parseRecords(const QByteArray& records)
{
    QList<Record> parsed;
    const char* const data = records.constData();
    const auto size = std::size_t(records.size());
    std::size_t at = 0;
    const auto take = [&](auto& value) {
        if (size - at < sizeof value)
            return false;
        std::memcpy(&value, data + at, sizeof value);
        at += sizeof value;
        return true;
    };
    for (;;) {
        Record record;
        if (!take(record.type) || !take(record.pid))
            return parsed;
        for (;;) {
            std::uint16_t type = 0;
            std::uint16_t length = 0;
            if (!take(type))
                return parsed;
            if (type == kEndMarker)
                break;
            if (!take(length) || size - at < length)
                return parsed;
            if (type >= kPathArgument && type <= kOtherPathArgument)
                record.paths.append(QByteArray(data + at, qsizetype(length > 0 ? length - 1 : 0)));
            at += length;
        }
        parsed.append(record);
    }
}

} // namespace platform
