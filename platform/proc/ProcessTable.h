#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include <sys/types.h>

// The kernel's process table, read from /proc.
namespace platform {

// What the kernel says about one process.
struct ProcessInfo
{
    pid_t pid = 0;
    pid_t ppid = -1;       // the parent's id; -1 when unknown
    uid_t uid = uid_t(-1); // the effective user id
    uid_t realUid = uid_t(-1);
};

// Where a process is in its life, and when it started, from /proc/<pid>/stat.
struct ProcessStatus
{
    char state = '?';      // "R", "S", "Z" (ended, not yet reaped), "X" (dead) ...
    quint64 startTime = 0; // clock ticks after boot; with the pid it names one process
    bool hasEnded() const { return state == 'Z' || state == 'X'; }
};

// The ids of every process, ascending. Empty when /proc cannot be read.
QList<pid_t> processIDs();

// The record of one process; nullopt when there is no such process (or it just ended).
std::optional<ProcessInfo> processInfo(pid_t pid);

// The status of one process; nullopt when there is no such process.
std::optional<ProcessStatus> processStatus(pid_t pid);

// The environment the process was started with (/proc/<pid>/environ: what it passed to
// exec, not later changes), as "NAME=VALUE" entries in its order, at most 256 KiB of it.
// Empty when it cannot be read (another user's process seen by an ordinary user).
QList<QByteArray> processEnvironment(pid_t pid);

// The process's executable as the kernel links it (/proc/<pid>/exe, without a
// " (deleted)" suffix). Empty when it cannot be read: another user's process seen by an
// ordinary user, a kernel thread, a process that has ended.
QString executablePath(pid_t pid);

// The process's first argument as it set it (argv[0]); empty when unreadable or empty.
QString firstArgument(pid_t pid);

// The same two as the kernel gives them, without decoding (a name that is not valid in
// the file-name encoding stays as it is); empty when unreadable.
QByteArray executablePathBytes(pid_t pid);
QByteArray firstArgumentBytes(pid_t pid);

// True for a process that manages services, where a walk up the process tree in search
// of the program responsible for a process stops: pid 1, a process whose text (argv[0]
// or executable path) has "systemd" as its last component (the manager of every user
// session too), or a text ending with "launchd".
bool isServiceManager(pid_t pid, const QString& text);

// The executable's path and the process's name, by the rule every listing uses: the
// name is the file name of the executable, else of argv[0]; never the kernel's short
// command name, which is cut at 15 characters. A root process seen by an ordinary user
// is named from its argv[0] and has no path, since where it runs from is not ours to read.
struct ProcessExecutable
{
    QString path; // empty when not readable
    QString name; // empty when neither the executable nor argv[0] can be read
};
ProcessExecutable processExecutable(const ProcessInfo& info);

} // namespace platform
