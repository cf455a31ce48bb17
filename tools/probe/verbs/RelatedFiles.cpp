// related APP [--community] [--stats]: the related files of the application at APP (a
// bundle, or any of the desktop's kinds: an entry, an AppImage, ...), as the uninstall
// offers them. One line per record, each parent before its children, top-level
// records in path order: the record's description (source, type, rating, hideChildren
// ...) with "path" and "parent" (the parent's path, or null). With --stats only
// {"stats": {"records", "milliseconds", "spotlightMilliseconds"}}: the search's own time,
// from its start to its completion, and the part of it the metadata query took.
#include "tools/probe/ArchiveJson.h"
#include "tools/probe/Probe.h"

#include "core/daemon/VTRLDaemonManager.h"
#include "core/model/VTRLApplicationBundle.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/search/VTRLPathSearchControllerManager.h"

#include "platform/plist/Bundle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>

#include <atomic>

namespace {

// The applications search, with the metadata query's share of the run timed.
class TimedApplicationsSearch : public VTRLApplicationsSearchController
{
public:
    using VTRLApplicationsSearchController::VTRLApplicationsSearchController;

    void fetchRelatedFilesFromSpotlight(const VTRLApplicationBundlePtr& application,
                                        RelatedFileMap& relatedFiles) override
    {
        QElapsedTimer clock;
        clock.start();
        VTRLApplicationsSearchController::fetchRelatedFilesFromSpotlight(application, relatedFiles);
        spotlightNanoseconds += clock.nsecsElapsed();
    }

    std::atomic<qint64> spotlightNanoseconds{0};
};

void printTree(const QList<VTRLRelatedFilePtr>& files, const VTRLRelatedFilePtr& parent, qint64* count)
{
    for (const VTRLRelatedFilePtr& file : files) {
        QJsonObject line = probe::describeObject(file);
        line.insert(QStringLiteral("path"), file->url().toLocalFile());
        line.insert(QStringLiteral("parent"),
                    parent ? QJsonValue(parent->url().toLocalFile()) : QJsonValue());
        if (count)
            ++*count;
        else
            probe::printJson(line);
        printTree(file->children(), file, count);
    }
}

int runRelated(const QStringList& args)
{
    QString application;
    bool community = false;
    bool stats = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--community"))
            community = true;
        else if (arg == QLatin1String("--stats"))
            stats = true;
        else if (application.isEmpty() && !arg.startsWith(QLatin1String("--")))
            application = arg;
        else
            return probe::usage("related");
    }
    if (application.isEmpty())
        return probe::usage("related");
    const QUrl url = probe::fileURL(application);
    // A bundle is a folder; the desktop's applications are also entries, AppImage files,
    // deployments and trees.
    if (!QFileInfo(url.toLocalFile()).isDir() && !platform::Bundle::atURL(url).isValid())
        return probe::failed(QStringLiteral("no application there"), url.toLocalFile());

    auto* search = VTRLBasePathSearchController::controller<TimedApplicationsSearch>();
    bool done = false;
    VTRLApplicationBundlePtr searched;
    QElapsedTimer clock;
    clock.start();
    search->searchRelatedFilesForApplicationAtURL(url, community, {},
                                                  [&](const VTRLApplicationBundlePtr& found) {
                                                      searched = found;
                                                      done = true;
                                                  });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double milliseconds = clock.nsecsElapsed() / 1e6;

    QList<VTRLRelatedFilePtr> tops;
    if (searched && searched->relatedFiles())
        tops = VTRLSortedMembers(*searched->relatedFiles());
    if (stats) {
        qint64 records = 0;
        printTree(tops, {}, &records);
        probe::printJson(
            {{QStringLiteral("stats"), QJsonObject{{QStringLiteral("records"), records},
                                                   {QStringLiteral("milliseconds"), milliseconds},
                                                   {QStringLiteral("spotlightMilliseconds"),
                                                    search->spotlightNanoseconds.load() / 1e6}}}});
    } else {
        printTree(tops, {}, nullptr);
    }
    VTRLPathSearchControllerManager::destroy();
    VTRLDaemonManager::destroy();
    return probe::kDone;
}

const probe::Registration related{"related", "related APP [--community] [--stats]", &runRelated};

} // namespace
