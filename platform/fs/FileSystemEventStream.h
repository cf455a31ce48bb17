#pragma once

#include "platform/fs/FileDescriptor.h"
#include "platform/fs/MountTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

// The kernel's file-system events beneath the system root (fanotify), handed out as the
// daemon's event records, so the daemon's parser sees one record format whatever the
// source.
//
// A record, in native byte order: int32 event type, int32 process id (0: a process of
// another pid namespace), then each path as an argument (uint16 argument type, uint16
// length counting the closing NUL, the path's bytes and a NUL), then the end marker (uint16
// 0xB33F). Types: 0 file created, 1 item deleted, 3 item renamed (old path, new path),
// 4 content modified (a file opened for writing was closed), 5 contents exchanged (the two
// paths), 7 folder created, 16 events lost (no paths: the kernel's queue overflowed at this
// point of the stream, and what happened meanwhile is unknown). A path's argument type says
// what the item is where the kernel tells: 2 a folder's, 3 anything else's (a file, a link);
// 1 when it is not told (the two items of an exchange).
//
// The kernel's queue is bounded (its default of 16,384 events): a reader that falls behind
// loses events, and the stream says so with a record of type 16, never with memory.
//
// The stream marks every file system that holds the system root or is mounted at or below
// it (pseudo file systems are skipped; one refused is skipped with a log line), and marks
// file systems mounted there later. A file system's mark also reports what happens
// outside the root on it: such events are dropped. Paths are the kernel's names, bytes as
// they are. Needs root (CAP_SYS_ADMIN, CAP_DAC_READ_SEARCH).
//
// One thread uses a stream.
namespace platform {

class FileSystemEventStream
{
public:
    // Record types.
    static constexpr std::int32_t kFileCreated = 0;
    static constexpr std::int32_t kItemDeleted = 1;
    static constexpr std::int32_t kItemRenamed = 3;
    static constexpr std::int32_t kContentModified = 4;
    static constexpr std::int32_t kContentsExchanged = 5;
    static constexpr std::int32_t kFolderCreated = 7;
    static constexpr std::int32_t kEventsLost = 16;
    static constexpr std::uint16_t kPathArgument = 1;
    static constexpr std::uint16_t kFolderPathArgument = 2;
    static constexpr std::uint16_t kOtherPathArgument = 3;
    static constexpr std::uint16_t kEndMarker = 0xB33F;

    // The bytes one read of the kernel's queue takes at most.
    static constexpr std::size_t kReadBytes = 64 * 1024;
    // How many directory paths are kept between events; the cache starts afresh when full.
    static constexpr int kDirectoryCacheLimit = 4096;

    // How a read ended.
    enum class ReadStatus
    {
        Records, // records were appended (maybe none, when every event was dropped)
        Nothing, // the kernel had nothing
        Failed,  // the stream broke or was never opened
    };

    FileSystemEventStream();
    virtual ~FileSystemEventStream();
    FileSystemEventStream(const FileSystemEventStream&) = delete;
    FileSystemEventStream& operator=(const FileSystemEventStream&) = delete;

    // Opens the kernel's stream and marks the file systems beneath the system root as it is
    // now. False, with a reason in error(), when the kernel refuses the stream or the root's
    // own file system.
    virtual bool open();
    QString error() const { return m_error; }

    // What to wait for with poll(): the event queue (POLLIN), and the mount table (POLLPRI,
    // a change of mounts). -1 while closed.
    virtual int descriptor() const { return m_fanotify.get(); }
    virtual int mountTableDescriptor() const { return m_mountInfo.get(); }

    // Reads what the kernel has queued (one read of kReadBytes) and appends its records. A
    // rename at the end of a full read is held back, as the first of a pair whose second may
    // be the next read's first event: holdsEvents() says so, and the caller reads again
    // without waiting (a read that finds nothing more appends the held rename on its own).
    // So one call appends at most one read's records, however long events keep coming.
    virtual ReadStatus read(QByteArray& records);
    virtual bool holdsEvents() const { return m_holding; }
    // Marks the file systems mounted beneath the root since the last look.
    virtual void mountsChanged();

    // Turns the kernel's events (whole event metadata, as a read gives them) into records
    // appended to `records`. `more` says whether the kernel may hold the rest of a pair of
    // events (the read was full): a rename is then kept until the next call.
    void decode(const char* buffer, std::size_t size, QByteArray& records, bool more = false);

    // Events the kernel dropped because its queue was full (each overflow notice counts
    // once and becomes a record of its own), and events dropped because their paths could
    // not be found.
    quint64 overflowCount() const { return m_overflows; }
    quint64 droppedCount() const { return m_dropped; }

    // One record, read back.
    struct Record
    {
        std::int32_t type = -1;
        std::int32_t pid = 0;
        QList<QByteArray> paths;
        bool operator==(const Record& other) const = default;
    };
    // The whole records of a stream's bytes (a record cut short at the end is left out).
    static QList<Record> parseRecords(const QByteArray& records);

    // Appends one record to `records`, its paths as arguments of the given type.
    static void appendRecord(QByteArray& records, std::int32_t type, std::int32_t pid,
                             const QList<QByteArray>& paths, std::uint16_t argumentType = kPathArgument);
    static void appendRecord(QByteArray& records, std::int32_t type, std::int32_t pid,
                             std::span<const QByteArrayView> paths, std::uint16_t argumentType);

private:
    struct Name; // a directory handle and a name, as the kernel reports them
    struct Event;

    void markMounts(const QList<MountEntry>& mounts, bool logRefusals);
    void decodeEvent(const Event& event, QByteArray& records);
    void flushPendingRename(QByteArray& records);
    void emitRename(const Event& event, QByteArray& records);
    // The path of `name` into `path` (its room kept from one event to the next); false when
    // its directory is not found.
    bool resolve(const Name& name, QByteArray& path);
    // The cached path of the directory (valid until the cache changes), or null.
    const QByteArray* directoryPath(const Name& name);
    int mountDescriptor(QByteArrayView fsid);
    bool isUnderRoot(const QByteArray& path) const;
    void closeMountDescriptors();
    void overflowed(QByteArray& records);

    FileDescriptor m_fanotify;
    FileDescriptor m_mountInfo;
    QString m_error;
    QByteArray m_root; // the system root's bytes, no trailing "/" but for "/" itself
    QList<MountEntry> m_mounts;
    // File-system id -> the mount points of its mounts whose root is the file system's own.
    QHash<QByteArray, QList<QByteArray>> m_fileSystemMounts;
    // Opened for one read, closed when it is done: an unmount must never find them busy.
    QHash<QByteArray, int> m_mountDescriptors;
    QHash<QByteArray, QByteArray> m_directoryCache; // fsid + handle -> path
    struct PendingRename;
    std::unique_ptr<PendingRename> m_pending; // made once, then reused
    bool m_holding = false;                   // m_pending holds a rename
    QByteArray m_path;                        // the paths of the event being decoded
    QByteArray m_otherPath;
    quint64 m_overflows = 0;
    quint64 m_dropped = 0;
    qint64 m_lastOverflowLog = -1; // seconds of the monotonic clock
};

} // namespace platform
