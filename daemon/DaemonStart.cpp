/*
 * Decides whether this process may serve as the daemon and, if so, runs it until it is told to
 * stop. The check compares the executable with the installed one and the process id with that of
 * the installed job. A process that fails it starts the installer for the console user and ends
 * with status 1. Otherwise run() blocks the termination signal, builds the application and the
 * controller, and publishes the controller in g_delegate, through which the signal handler reaches
 * it.
 */
#include "daemon/DaemonStart.h"

#include "daemon/TerminationSignal.h"
#include "daemon/VTRLController.h"

#include "core/daemon/VTRLDaemonManager.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/proc/ChildProcess.h"
#include "platform/proc/ConsoleUser.h"
#include "platform/proc/Launcher.h"
#include "platform/proc/ProcessTable.h"
#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>

#include <unistd.h>

namespace DaemonStart {

namespace {

// The controller of the running daemon ("the application's delegate"); main thread.
VTRLController* g_delegate = nullptr;

} // namespace

QString runningExecutablePath()
{
    return platform::executablePath(::getpid());
}

bool isInstalledDaemonExecutable(const QString& path)
{
    const QString running = QFileInfo(path).canonicalFilePath();
    const QString installed = QFileInfo(VTRLDaemonManager::installedExecutablePath()).canonicalFilePath();
    // A missing file has an empty canonical path; without the first test, two missing files would
    // count as the same one.
    return !running.isEmpty() && running == installed;
}

bool isRootProcess(pid_t pid)
{
    const std::optional<platform::ProcessInfo> info = platform::processInfo(pid);
    return info && info->uid == 0;
}

bool isStartedByLaunchd(pid_t pid)
{
    const std::optional<platform::ProcessInfo> info = platform::processInfo(pid);
    // The real uid is checked as well, so a program that gained root through a set-uid bit, with
    // effective uid 0 but real uid 1000, is refused.
    if (!info || info->uid != 0 || info->realUid != 0)
        return false;
    const std::optional<platform::Launcher::Job> job =
        platform::Launcher::readJob(VTRLDaemonManager::jobFileURL().toLocalFile());
    // The pid itself has to match, so a child process of the job does not pass.
    return job && platform::Launcher::runningJobPid(job->label) == pid;
}

bool shouldRunAsDaemon()
{
    return isInstalledDaemonExecutable(runningExecutablePath()) && isStartedByLaunchd(::getpid());
}

bool launchLoggingServiceInstaller()
{
    const QString bundleName = QString::fromLatin1(VTRLDaemonManager::kInstallerBundleName);
    // Only the last suffix is cut, so "Vantrel Logging Service Installer.app" yields the name of
    // the executable inside the bundle.
    const QString name = QFileInfo(bundleName).completeBaseName();
    const QString installer = QFileInfo(runningExecutablePath()).path() + u'/' + bundleName +
                              QStringLiteral("/Contents/MacOS/") + name;
    return platform::ChildProcess::startAsConsoleUser(installer, {}).started;
}

void handleTerminationSignal(int /*signal*/)
{
    // Null before the controller exists and once the event loop has ended; a signal handled then
    // does nothing.
    if (g_delegate)
        g_delegate->terminate();
}

int run(int argc, char** argv)
{
    // Whoever installed or started the daemon is not the user at the console, and
    // nothing the daemon starts is to believe otherwise.
    platform::setRootService(true);
    ::unsetenv("PKEXEC_UID");
    ::unsetenv("SUDO_UID");

    if (!shouldRunAsDaemon()) {
        platform::systemLog(QStringLiteral("VantrelDaemon runs only as the installed logging service; "
                                           "its installer is offered instead"));
        // The result is not used: the status is 1 whether or not the installer could be started.
        launchLoggingServiceInstaller();
        return 1;
    }

    // Before any thread exists, so that every thread has it blocked.
    TerminationSignal::block();
    VTRLController::takeIntervalsFromEnvironment();
    QCoreApplication application(argc, argv);
    int status = 0;
    {
        VTRLController controller;
        g_delegate = &controller;
        const TerminationSignal termination(&handleTerminationSignal);
        if (!termination.isValid())
            platform::systemLog(QStringLiteral("VantrelDaemon cannot read its termination signal; it stops "
                                               "only when killed"));
        QObject::connect(&controller, &VTRLController::applicationShouldTerminate, &application,
                         &QCoreApplication::quit);
        controller.awakeFromNib();
        status = application.exec();
        // Cleared while the controller still exists, so the handler cannot reach a destroyed one.
        // The block then destroys the termination object before the controller, in reverse order
        // of their creation.
        g_delegate = nullptr;
    }
    // Every observer of the stop notice learns who sent it before the sender is gone.
    platform::DistributedNotificationCenter::flushBeforeExit();
    return status;
}

} // namespace DaemonStart
