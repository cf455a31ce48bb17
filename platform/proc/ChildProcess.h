#pragma once

#include "platform/fs/FileDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

#include <sys/types.h>

// Starting programs from a process that may have other threads and may be root: what a
// forked child does before its program runs, and the start of a program for the user at
// the console. Everything a child needs is prepared before the fork; the child itself
// makes only system calls.
namespace platform {
class CheckedProgram;
}

namespace platform::ChildProcess {

// A pipe whose two ends are close-on-exec and above the standard descriptors, so that a
// child putting something else on 0-2 never overwrites them.
bool makePipe(FileDescriptor& readEnd, FileDescriptor& writeEnd);

// Reads exactly size bytes, going on after interruptions; false when the stream ends
// before or a read fails.
bool readFully(int fd, void* buffer, size_t size);

// Who a child becomes: a user other than this process's.
struct Identity
{
    uid_t uid = 0;
    gid_t gid = 0;
    const gid_t* groups = nullptr; // the supplementary groups
    size_t groupCount = 0;
};

// What a forked child becomes before its program runs.
struct Setup
{
    const char* program = nullptr;
    // When set, the program started instead of `program`: the one this descriptor was
    // checked through, whatever its path leads to by then.
    const CheckedProgram* checkedProgram = nullptr;
    char* const* argv = nullptr;
    char* const* environment = nullptr;
    const char* workingFolder = "/"; // "/" when it cannot be entered
    bool newSession = false;
    std::optional<mode_t> umask;      // kept as it is when empty
    std::optional<Identity> identity; // this process's own when empty
};

// Run in a forked child, only there: resets the signal mask and every signal's
// disposition, starts a new session when asked, puts the null device on 0-2, takes the
// identity (groups, gid, uid) and checks that uid 0 is out of reach afterwards, enters
// the working folder, lets every descriptor above 2 close when the program starts and
// runs it. When a step fails it writes the errno to reportFd and exits 127; reportFd
// must be close-on-exec, so a started program closes it unwritten.
[[noreturn]] void become(const Setup& setup, int reportFd);

// ---- Programs started for the user at the console ------------------------------------------

// The fixed search path of a program started for a user.
inline constexpr char kUserPath[] = "/usr/local/bin:/usr/bin:/bin";

// What a start answers.
struct Start
{
    bool started = false;
    pid_t pid = 0; // the program's process when started
    int error = 0; // the errno why not: EPERM when the console user is root
};

// The environment startAsConsoleUser() gives its program: HOME (the console user's home
// by its rule; for a caller that is not root and not the console user, its HOME), USER,
// LOGNAME and SHELL from the user's entry, PATH kUserPath, this process's own VANTREL_*,
// DBUS_SYSTEM_BUS_ADDRESS and QT_QPA_PLATFORM, and of the environment of the user's most recently started
// process that has a display (WAYLAND_DISPLAY or DISPLAY) only DISPLAY, WAYLAND_DISPLAY,
// XAUTHORITY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, XDG_SESSION_TYPE,
// XDG_CURRENT_DESKTOP, LANG, LANGUAGE and LC_*. XDG_RUNTIME_DIR is "/run/user/<uid>"
// (mapped through the system root) when none came along and that folder is the user's.
// Sorted by name.
QList<QByteArray> environmentForConsoleUser();

// Starts the program (a path) with the arguments for the user at the console, never as
// root. A root caller runs it as the console user (groups from the user database, gid,
// uid; uid 0 checked to be out of reach), in a session of its own, working in the user's
// home, with environmentForUser(); when the console user is root nothing is started. A
// caller that is not root runs it as itself, the same way. Descriptors 0-2 are the null
// device and nothing else is inherited; the signal mask and dispositions are the
// defaults.
//
// Detached, the program is nobody's child (its end is not reported and nothing needs to
// wait for it); otherwise it is the caller's child and the caller reaps it. Answers
// whether the program runs: a failed fork, identity change or exec answers false with
// the errno. Thread-safe.
Start startAsConsoleUser(const QString& program, const QStringList& arguments, bool detached = true);

} // namespace platform::ChildProcess
