#pragma once

#include "tools/probe/Probe.h"

#include "core/model/VTRLModelObject.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class VTRLPathSearchController;

// Headless runs of the searches for the probe's `search NAME [ARGS...]` verb. Each search
// adds one row to the table, in a file of its own under verbs/:
//     static probe::SearchRegistration applications{{"applications",
//         "applications [--volumes JSON]", &prepareApplications, &applicationsFinished, &stopApplications}};
namespace probe {

struct SearchEntry
{
    QString name;  // the NAME of the verb's command line
    QString usage; // NAME and its arguments, for the usage text
    // Readies the search from the arguments after NAME, on the main thread, and answers its
    // controller; null (and *error set) for arguments it does not take.
    std::function<VTRLPathSearchController*(const QStringList& args, QString* error)> prepare;
    // What must also hold, beyond the search's DidStop, before its results are complete
    // (the applications search: the live query's first pass handled, the serial queue
    // idle). Empty: nothing more.
    std::function<bool()> finished;
    // Stops what the search runs beside its controller (watchers, a live query). May be empty.
    std::function<void()> stop;
    // The line of one published result, when the search has a quicker way to make the
    // same line than the generic description. Empty: describeObject(), with a plain
    // "path" for paths.
    std::function<QJsonObject(const VTRLModelObjectPtr& result)> describe = {};
    // How the process ends once the results are printed: Immediate for a search that,
    // once runSearch() destroyed its manager (which saves what the controllers keep and
    // waits for their queues), leaves nothing open or unwritten.
    Ending ending = Ending::Orderly;
    // The application the search runs in: Plain for a search that loads no icon and lays
    // out no text while it runs and prints.
    Application application = Application::Graphical;
};

// Adds a row to the table (a static object in the row's file).
struct SearchRegistration
{
    explicit SearchRegistration(SearchEntry entry);
};

// The rows, ordered by name.
std::vector<SearchEntry> searchTable();

// Runs one search: becomes its delegate, starts it, serves the main thread's events
// until it said DidStop and `finished` holds, hands each published result to `print` in
// sortKey() order (the row's `describe`, else describeObject() with a plain "path" for paths), then stops the
// search and its companions and destroys the search manager. False (and *error set)
// when `prepare` refused the arguments; the manager is destroyed all the same.
bool runSearch(const SearchEntry& entry, const QStringList& args,
               const std::function<void(const QJsonObject&)>& print, QString* error);

} // namespace probe
