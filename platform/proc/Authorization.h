#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

// Running programs as root on behalf of the system.
//
// A process that is already root runs them directly. Any other process starts them
// through pkexec, which asks the user for an administrator's password through the
// desktop's polkit agent; the action we install for the helper tool keeps that answer
// for a few minutes, so one password serves a whole transaction.
//
// VANTREL_ELEVATE, when set, names an elevation command (split like a shell word list,
// for example "sudo -E") that is used instead, even by root; tests set it to a script
// that records its arguments and answers as told. It is read when an authorization is
// created.
namespace platform {

// Results of creating an authorization and of a privileged run, in the system's own
// convention.
constexpr int kAuthorizationSucceeded = 1;
constexpr int kAuthorizationFailed = -1;
constexpr int kAuthorizationCancelled = -2;
// A run through an elevation that outlived its time-out: what was started as root
// cannot be ended by an ordinary user, so it may still be changing files.
constexpr int kAuthorizationStillRunning = -3;

// Exit statuses with which pkexec reports that it did not run the program: the user
// dismissed the password dialog, or the user is not authorized (or no agent answered).
// An elevation command is read the same way. A program that itself exits with one of
// these is misread as not started; no program we run does.
constexpr int kElevationDismissedStatus = 126;
constexpr int kElevationRefusedStatus = 127;

// How a privileged run ended.
struct PrivilegedRunResult
{
    // kAuthorizationSucceeded: the program was started, and, when waited for, it ended
    // and its standard output was read to its end. kAuthorizationFailed: it could not
    // be started or the elevation was refused. kAuthorizationCancelled: the user
    // dismissed the password dialog. kAuthorizationStillRunning: it ran through an
    // elevation longer than Authorization::runTimeout().
    int result = kAuthorizationFailed;
    // The program's exit status; empty when not waited for, not started, or ended by
    // a signal.
    std::optional<int> exitStatus;
    // Its standard output (only when waited for), at most Authorization::kMaximumOutputBytes.
    QByteArray output;
    // It ran longer than Authorization::runTimeout(). Run directly (this process is
    // root), it was ended and result is kAuthorizationFailed. Run through an elevation,
    // result is kAuthorizationStillRunning: the elevation is told to end, but the
    // program it started as root cannot be ended by an ordinary user (nor is it known
    // whether it ended with the elevation), so it is left to finish by itself.
    bool timedOut = false;

    bool exitedSuccessfully() const { return result == kAuthorizationSucceeded && exitStatus == 0; }
};

// The right to run programs as root. Created once per transaction (or once per run
// outside transactions) and shared by the runs made with it. Immutable, so one
// authorization may serve several threads.
class Authorization
{
public:
    // How long a waited-for run may take, the password prompt included; a run that takes
    // longer is given up (see PrivilegedRunResult::timedOut). Long because a root
    // operation may be a big removal.
    static constexpr std::chrono::milliseconds kRunTimeout{60 * 60 * 1000};
    // The most of a program's standard output that is kept.
    static constexpr qsizetype kMaximumOutputBytes = 64 * 1024 * 1024;

    // The time-out in force (tests shorten it); zero restores the default.
    static std::chrono::milliseconds runTimeout();
    static void setRunTimeout(std::chrono::milliseconds timeout);

    enum class Method
    {
        Direct,           // already root
        Pkexec,           // through pkexec and polkit
        ElevationCommand, // through the command named by VANTREL_ELEVATE
    };

    // Creates an authorization for this process. Answers null, with *result set to
    // kAuthorizationFailed, when there is no way to become root here (not root, no
    // pkexec, no elevation command); otherwise *result is kAuthorizationSucceeded.
    // Creating asks nothing of the user: the system asks when a run needs it.
    static std::shared_ptr<const Authorization> create(int* result = nullptr);

    Method method() const { return m_method; }

    // The command line that starts program with arguments as root, program first.
    QStringList commandLine(const QString& program, const QStringList& arguments) const;

    // Runs program (an absolute path) as root with the arguments. With
    // waitUntilFinished, waits until the program ends (at most runTimeout()) and collects
    // its output and exit status; on the main thread the wait serves events other than
    // user input, the run itself going on another thread, so the main thread is never
    // blocked across the password prompt and the root operation. Without
    // waitUntilFinished, answers as soon as it was started (it keeps running after this
    // call, and whether the user then refused cannot be known). Its standard input is
    // empty; its error output goes to ours. Safe from any thread.
    PrivilegedRunResult execute(const QString& program, const QStringList& arguments,
                                bool waitUntilFinished) const;

private:
    Authorization(Method method, QStringList prefix) : m_method(method), m_prefix(std::move(prefix)) {}

    Method m_method;
    QStringList m_prefix; // what comes before the program on the command line
};

// The path of pkexec on this system.
QString pkexecPath();

} // namespace platform
