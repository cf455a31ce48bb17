#pragma once

// Whose run a root program is, and what it keeps of its caller's environment.
//
// A root program (the helper, the adapters) that a user started through an elevation
// runs with rights that user does not have, so nothing the user could set may steer it:
// neither the settings this system reads from its environment (every VANTREL_* variable:
// the system root, the tools' folders, the mount table, ...) nor the caller's PATH. A
// root run started by root itself, or without any elevation, keeps them: that is how
// tests point the programs at fixtures.
namespace platform::Elevation {

// The folders a root run a user asked for takes its programs from.
inline constexpr char kSystemPath[] = "/usr/sbin:/usr/bin:/sbin:/bin";

// The mask a root program creates with, whatever its caller's was.
inline constexpr unsigned kRootUmask = 022;

// True when this run was started for a user other than root, whatever the elevation:
// PKEXEC_UID (pkexec) or SUDO_UID (sudo) is set and names no uid 0, DOAS_USER (doas) is
// set and names no user of uid 0, or the real uid differs from the effective one (a
// set-user-id start). A marker whose value cannot be read counts as a user's.
bool askedByUser();

// The first step of a root program's main(), before anything reads the environment or
// creates a file: sets the umask to kRootUmask, and in a run askedByUser() removes every
// VANTREL_* variable and sets PATH to kSystemPath, so that nothing this process reads or
// starts afterwards sees the caller's. Not thread-safe: call it while the process has
// one thread.
void prepareRootRun();

} // namespace platform::Elevation
