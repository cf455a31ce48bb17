#include "platform/proc/ToolRun.h"

#include "platform/proc/MainQueue.h"
#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <limits>
#include <memory>

namespace platform {

namespace {

// How long a run waits before it looks at its cancel flag again and takes the output
// read meanwhile (which bounds what piles up in between).
constexpr std::chrono::milliseconds kSlice{50};
// How long a killed program is given to go.
constexpr int kKillWaitMs = 5000;

int waitSlice(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds most)
{
    const auto remaining =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::clamp<qint64>(std::min(remaining, most).count(), 0, std::numeric_limits<int>::max()));
}

// Ends a program that overran. One that will not die here (it runs as root through an
// elevation) goes to the main thread, which reaps it whenever it ends.
void endProcess(std::unique_ptr<QProcess> process, const QString& program)
{
    process->kill();
    if (process->waitForFinished(kKillWaitMs))
        return;
    systemLog(QStringLiteral("%1 did not end when told to; left to end by itself").arg(program));
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return (void)process.release(); // nobody to reap it: the kernel does at our exit
    QProcess* orphan = process.release();
    QObject::disconnect(orphan, nullptr, nullptr, nullptr);
    orphan->moveToThread(app->thread());
    QObject::connect(orphan, &QProcess::finished, orphan, &QObject::deleteLater);
}

} // namespace

ToolRun ToolRun::run(const QString& program, const QStringList& arguments, const Options& options)
{
    ToolRun result;
    MainQueue::runOffMainThread([&] { result = runHere(program, arguments, options); });
    return result;
}

ToolRun ToolRun::runHere(const QString& program, const QStringList& arguments, const Options& options)
{
    ToolRun run;
    if (program.isEmpty())
        return run;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    const auto cancelled = [&] { return options.cancel && options.cancel->load(); };

    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(options.standardInput < 0
                                      ? QProcess::nullDevice()
                                      : QStringLiteral("/proc/self/fd/%1").arg(options.standardInput));
    if (!options.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : options.environment) {
            const qsizetype equals = entry.indexOf(QLatin1Char('='));
            if (equals > 0)
                environment.insert(entry.left(equals), entry.mid(equals + 1));
        }
        process->setProcessEnvironment(environment);
    }
    if (options.forwardErrorOutput)
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(waitSlice(deadline, options.timeout)))
        return run;

    // The process reads its output as it comes while it is waited for, so output beyond
    // what a pipe holds never stalls it; each slice's share is taken and bounded.
    const auto take = [&] {
        const QByteArray chunk = process->readAllStandardOutput();
        if (run.output.size() < options.maximumOutput)
            run.output += chunk.left(options.maximumOutput - run.output.size());
    };
    for (;;) {
        if (cancelled() || std::chrono::steady_clock::now() >= deadline) {
            run.ending = cancelled() ? Ending::Cancelled : Ending::TimedOut;
            take();
            endProcess(std::move(process), program);
            return run;
        }
        const bool ended = process->waitForFinished(waitSlice(deadline, kSlice));
        take();
        if (ended || process->state() == QProcess::NotRunning)
            break;
    }
    if (process->exitStatus() == QProcess::NormalExit && process->error() != QProcess::FailedToStart) {
        run.ending = Ending::Exited;
        run.exitStatus = process->exitCode();
    } else {
        run.ending = Ending::Crashed;
    }
    return run;
}

} // namespace platform
