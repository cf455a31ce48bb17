/*
 * Settles on one way to run programs as root, then runs them that way. create() picks the method
 * once and stores it with a command prefix; commandLine() puts that prefix before a program and
 * its arguments, and execute() starts the resulting line, either detached or waiting for output
 * and exit status. The method matters again after a waited run, when a refusal by the elevation
 * tool must be told apart from the program's own exit status.
 */
#include "platform/Authorization.h"

#include "platform/SystemLog.h"

#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace platform {

namespace {

constexpr char kElevateVariable[] = "VANTREL_ELEVATE";

} // namespace

QString pkexecPath()
{
    return QStringLiteral("/usr/bin/pkexec");
}

std::shared_ptr<const Authorization> Authorization::create(int* result)
{
    auto answer = [result](std::shared_ptr<const Authorization> authorization) {
        if (result)
            *result = authorization ? kAuthorizationSucceeded : kAuthorizationFailed;
        return authorization;
    };

    const QString elevate = qEnvironmentVariable(kElevateVariable).trimmed();
    // The variable wins even when the process is already root. A value such as "sudo -n" becomes
    // the prefix {sudo, -n}; one that splits into no words fails here instead of falling back to
    // the ways below.
    if (!elevate.isEmpty()) {
        const QStringList prefix = QProcess::splitCommand(elevate);
        if (prefix.isEmpty())
            return answer(nullptr);
        return answer(std::shared_ptr<const Authorization>(new Authorization(Method::ElevationCommand, prefix)));
    }
    if (geteuid() == 0)
        return answer(std::shared_ptr<const Authorization>(new Authorization(Method::Direct, {})));
    if (QFileInfo(pkexecPath()).isExecutable())
        return answer(std::shared_ptr<const Authorization>(new Authorization(Method::Pkexec, {pkexecPath()})));
    systemLog(QStringLiteral("No way to run programs as root: pkexec is missing"));
    return answer(nullptr);
}

QStringList Authorization::commandLine(const QString& program, const QStringList& arguments) const
{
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
    // The first element is what gets started: the program itself when the prefix is empty,
    // otherwise the elevation tool, which receives the program as an argument.
    QStringList line = commandLine(program, arguments);
    QProcess process;
    process.setProgram(line.takeFirst());
    process.setArguments(line);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    if (!waitUntilFinished) {
        // Detached, so that the program outlives this call and is reaped by someone else.
        process.setStandardOutputFile(QProcess::nullDevice());
        run.result = process.startDetached() ? kAuthorizationSucceeded : kAuthorizationFailed;
        return run;
    }

    process.start();
    if (!process.waitForStarted(-1))
        return run;
    process.waitForFinished(-1);
    if (process.error() == QProcess::FailedToStart)
        return run;
    run.output = process.readAllStandardOutput();
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitStatus = process.exitCode();

    // With Direct no tool stands in between, so the same two statuses belong to the program and
    // are passed on.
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
    // Success means that the program was run. A non-zero exit status still ends up here, for the
    // caller to judge from exitStatus.
    run.result = kAuthorizationSucceeded;
    return run;
}

} // namespace platform
