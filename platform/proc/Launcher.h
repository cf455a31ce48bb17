#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <sys/types.h>

// Starts and stops background jobs described by job property lists ("Label", and
// "ProgramArguments" whose first element is the program, written as a system path and
// mapped through the system root). A loaded job runs detached, in a session of its own,
// with this process's user and environment; its pid file "<Label>.pid" under
// "/var/run/vantrel" (mapped through the system root) names it and is written before
// the job's program runs. Nothing starts a job at boot.
namespace platform::Launcher {

// How long unload() waits after SIGTERM before it sends SIGKILL: longer than the daemon
// takes to finish its last database batch and stop.
constexpr std::chrono::milliseconds kStopTimeout{10000};
// How long it then waits for the killed process to be gone.
constexpr std::chrono::milliseconds kKillTimeout{2000};

// What a job property list says about the job.
struct Job
{
    QString label;
    QStringList programArguments; // as written in the file
    QString program;              // the first argument, mapped through the system root
};

// Reads a job file; nullopt when it is not a property list with a usable label (not
// empty, no "/", not "." or "..") and a non-empty array of text "ProgramArguments".
std::optional<Job> readJob(const QString& propertyListPath);

// The real path of the job's pid file.
QString pidFilePath(const QString& label);

// The pid of the running process of the job with this label: the pid file names a live
// process (not a zombie) that started when the file says. nullopt otherwise.
std::optional<pid_t> runningJobPid(const QString& label);

// Loads the job of the file: starts its program unless a process of the job runs
// already. True when a process of the job runs afterwards.
bool load(const QString& propertyListPath);

// Unloads the job of the file: SIGTERM to its process, SIGKILL after stopTimeout, and
// removes its pid file. True when no process of the job runs afterwards (a job that was
// not loaded counts).
bool unload(const QString& propertyListPath, std::chrono::milliseconds stopTimeout = kStopTimeout);

} // namespace platform::Launcher
