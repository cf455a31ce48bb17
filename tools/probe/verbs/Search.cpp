// search NAME [ARGS...]: runs one search headless and prints what it published. Each
// search adds its row to the table (SearchRun.h).
#include "tools/probe/Probe.h"
#include "tools/probe/SearchRun.h"

#include <algorithm>
#include <optional>

namespace {

QString searchNames()
{
    QStringList usages;
    for (const probe::SearchEntry& entry : probe::searchTable())
        usages.append(entry.usage);
    return usages.isEmpty() ? QStringLiteral("none yet") : usages.join(QStringLiteral(" | "));
}

// Returns a copy of the row, because the table is a local vector and a pointer into it would
// dangle. An unknown name gives an empty optional.
std::optional<probe::SearchEntry> searchNamed(const QString& name)
{
    const std::vector<probe::SearchEntry> table = probe::searchTable();
    const auto entry = std::find_if(table.begin(), table.end(),
                                    [&](const probe::SearchEntry& row) { return row.name == name; });
    return entry == table.end() ? std::nullopt : std::optional(*entry);
}

int runSearchVerb(const QStringList& args)
{
    if (args.isEmpty())
        return probe::fail(
            QStringLiteral("usage: vantrel-probe search NAME [ARGS...] (searches: %1)").arg(searchNames()));
    const std::optional<probe::SearchEntry> entry = searchNamed(args.first());
    if (!entry)
        return probe::fail(
            QStringLiteral("unknown search: %1 (searches: %2)").arg(args.first(), searchNames()));
    QString error;
    // Only the arguments after the search's name are passed on. When the run is refused, its error
    // text is shown beside that search's usage.
    if (!probe::runSearch(*entry, args.mid(1), &probe::printJson, &error))
        return probe::fail(QStringLiteral("usage: vantrel-probe search %1 (%2)").arg(entry->usage, error));
    // The verb itself is registered with an orderly ending for all searches, so a search whose row
    // asks for an immediate one is ended here, after its run has returned.
    if (entry->ending == probe::Ending::Immediate)
        probe::endImmediately(probe::kDone);
    return probe::kDone;
}

// Takes the application kind from the named search's row. A missing or unknown name falls back to
// Graphical, and runSearchVerb then reports the mistake.
probe::Application searchApplication(const QStringList& args)
{
    const std::optional<probe::SearchEntry> entry = args.isEmpty() ? std::nullopt : searchNamed(args.first());
    return entry ? entry->application : probe::Application::Graphical;
}

probe::Registration search{"search", "search NAME [ARGS...]", &runSearchVerb, probe::Ending::Orderly,
                           &searchApplication};

} // namespace
