/*
 * Keeps a table of searches that other files fill through static SearchRegistration objects, and
 * runs one of them to its end without a window. runSearch() gets a controller from the row's
 * `prepare`, starts it, and serves the calling thread's events until the search has ended. Only
 * then does it read and print the results. The shutdown that follows goes from the listener and
 * the controller to the companions and last the shared manager.
 */
#include "tools/probe/SearchRun.h"

#include "tools/probe/ArchiveJson.h"

#include "core/model/VTRLPath.h"
#include "core/search/VTRLPathSearchController.h"
#include "core/search/VTRLPathSearchControllerDelegate.h"
#include "core/search/VTRLPathSearchControllerManager.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace probe {

namespace {

// How often the wait looks at `finished`, which may change on another thread without
// any event reaching this one.
constexpr std::chrono::milliseconds kFinishedPoll{10};

std::vector<SearchEntry>& table()
{
    // Built on first use, since a registration in another file may run before this file's own
    // statics are set up.
    static std::vector<SearchEntry> rows;
    return rows;
}

// Hears the search's end.
class StopListener : public VTRLPathSearchControllerDelegate
{
public:
    // Additions and removals are ignored: the results are read in one go after the end.
    void pathSearchControllerDidAddResult(VTRLPathSearchController*, const VTRLModelObjectPtr&) override {}
    void pathSearchControllerDidRemoveResult(VTRLPathSearchController*, const VTRLModelObjectPtr&) override {}
    void pathSearchControllerDidStop(VTRLPathSearchController*) override { stopped = true; }
    bool stopped = false;
};

QJsonObject describeResult(const VTRLModelObjectPtr& result)
{
    QJsonObject line = describeObject(result);
    if (const auto path = std::dynamic_pointer_cast<VTRLPath>(result))
        line.insert(QStringLiteral("path"), path->url().toLocalFile());
    return line;
}

} // namespace

SearchRegistration::SearchRegistration(SearchEntry entry)
{
    table().push_back(std::move(entry));
}

std::vector<SearchEntry> searchTable()
{
    // Sorts a copy, because the table itself holds the rows in whatever order the static objects
    // were constructed.
    std::vector<SearchEntry> rows = table();
    std::sort(rows.begin(), rows.end(),
              [](const SearchEntry& a, const SearchEntry& b) { return a.name < b.name; });
    return rows;
}

bool runSearch(const SearchEntry& entry, const QStringList& args,
               const std::function<void(const QJsonObject&)>& print, QString* error)
{
    VTRLPathSearchController* controller = entry.prepare ? entry.prepare(args, error) : nullptr;
    if (!controller) {
        VTRLPathSearchControllerManager::destroy();
        return false;
    }
    StopListener listener;
    // The listener must be in place before the start, or an early DidStop would go unheard and the
    // wait would never end.
    controller->addDelegate(&listener);
    controller->startSearch();

    // The probe runs no event loop of its own: the wait serves the main thread's events,
    // so the search's work that needs it gets done.
    QTimer poll;
    // WaitForMoreEvents sleeps until an event comes; this timer supplies one every 10 ms, so
    // `finished` is asked again even when nothing else happens.
    poll.start(kFinishedPoll);
    while (!listener.stopped || (entry.finished && !entry.finished()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    poll.stop();

    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(controller->results()))
        print(entry.describe ? entry.describe(result) : describeResult(result));

    // The listener lives on this stack frame, so it is taken off before the function returns.
    controller->removeDelegate(&listener);
    controller->stopSearch();
    // Runs while the manager still exists, since a `stop` may reach its watcher through the
    // controller.
    if (entry.stop)
        entry.stop();
    VTRLPathSearchControllerManager::destroy();
    return true;
}

} // namespace probe
