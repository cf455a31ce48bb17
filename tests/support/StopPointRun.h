#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Runs a program that stops itself at a named point (platform::WorkingItems::stopPoint,
// VANTREL_STOP_AT) and acts on it there: the test waits for the stop itself, never for
// a time.

struct StopPointRun
{
    pid_t pid = -1;
    bool stopped = false; // it reached the point and is stopped there
    int exitStatus = -1;  // when it ended without reaching the point: its exit status
};

// Starts the program with VANTREL_STOP_AT=point in this process's environment (its
// standard output discarded) and returns once it is stopped at the point or has ended.
// A stopped program is left stopped: kill it (killStopped) or let it go on (resumeStopped).
StopPointRun runToStopPoint(const QString& program, const QStringList& arguments, const QByteArray& point,
                            int timeoutMs = 120000);

// Kills a stopped program with SIGKILL and reaps it; true when it died by that signal.
bool killStopped(const StopPointRun& run);

// Lets a stopped program go on and waits for its end; its exit status, -1 when it did not
// exit normally.
int resumeStopped(const StopPointRun& run, int timeoutMs = 120000);
