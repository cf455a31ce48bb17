/*
 * Settles one way to gain root when an authorization is created and keeps it as a command prefix
 * that later runs put before their program. create() prefers the elevation command from the
 * environment, then this process's own root rights, then pkexec. execute() joins prefix, program
 * and arguments, starts the first word of that list, and translates the way it ended into a result
 * code. The time-out is shared by all authorizations; it is atomic and read once for each
 * waited-for run.
 */
#include "platform/proc/Authorization.h"

#include "platform/proc/ToolRun.h"
#include "platform/system/SystemLog.h"

#include <QFileInfo>
#include <QProcess>

#include <atomic>

#include <unistd.h>

namespace platform {

namespace {

constexpr char kElevateVariable[] = "VANTREL_ELEVATE";

std::atomic<qint64> s_runTimeoutMs{Authorization::kRunTimeout.count()};

} // namespace

std::chrono::milliseconds Authorization::runTimeout()
{
    return std::chrono::milliseconds(s_runTimeoutMs.load());
}

void Authorization::setRunTimeout(std::chrono::milliseconds timeout)
{
    // Negative values restore the default just as zero does, so the stored time-out is always
    // positive.
    s_runTimeoutMs = timeout.count() > 0 ? timeout.count() : kRunTimeout.count();
}

QString pkexecPath()
{
    return QStringLiteral("/usr/bin/pkexec");
}

std::shared_ptr<const Authorization> Authorization::create(int* result)
{
    // Each return of create() passes through here, so *result and the returned pointer cannot
    // disagree.
    auto answer = [result](std::shared_ptr<const Authorization> authorization) {
        if (result)
            *result = authorization ? kAuthorizationSucceeded : kAuthorizationFailed;
        return authorization;
    };

    const QString elevate = qEnvironmentVariable(kElevateVariable).trimmed();
    if (!elevate.isEmpty()) {
        // "sudo -E" becomes the prefix {sudo, -E}. A value that yields no word at all fails the
        // creation; it does not fall back to pkexec.
        const QStringList prefix = QProcess::splitCommand(elevate);
        if (prefix.isEmpty())
            return answer(nullptr);
        return answer(
            std::shared_ptr<const Authorization>(new Authorization(Method::ElevationCommand, prefix)));
    }
    if (geteuid() == 0)
        return answer(std::shared_ptr<const Authorization>(new Authorization(Method::Direct, {})));
    if (QFileInfo(pkexecPath()).isExecutable())
        return answer(
            std::shared_ptr<const Authorization>(new Authorization(Method::Pkexec, {pkexecPath()})));
    systemLog(QStringLiteral("No way to run programs as root: pkexec is missing"));
    return answer(nullptr);
}

QStringList Authorization::commandLine(const QString& program, const QStringList& arguments) const
{
    // With the prefix {sudo, -E}, program /bin/rm and argument x this gives sudo -E /bin/rm x; a
    // direct run has an empty prefix, so the program itself comes first.
    QStringList line = m_prefix;
    line << program << arguments;
    return line;
}

PrivilegedRunResult Authorization::execute(const QString& program, const QStringList& arguments,
                                           bool waitUntilFinished) const
{
    PrivilegedRunResult run;
    if (program.isEmpty())
        return run;
    QStringList line = commandLine(program, arguments);
    const QString first = line.takeFirst();

    if (!waitUntilFinished) {
        // Detached, so that the program outlives this call and is reaped by someone else.
        QProcess process;
        process.setProgram(first);
        process.setArguments(line);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        // Success means that the first word of the line was started, which behind an elevation is
        // the elevation command and not yet the program.
        run.result = process.startDetached() ? kAuthorizationSucceeded : kAuthorizationFailed;
        return run;
    }

    ToolRun::Options options;
    options.timeout = runTimeout();
    options.maximumOutput = kMaximumOutputBytes;
    const ToolRun tool = ToolRun::run(first, line, options);
    if (tool.ending == ToolRun::Ending::NotStarted)
        return run;
    if (tool.ending == ToolRun::Ending::TimedOut) {
        // What was ended is the elevation command at most: the program it started as
        // root may go on.
        const bool mayGoOn = m_method != Method::Direct;
        systemLog(QStringLiteral("Running %1 as root timed out after %2 s%3")
                      .arg(program)
                      .arg(options.timeout.count() / 1000.0)
                      .arg(mayGoOn ? QStringLiteral("; it may still be running") : QString()));
        run.timedOut = true;
        run.result = mayGoOn ? kAuthorizationStillRunning : kAuthorizationFailed;
        return run;
    }
    run.output = tool.output;
    run.exitStatus = tool.exitStatus;

    // A direct run has no elevation in front, so 126 and 127 are then the program's own statuses
    // and are passed on.
    if (m_method != Method::Direct && run.exitStatus &&
        (*run.exitStatus == kElevationDismissedStatus || *run.exitStatus == kElevationRefusedStatus)) {
        const bool dismissed = *run.exitStatus == kElevationDismissedStatus;
        systemLog(QStringLiteral("Running %1 as root was %2")
                      .arg(program, dismissed ? QStringLiteral("cancelled") : QStringLiteral("refused")));
        run.result = dismissed ? kAuthorizationCancelled : kAuthorizationFailed;
        run.exitStatus.reset();
        run.output.clear();
        return run;
    }
    // The exit status plays no part here: a program that exits with 1 still gives
    // kAuthorizationSucceeded, and exitedSuccessfully() tells the difference.
    run.result = kAuthorizationSucceeded;
    return run;
}

} // namespace platform
