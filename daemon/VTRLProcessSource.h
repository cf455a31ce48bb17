#pragma once

#include "platform/fs/FileDescriptor.h"

#include <QByteArray>
#include <QList>

#include <optional>

#include <sys/types.h>

// What the daemon's attribution asks about processes: the kernel's process table through
// /proc, or a made-up tree in tests. Called from the reader thread and the main thread.
class VTRLProcessSource
{
public:
    virtual ~VTRLProcessSource() = default;

    // argv[0] as the process set it, and the target of its executable link, as bytes; empty
    // when they cannot be read (a kernel thread, a process that has ended).
    virtual QByteArray firstArgument(pid_t pid) const;
    virtual QByteArray executablePath(pid_t pid) const;
    // The parent's pid; -1 when the process is unknown.
    virtual pid_t parentProcessID(pid_t pid) const;
    // When the process started (clock ticks after boot): with the pid it names one process,
    // where the pid alone may name a later one. Nullopt when the process is unknown.
    virtual std::optional<quint64> startTime(pid_t pid) const;
    // The real uid of the process (the user who started it, whatever program it runs);
    // nullopt when the process is unknown.
    virtual std::optional<uid_t> userID(pid_t pid) const;
    // Every process's pid.
    virtual QList<pid_t> processIDs() const;
    // A descriptor that turns readable once the process that has `pid` now has ended (a
    // pidfd): until then the pid names that process and no other, and what is known of it
    // holds. Invalid when that cannot be told (no such process, no descriptor to spare):
    // then the process is asked about again each time.
    virtual platform::FileDescriptor endNotice(pid_t pid) const;
};
