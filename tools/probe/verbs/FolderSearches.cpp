// The searches of folders the user picks (default: the user's content folders):
//   search duplicates [--stats] [PATH...]   the groups of identical files and packages,
//       each with its members, printed once the run has ended and every member has reached
//       its group; with --stats a last line {"groups": N, "milliseconds": T} gives the
//       run's own time, without the program's start.
//   search empty [PATH...]                  the empty folders, each with its path.
#include "tools/probe/Probe.h"
#include "tools/probe/SearchRun.h"

#include "core/search/VTRLDuplicateFilesSearchController.h"
#include "core/search/VTRLEmptyFoldersSearchController.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <optional>

namespace {

// Readies the search with the folders of the arguments (none: its defaults). `option`
// is called for each argument that starts with "--" and answers whether it takes it.
template <class Search>
VTRLPathSearchController* prepareFolderSearch(const QStringList& args, QString* error,
                                              const std::function<bool(const QString&)>& option = {})
{
    QList<QUrl> folders;
    for (const QString& arg : args) {
        if (arg.startsWith(QLatin1String("--"))) {
            if (option && option(arg))
                continue;
            *error = QStringLiteral("unknown option %1").arg(arg);
            return nullptr;
        }
        if (!QFileInfo(arg).isDir()) {
            *error = QStringLiteral("not a folder: %1").arg(arg);
            return nullptr;
        }
        folders.append(probe::fileURL(arg));
    }
    auto* controller = VTRLPathSearchController::controller<Search>();
    if (!folders.isEmpty())
        controller->setSearchDirectories(folders);
    return controller;
}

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
    VTRLPathSearchController* controller =
        prepareFolderSearch<VTRLDuplicateFilesSearchController>(args, error, [](const QString& option) {
            timing().wanted = timing().wanted || option == QLatin1String("--stats");
            return option == QLatin1String("--stats");
        });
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

VTRLPathSearchController* prepareEmptyFolders(const QStringList& args, QString* error)
{
    return prepareFolderSearch<VTRLEmptyFoldersSearchController>(args, error);
}

// The run leaves nothing open or unwritten once its manager is gone, so it ends without
// Qt's tear-down. Neither search loads an icon or lays out text while the probe runs it.
probe::SearchRegistration duplicates{{QStringLiteral("duplicates"),
                                      QStringLiteral("duplicates [--stats] [PATH...]"),
                                      &prepareDuplicates,
                                      &duplicatesFinished,
                                      &stopDuplicates,
                                      {},
                                      probe::Ending::Immediate,
                                      probe::Application::Plain}};
probe::SearchRegistration empty{{QStringLiteral("empty"),
                                 QStringLiteral("empty [PATH...]"),
                                 &prepareEmptyFolders,
                                 {},
                                 {},
                                 {},
                                 probe::Ending::Orderly,
                                 probe::Application::Plain}};

} // namespace
