#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <optional>

namespace platform {

// One run of an outside program, waited for with a time-out: its standard input is
// empty or a file the caller holds open, its standard output is collected (up to a limit; the rest is read
// and dropped, so a talkative program never stalls), its error output goes to ours or nowhere.
//
// run() blocks its thread until the program ends, the time is up or the run is
// cancelled; on the main thread it waits in a local loop that serves events
// (MainQueue::runOffMainThread), so the main thread never sits blocked in a program.
// A program that runs too long or is cancelled is killed; one that cannot be killed (it
// runs as another user) is left to end by itself and is reaped when it does.
class ToolRun
{
public:
    enum class Ending
    {
        NotStarted, // the program could not be started
        Exited,     // it ended by itself with exitStatus
        Crashed,    // it was ended by a signal
        TimedOut,   // it ran longer than the time-out and was killed
        Cancelled,  // the cancel flag was set and it was killed
    };

    struct Options
    {
        std::chrono::milliseconds timeout{60'000};
        qsizetype maximumOutput = 1024 * 1024;
        bool forwardErrorOutput = true; // else dropped
        // Looked at while the program runs; setting it ends the run. May be null.
        const std::atomic<bool>* cancel = nullptr;
        // "NAME=value" entries put over this process's environment for the program.
        QStringList environment;
        // An open descriptor whose file the program reads as its standard input, from the
        // start: the file opened, whatever its path names meanwhile (it is opened again
        // through /proc/self/fd). -1: empty input.
        int standardInput = -1;
    };

    // Runs program (a path) with the arguments. Thread-safe.
    static ToolRun run(const QString& program, const QStringList& arguments, const Options& options);

    Ending ending = Ending::NotStarted;
    std::optional<int> exitStatus; // set when Exited
    QByteArray output;

    bool exitedWith(int status) const { return ending == Ending::Exited && exitStatus == status; }

private:
    static ToolRun runHere(const QString& program, const QStringList& arguments, const Options& options);
};

} // namespace platform
