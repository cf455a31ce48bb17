#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <sys/types.h>

// Starts and stops background jobs described by job property lists ("Label", and
// "ProgramArguments" whose first element is the program, written as a system path and
// mapped through the system root). A loaded job runs detached, in a session of its own,
// with this process's user and environment; its pid file "<Label>.pid" in the pid folder
// (pidFolderPath()) names it and is written before the job's program runs.
//
// When systemd manages the machine (platform::systemdManagesSystem()), systemd runs the job
// instead, now and at every boot: loading writes the job's unit (bootUnitPath(); see
// bootUnitText()) whole, root's and mode 0644, into a folder nobody else may change, and
// runs "systemctl daemon-reload" and "systemctl enable --now <unit>"; unloading runs
// "systemctl disable --now <unit>", removes the unit and runs "systemctl daemon-reload".
// The job's process is then the unit's main pid as systemd tells it ("systemctl show"),
// and no pid file is written. systemctl is the program that toolPath(Tool::Systemctl)
// names, opened and checked as CheckedProgram says before it runs. Without systemd no unit
// is written, systemctl never runs and nothing starts a job at boot.
//
// A job runs with the rights of whoever loads it, root for the helper: what it runs must be
// no one else's to choose. A job file is read only when it is a regular file reached without
// following a link another user owns on the way (PathResolver) nor a link at its own place,
// owned by root (or by the user this process runs as, whose rights the job gets anyway) and
// writable by nobody else (no group or other write bit). Its program is opened once and
// checked as CheckedProgram says (itself and every folder from "/" down to it), and the
// process started runs that very program; one that changed between its check and its start
// is refused. A refused job starts and stops nothing, and the caller learns why.
//
// The pid folder is made (root's, 0755) and opened through PathResolver, and must be a
// folder nobody else may change, nor any folder above it. Pid files are written whole
// (mode 0644) and read without following a link at their place; one that is not a
// regular file of a trusted owner that nobody else may write is not believed: nothing is
// signalled on its word, and the refusal goes to the system log.
namespace platform::Launcher {

// How long unload() waits after SIGTERM before it sends SIGKILL: longer than the daemon
// takes to finish its last database batch and stop.
constexpr std::chrono::milliseconds kStopTimeout{10000};
// How long it then waits for the killed process to be gone.
constexpr std::chrono::milliseconds kKillTimeout{2000};

// The most a job file may hold.
constexpr qint64 kMaxJobFileBytes = 64 * 1024;

// What a job property list says about the job.
struct Job
{
    QString label;
    QStringList programArguments; // as written in the file
    QString program;              // the first argument, mapped through the system root
};

// Reads a job file, given by an absolute path; nullopt when the file is refused (see
// above), holds more than kMaxJobFileBytes, or is not a property list with a usable label
// (not empty, no "/", not "." or "..") and a non-empty array of text "ProgramArguments"
// whose first element is absolute. `why` (may be null) then receives a sentence saying why.
std::optional<Job> readJob(const QString& propertyListPath, QString* why = nullptr);

// Why the job's program may not run, in a sentence; empty when it may (see above).
QString programRefusal(const Job& job);

// The real path of the folder of the pid files (mapped through the system root).
QString pidFolderPath();

// The real path of the job's pid file.
QString pidFilePath(const QString& label);

// How long one run of systemctl may take (enabling a unit waits for its start).
constexpr std::chrono::milliseconds kSystemctlTimeout{120000};

// The logging service's job, whose unit has a name of its own.
inline constexpr char kDaemonJobLabel[] = "com.orbecksoftware.VantrelDaemon";

// The name of the unit that runs the job under systemd: "vantrel-daemon.service" for the
// logging service's job, "<label>.service" for any other; empty when the label holds a
// character a unit's name may not (anything but letters, digits, ":", "-", "_", ".").
QString bootUnitName(const QString& label);

// The real path of the job's unit in the boot units' folder (empty as above).
QString bootUnitPath(const QString& label);

// The unit's text for the job: the job's program (as mapped, the path systemd runs) and its
// further arguments on ExecStart, each quoted so that systemd reads it as written (no
// specifiers, variables or escapes of its own); nullopt, with `why`, when an argument holds
// a control character, which no unit line can carry. The options: Type=simple (the program
// is the service and stays in the foreground), Restart=on-failure, KillMode=process (a stop
// signals the daemon alone: the programs it starts for the user at the console, such as the
// trash window or the main application, are theirs and stay), WantedBy=multi-user.target.
std::optional<QByteArray> bootUnitText(const Job& job, QString* why = nullptr);

// The pid of the running process of the job with this label: the pid file is believed
// (see above) and names a live process (not a zombie) that started when the file says;
// else, when systemd manages the machine and the job's unit is in place, the unit's main
// pid while that process lives. nullopt otherwise.
std::optional<pid_t> runningJobPid(const QString& label);

// Loads the job of the file: starts its program unless a process of the job runs
// already. True when a process of the job runs afterwards; with systemd, when its unit is
// in place and both systemctl runs succeeded (systemd starts the process, and restarts it).
// A refused job file or program starts nothing; `why` (may be null) then receives the
// reason.
bool load(const QString& propertyListPath, QString* why = nullptr);

// Unloads the job of the file: SIGTERM to its process, SIGKILL after stopTimeout, and
// removes its pid file; with systemd, first disables and stops its unit and removes it.
// True when no process of the job runs afterwards (a job that was not loaded counts) and,
// with systemd, systemctl succeeded. A refused job file, pid folder or pid file stops and
// removes nothing and answers false; `why` (may be null) then receives the reason.
bool unload(const QString& propertyListPath, std::chrono::milliseconds stopTimeout = kStopTimeout,
            QString* why = nullptr);

} // namespace platform::Launcher
