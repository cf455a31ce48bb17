// search applications [--volumes JSON] [--stats]: the applications search's row of the
// `search` table. JSON maps volume uuids to the folders searched on each (paths or file
// URLs); an empty list searches the whole volume: {"<uuid>": []}. Without it the search
// has no volumes (the query's default scopes, no folder scans).
//
// The list is printed once the run has stopped, the live query's first pass has been
// handled and the serial queue is idle (every size computed). With --stats a first line
// {"stats": {"applications", "listMilliseconds", "sizeMilliseconds"}} gives the time from
// the start to the complete list, and the time of one more size calculation of each
// listed application, measured here. Each record's line adds to its description "kind"
// (App, DesktopEntry, AppImage, Flatpak, OptTree), "protection" (the mask) and "parts".
#include "tools/probe/SearchRun.h"

#include "core/model/VTRLApplicationBundle.h"
#include "core/search/VTRLApplicationSizeCalculationOperation.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/engine/VTRLPathSearchOperationQueue.h"

#include "tools/probe/ArchiveJson.h"
#include "tools/probe/Probe.h"

#include "platform/plist/Bundle.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

struct Run
{
    VTRLApplicationsSearchController* controller = nullptr;
    bool stats = false;
    QElapsedTimer clock;
    std::optional<double> listMilliseconds;
    bool done = false;
};

Run& current()
{
    static Run run;
    return run;
}

std::optional<VTRLApplicationsSearchController::SearchVolumes> parseVolumes(const QString& text,
                                                                            QString* error)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parse);
    if (!document.isObject()) {
        *error = QStringLiteral("--volumes takes a JSON object of volume uuids to lists of folders");
        return std::nullopt;
    }
    VTRLApplicationsSearchController::SearchVolumes volumes;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isArray()) {
            *error = QStringLiteral("the folders of volume %1 are not a list").arg(it.key());
            return std::nullopt;
        }
        QList<QUrl> folders;
        for (const QJsonValue& folder : it.value().toArray()) {
            const QString path = folder.toString();
            if (path.isEmpty()) {
                *error = QStringLiteral("a folder of volume %1 is not a path").arg(it.key());
                return std::nullopt;
            }
            folders << (path.startsWith(QLatin1String("file:")) ? QUrl(path) : probe::fileURL(path));
        }
        volumes.insert(it.key(), folders);
    }
    return volumes;
}

VTRLPathSearchController* prepareApplications(const QStringList& args, QString* error)
{
    Run& run = current();
    run = Run{};
    std::optional<VTRLApplicationsSearchController::SearchVolumes> volumes;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--volumes") && i + 1 < args.size()) {
            volumes = parseVolumes(args[++i], error);
            if (!volumes)
                return nullptr;
        } else if (args[i] == QLatin1String("--stats")) {
            run.stats = true;
        } else {
            *error = QStringLiteral("unknown argument %1").arg(args[i]);
            return nullptr;
        }
    }
    run.controller = VTRLApplicationsSearchController::controller<VTRLApplicationsSearchController>();
    run.controller->setSearchVolumes(volumes);
    run.clock.start();
    return run.controller;
}

// Each listed application's size once more, timed.
void printStats(const Run& run)
{
    QElapsedTimer sizing;
    sizing.start();
    const VTRLApplicationSizeCalculationOperation calculation;
    qint64 applications = 0;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(run.controller->results())) {
        if (const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result)) {
            calculation.calculateSizeOfApplicationAtURL(application->url());
            ++applications;
        }
    }
    const double sizeMilliseconds = sizing.nsecsElapsed() / 1e6;
    probe::printJson(
        {{QStringLiteral("stats"), QJsonObject{{QStringLiteral("applications"), applications},
                                               {QStringLiteral("listMilliseconds"), *run.listMilliseconds},
                                               {QStringLiteral("sizeMilliseconds"), sizeMilliseconds}}}});
}

bool applicationsFinished()
{
    Run& run = current();
    VTRLApplicationsSearchController* search = run.controller;
    if (run.done)
        return true;
    if (!search || search->isRunning() || !search->didRun() || search->isGatheringApplications())
        return false;
    if (!run.listMilliseconds)
        run.listMilliseconds = run.clock.nsecsElapsed() / 1e6;
    if (VTRLPathSearchControllerManager::manager()->ioOperationQueue()->operationCount() > 0)
        return false;
    if (run.stats)
        printStats(run);
    run.done = true;
    return true;
}

// The record's description, a plain "path", and what kind of application it is, its
// protection mask and its parts (the paths that belong to it besides its own item).
QJsonObject describeApplication(const VTRLModelObjectPtr& result)
{
    QJsonObject line = probe::describeObject(result);
    const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result);
    if (!application)
        return line;
    const QString path = application->url().toLocalFile();
    const platform::Bundle bundle = platform::Bundle::atPath(path);
    line.insert(QStringLiteral("path"), path);
    line.insert(QStringLiteral("kind"),
                bundle.isValid() ? platform::Bundle::kindName(bundle.kind()) : QJsonValue(QJsonValue::Null));
    line.insert(QStringLiteral("protection"), application->pathProtection());
    line.insert(QStringLiteral("parts"), QJsonArray::fromStringList(bundle.parts()));
    return line;
}

probe::SearchRegistration applications{{QStringLiteral("applications"),
                                        QStringLiteral("applications [--volumes JSON] [--stats]"),
                                        &prepareApplications,
                                        &applicationsFinished,
                                        {},
                                        &describeApplication}};

} // namespace
