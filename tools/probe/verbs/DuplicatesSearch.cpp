// search duplicates [--stats] [PATH...]: the groups of identical files and packages in the
// folders (default: the user's content folders), each with its members, printed once the
// run has ended and every member has reached its group. With --stats a last line
// {"groups": N, "milliseconds": T} gives the run's own time, without the program's start.
#include "Probe.h"
#include "SearchRun.h"

#include "search/VTRLDuplicateFilesSearchController.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <optional>

namespace {

struct Timing
{
    bool wanted = false;
    QElapsedTimer clock;
    std::optional<qint64> milliseconds;
    VTRLPathSearchController* controller = nullptr;
};

Timing& timing()
{
    static Timing t;
    return t;
}

VTRLPathSearchController* prepareDuplicates(const QStringList& args, QString* error)
{
    QList<QUrl> folders;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--stats")) {
            timing().wanted = true;
            continue;
        }
        if (arg.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unknown option %1").arg(arg);
            return nullptr;
        }
        if (!QFileInfo(arg).isDir()) {
            *error = QStringLiteral("not a folder: %1").arg(arg);
            return nullptr;
        }
        folders.append(probe::fileURL(arg));
    }
    auto* controller = VTRLPathSearchController::controller<VTRLDuplicateFilesSearchController>();
    if (!folders.isEmpty())
        controller->setSearchDirectories(folders);
    timing().controller = controller;
    timing().clock.start();
    return controller;
}

// Called first once the run said DidStop: the end of the timed part.
bool duplicatesFinished()
{
    if (!timing().milliseconds)
        timing().milliseconds = timing().clock.elapsed();
    return true;
}

void stopDuplicates()
{
    if (timing().wanted && timing().controller)
        probe::printJson({{QStringLiteral("groups"), qint64(timing().controller->results().size())},
                          {QStringLiteral("milliseconds"), timing().milliseconds.value_or(0)}});
    timing().controller = nullptr;
}

probe::SearchRegistration duplicates{{QStringLiteral("duplicates"),
                                      QStringLiteral("duplicates [--stats] [PATH...]"), &prepareDuplicates,
                                      &duplicatesFinished, &stopDuplicates}};

} // namespace
