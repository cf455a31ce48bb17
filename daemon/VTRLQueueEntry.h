#pragma once

#include "platform/fs/FileSystemEventStream.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// One event record waiting for the writer: its type, its paths, and the application and
// process responsible for it. A null string stands for "none" (also for a path that is not
// valid UTF-8).
class VTRLQueueEntry
{
public:
    // The record format and its event types are the event stream's.
    using Record = platform::FileSystemEventStream;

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
    const QString& firstArgument() const { return m_firstArgument; }
    void setFirstArgument(const QString& argument) { m_firstArgument = argument; }
    const QString& secondArgument() const { return m_secondArgument; }
    void setSecondArgument(const QString& argument) { m_secondArgument = argument; }
    std::int32_t processID() const { return m_processID; }
    // Whether the trash hand-over has seen the entry: a batch that is tried again hands
    // nothing over twice. Writer thread.
    bool wasHandedOver() const { return m_handedOver; }
    void setHandedOver() { m_handedOver = true; }

private:
    std::int32_t m_eventType = -1;
    QString m_applicationPath;
    QString m_firstArgument;
    QString m_secondArgument;
    std::int32_t m_processID = -1;
    bool m_handedOver = false;
};
