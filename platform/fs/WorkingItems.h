#pragma once

#include "platform/fs/FileDescriptor.h"

#include <QByteArray>

#include <sys/types.h>

// The items a writer makes beside its target before the target takes their place (a file
// being written, a folder being filled, the old item set aside), and what becomes of them
// when the writer is killed before it can remove them.
//
// A working file is made without a name where the file system allows (O_TMPFILE): a
// writer killed while it writes leaves nothing, since the kernel drops a file nobody
// names once its last descriptor closes. It is named only at the end, just before it
// takes the target's place. Items that must have a name (folders, links, files where the
// file system has no unnamed ones) carry their writer in it: "<prefix><pid>-<start
// time>-<pid namespace>-<random>", the start time being field 22 of /proc/<pid>/stat and
// the pid namespace the inode of /proc/self/ns/pid. Such an item is abandoned once its
// writer is known to run no more: the next writer in the same folder removes it, and never
// one of a writer that still runs or that cannot be seen.
//
// A writer is gone only when that is certain: the kernel answers that no process has its
// pid (ESRCH), or /proc shows a process of that pid started at another time (the pid was
// given out again). A pid is a number within one pid namespace, so a writer of another
// namespace (a container sharing the folder) is never judged; and a /proc entry that
// cannot be read (hidepid, a /proc of another namespace) tells nothing: such writers count
// as running.
namespace platform::WorkingItems {

// A fresh working name with the prefix, marked as this process's.
QByteArray freshName(const char* prefix);

// Whether the name is a working name with the prefix whose writer no longer runs. Names
// that do not follow the pattern are never abandoned.
bool isAbandoned(const QByteArray& name, const char* prefix);

// Removes, in the open folder dirFd, every abandoned working item with the prefix (a
// folder with what is inside it, never following a link nor entering another file
// system). Answers how many were removed.
int removeAbandoned(int dirFd, const char* prefix);

// An unnamed regular file in the open folder dirFd, open for reading and writing, with
// the mode less the umask; invalid, with errno telling why, when it cannot be made.
FileDescriptor createUnnamedFile(int dirFd, mode_t mode);

// Whether an errno of createUnnamedFile() means the file system has no unnamed files, so
// that a named working file must serve.
bool unnamedFilesRefused(int error);

// Gives an unnamed file the name in the open folder dirFd; EEXIST when the name is taken.
int linkUnnamedFile(int file, int dirFd, const QByteArray& name);

// The start time of the process, as field 22 of /proc/<pid>/stat gives it; 0 when that
// cannot be read (no such process, or one this process may not look at).
unsigned long long processStartTime(pid_t pid);

// This process's pid namespace: the inode of /proc/self/ns/pid; 0 when it cannot be read.
unsigned long long pidNamespace();

// Tests: the folder read instead of /proc for other processes' entries ("<folder>/self"
// and "<folder>/<pid>/stat"); empty restores /proc. Not for use while writers work.
void setProcessTableForTesting(const QByteArray& folder);

// Tests: a writer stops itself (SIGSTOP) at the point named by the environment variable
// VANTREL_STOP_AT, "<point>" or "<point>:<count>", the first time it reaches it with at
// least that count, so that a test can kill it there and see what it leaves. Without the
// variable nothing happens.
void stopPoint(const char* point, qint64 count = 0);

} // namespace platform::WorkingItems
