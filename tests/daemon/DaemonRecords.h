#pragma once

// Event records built by hand and a process tree of a test's making, for the daemon's tests.
#include "daemon/VTRLProcessSource.h"
#include "daemon/VTRLQueueEntry.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <cstdint>

#include <unistd.h>

struct Argument
{
    std::uint16_t type;
    QByteArray data; // as stored, with its NUL when it is a string
};

inline QByteArray makeRecord(std::int32_t type, std::int32_t pid, const QList<Argument>& arguments)
{
    QByteArray bytes;
    const auto append = [&bytes](const auto value) {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    append(type);
    append(pid);
    for (const Argument& argument : arguments) {
        append(argument.type);
        append(std::uint16_t(argument.data.size()));
        bytes.append(argument.data);
    }
    append(VTRLQueueEntry::Record::kEndMarker);
    return bytes;
}

inline Argument path(const QByteArray& text)
{
    return {1, text + '\0'};
}

// A path whose item the record says is a folder, or is no folder, as the kernel's stream says.
inline Argument folderPath(const QByteArray& text)
{
    return {VTRLQueueEntry::Record::kFolderPathArgument, text + '\0'};
}
inline Argument otherPath(const QByteArray& text)
{
    return {VTRLQueueEntry::Record::kOtherPathArgument, text + '\0'};
}

// A process tree of the test's making.
class FakeProcesses : public VTRLProcessSource
{
public:
    struct Process
    {
        pid_t parent;
        QByteArray argument;
        QByteArray executable;
        quint64 started = 1;    // the start time: a pid given out again starts later
        uid_t uid = ::getuid(); // who started it
    };

    QByteArray firstArgument(pid_t pid) const override { return table.value(pid).argument; }
    QByteArray executablePath(pid_t pid) const override { return table.value(pid).executable; }
    pid_t parentProcessID(pid_t pid) const override
    {
        return table.contains(pid) ? table.value(pid).parent : -1;
    }
    std::optional<quint64> startTime(pid_t pid) const override
    {
        return table.contains(pid) ? std::optional<quint64>(table.value(pid).started) : std::nullopt;
    }
    std::optional<uid_t> userID(pid_t pid) const override
    {
        return table.contains(pid) ? std::optional<uid_t>(table.value(pid).uid) : std::nullopt;
    }
    QList<pid_t> processIDs() const override { return table.keys(); }
    // A made-up process cannot be watched for its end: it is asked about again each time.
    platform::FileDescriptor endNotice(pid_t) const override { return {}; }

    QHash<pid_t, Process> table;
};
