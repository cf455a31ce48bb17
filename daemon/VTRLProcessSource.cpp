/*
 * Answers questions about processes by asking the platform's process table anew on each call.
 * Nothing is cached and the class holds no state, so two answers about one pid can come from
 * different moments.
 */
#include "daemon/VTRLProcessSource.h"

#include "platform/proc/ProcessTable.h"

#include <sys/syscall.h>
#include <unistd.h>

QByteArray VTRLProcessSource::firstArgument(pid_t pid) const
{
    return platform::firstArgumentBytes(pid);
}

QByteArray VTRLProcessSource::executablePath(pid_t pid) const
{
    return platform::executablePathBytes(pid);
}

pid_t VTRLProcessSource::parentProcessID(pid_t pid) const
{
    const std::optional<platform::ProcessInfo> info = platform::processInfo(pid);
    return info ? info->ppid : -1;
}

std::optional<quint64> VTRLProcessSource::startTime(pid_t pid) const
{
    const std::optional<platform::ProcessStatus> status = platform::processStatus(pid);
    return status ? std::optional<quint64>(status->startTime) : std::nullopt;
}

std::optional<uid_t> VTRLProcessSource::userID(pid_t pid) const
{
    const std::optional<platform::ProcessInfo> info = platform::processInfo(pid);
    return info ? std::optional<uid_t>(info->realUid) : std::nullopt;
}

QList<pid_t> VTRLProcessSource::processIDs() const
{
    return platform::processIDs();
}

platform::FileDescriptor VTRLProcessSource::endNotice(pid_t pid) const
{
    // Zero and negative numbers name no single process, so they get an empty descriptor without a
    // system call.
    if (pid <= 0)
        return {};
    // A failed call gives -1, which the descriptor wraps as it is; errno is not passed on.
    return platform::FileDescriptor(int(::syscall(SYS_pidfd_open, pid, 0)));
}
