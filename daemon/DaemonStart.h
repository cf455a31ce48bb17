#pragma once

#include <QString>

#include <sys/types.h>

class VTRLController;

// The daemon's entry and its start check. The daemon runs only as the installed job:
// its executable is the installed one, it runs as root, and the launcher started it for
// the installed job file, or systemd for the job's unit. Anything else (a start by hand, a copy elsewhere,
// another user) offers the logging service's installer to the user at the console and ends with status 1,
// without touching anything else.
namespace DaemonStart {

// The whole program: the start check, then either the daemon until its shutdown (status
// 0) or the installer offered (status 1).
int run(int argc, char** argv);

// True when this process may run as the daemon: isInstalledDaemonExecutable() for its
// executable (/proc/self/exe; argv[0] is whatever its starter chose) and
// isStartedByLaunchd() for this process.
bool shouldRunAsDaemon();

// The executable of this process, as the kernel links it.
QString runningExecutablePath();

// True when the path and the installed daemon's executable name the same file by their
// canonical paths.
bool isInstalledDaemonExecutable(const QString& path);

// True when the process's real and effective uid are 0 and the job that the installed job
// file names (its label) runs as this process: the launcher's pid file names it (pid and
// start time), or, when systemd manages the machine, systemd names it the main pid of the
// job's unit (platform::Launcher::runningJobPid()).
bool isStartedByLaunchd(pid_t pid);

// True when the process's effective uid is 0. (The start check asks isStartedByLaunchd.)
bool isRootProcess(pid_t pid);

// Starts "Vantrel Logging Service Installer.app/Contents/MacOS/Vantrel Logging Service
// Installer" beside the running executable, with no arguments, as the user at the
// console (never as root: the installer asks for its rights itself). True when it runs.
bool launchLoggingServiceInstaller();

// SIGTERM: asks the controller of the running daemon to terminate. Main thread.
void handleTerminationSignal(int signal);

} // namespace DaemonStart
