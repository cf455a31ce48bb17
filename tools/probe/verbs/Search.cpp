// search NAME [ARGS...]: runs one search headless and prints what it published. Each
// search adds its row to the table (SearchRun.h).
#include "tools/probe/Probe.h"
#include "tools/probe/SearchRun.h"

#include <algorithm>

namespace {

QString searchNames()
{
    QStringList usages;
    for (const probe::SearchEntry& entry : probe::searchTable())
        usages.append(entry.usage);
    return usages.isEmpty() ? QStringLiteral("none yet") : usages.join(QStringLiteral(" | "));
}

int runSearchVerb(const QStringList& args)
{
    if (args.isEmpty())
        return probe::fail(
            QStringLiteral("usage: vantrel-probe search NAME [ARGS...] (searches: %1)").arg(searchNames()));
    const std::vector<probe::SearchEntry> table = probe::searchTable();
    const auto entry = std::find_if(table.begin(), table.end(),
                                    [&](const probe::SearchEntry& row) { return row.name == args.first(); });
    if (entry == table.end())
        return probe::fail(
            QStringLiteral("unknown search: %1 (searches: %2)").arg(args.first(), searchNames()));
    QString error;
    if (!probe::runSearch(*entry, args.mid(1), &probe::printJson, &error))
        return probe::fail(QStringLiteral("usage: vantrel-probe search %1 (%2)").arg(entry->usage, error));
    if (entry->ending == probe::Ending::Immediate)
        probe::endImmediately(probe::kDone);
    return probe::kDone;
}

probe::Application searchApplication(const QStringList& args)
{
    const std::vector<probe::SearchEntry> table = probe::searchTable();
    const auto entry = std::find_if(table.begin(), table.end(), [&](const probe::SearchEntry& row) {
        return !args.isEmpty() && row.name == args.first();
    });
    return entry == table.end() ? probe::Application::Graphical : entry->application;
}

probe::Registration search{"search", "search NAME [ARGS...]", &runSearchVerb, probe::Ending::Orderly,
                           &searchApplication};

} // namespace
