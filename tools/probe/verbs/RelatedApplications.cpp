// related-apps FILE [--community]: the applications the file or folder at FILE belongs to,
// one line per application in path order: its description (source, rating ...) with
// "path". With --community the community service is asked too.
#include "tools/probe/ArchiveJson.h"
#include "tools/probe/Probe.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/search/VTRLPathSearchControllerManager.h"
#include "core/search/VTRLRelatedApplicationsSearchController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>

namespace {

// Accepts one path and an optional flag, starts an asynchronous search and waits for its callback
// before printing. The refusals for bad usage and a missing file come before the controller is
// obtained, so they have no managers to tear down.
int runRelatedApplications(const QStringList& args)
{
    QString file;
    bool community = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--community"))
            community = true;
        else if (file.isEmpty() && !arg.startsWith(QLatin1String("--")))
            file = arg;
        else
            return probe::usage("related-apps");
    }
    if (file.isEmpty())
        return probe::usage("related-apps");
    const QUrl url = probe::fileURL(file);
    const QFileInfo info(url.toLocalFile());
    // exists() follows links, so it is false for a link whose target is gone. The second test lets
    // such a link through, as the link itself can still belong to an application.
    if (!info.exists() && !info.isSymLink())
        return probe::failed(QStringLiteral("nothing there"), url.toLocalFile());

    using Related = VTRLRelatedApplicationsSearchController;
    auto* search = VTRLBasePathSearchController::controller<Related>();
    bool done = false;
    std::optional<Related::RelatedApplicationSet> found;
    search->searchRelatedApplicationsForFileAtURL(
        url, community, [&](const std::optional<Related::RelatedApplicationSet>& set) {
            found = set;
            done = true;
        });
    // `found` and `done` are locals written by the callback, so the function must not return
    // before it has run.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // A search that completes without a set prints no line, just like one with an empty set, and
    // the verb still reports done.
    if (found)
        for (const auto& application : VTRLSortedMembers(*found)) {
            QJsonObject line = probe::describeObject(application);
            line.insert(QStringLiteral("path"), application->url().toLocalFile());
            probe::printJson(line);
        }
    // Taken down only after the last line is printed; the search pointer must not be used from
    // here on.
    VTRLPathSearchControllerManager::destroy();
    VTRLDaemonManager::destroy();
    return probe::kDone;
}

const probe::Registration relatedApps{"related-apps", "related-apps FILE [--community]",
                                      &runRelatedApplications};

} // namespace
