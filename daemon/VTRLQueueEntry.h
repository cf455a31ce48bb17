#pragma once

#include "platform/fs/FileSystemEventStream.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <sys/types.h>

// One event record waiting for the writer: its type, its paths, the application and
// process responsible for it, and the user whose process caused it. A null string stands
// for "none" (also for a path that is not valid UTF-8).
class VTRLQueueEntry
{
public:
    // The record format and its event types are the event stream's.
    using Record = platform::FileSystemEventStream;

    // What the record's paths name, as far as the record says (the stream tells folders
    // from other items; a record without that says nothing).
    enum class ItemKind : std::uint8_t
    {
        Unknown,
        Folder,
        Other, // a file, a link, ...
    };
    // The uid of no user: the causing process was not known.
    static constexpr uid_t kNoUid = uid_t(-1);
    // What an entry costs in memory besides its paths (the object, its shared owner, its
    // place in the queue and in the intake's index of paths), and per UTF-16 unit of each
    // of its texts: the byte budget of queued entries counts these.
    static constexpr std::size_t kOverheadBytes = 256;
    static constexpr std::size_t kBytesPerPathUnit = 2;

    // Type -1, pid -1, no strings.
    VTRLQueueEntry() = default;
    // With a record (`buffer` of `bufferSize` bytes, one record): its type and its first two
    // string arguments; with none, the defaults. The application path and pid always.
    VTRLQueueEntry(const QString& applicationPath, const char* buffer, std::size_t bufferSize,
                   std::int32_t pid);

    // The length of the record at `buffer` (to the end of its end marker), or 0 when it runs
    // past `size` bytes.
    static std::size_t recordLength(const char* buffer, std::size_t size);

    // The destination of a rename, else the first argument.
    const QString& currentFilePath() const;

    std::int32_t eventType() const { return m_eventType; }
    void setEventType(std::int32_t type) { m_eventType = type; }
    const QString& applicationPath() const { return m_applicationPath; }
    void setApplicationPath(const QString& path) { m_applicationPath = path; }
    const QString& firstArgument() const { return m_firstArgument; }
    void setFirstArgument(const QString& argument) { m_firstArgument = argument; }
    const QString& secondArgument() const { return m_secondArgument; }
    void setSecondArgument(const QString& argument) { m_secondArgument = argument; }
    std::int32_t processID() const { return m_processID; }
    ItemKind itemKind() const { return m_itemKind; }
    void setItemKind(ItemKind kind) { m_itemKind = kind; }
    // The uid of the process that caused the event (the real uid: who started it), kNoUid
    // when unknown. A reference the entry makes is charged to it.
    uid_t causingUid() const { return m_causingUid; }
    void setCausingUid(uid_t uid) { m_causingUid = uid; }
    // How many entries exist in the process now (any thread).
    static std::size_t liveCount() { return Live::count.load(); }
    // What the entry takes of memory, its paths counted at their length.
    std::size_t memoryBytes() const
    {
        return kOverheadBytes +
               kBytesPerPathUnit *
                   std::size_t(m_applicationPath.size() + m_firstArgument.size() + m_secondArgument.size());
    }
    // Whether the trash hand-over has seen the entry: a batch that is tried again hands
    // nothing over twice. Writer thread.
    bool wasHandedOver() const { return m_handedOver; }
    void setHandedOver() { m_handedOver = true; }

private:
    // Counts the entries that exist.
    struct Live
    {
        static inline std::atomic<std::size_t> count{0};
        Live() { ++count; }
        Live(const Live&) { ++count; }
        Live& operator=(const Live&) = default;
        ~Live() { --count; }
    };
    Live m_live;
    std::int32_t m_eventType = -1;
    QString m_applicationPath;
    QString m_firstArgument;
    QString m_secondArgument;
    std::int32_t m_processID = -1;
    uid_t m_causingUid = kNoUid;
    ItemKind m_itemKind = ItemKind::Unknown;
    bool m_handedOver = false;
};
