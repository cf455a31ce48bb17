// exclusions rows: the logging daemon's list of excluded applications as the editors show
// it, one line per row in their order: {"string" (as the daemon stores it), "path" (null
// for a process name), "displayName", "exists", "processName"}.
// exclusions completions TEXT: the names of running processes offered to complete TEXT
// as a process name, in the order offered: one line {"completions": [NAME...]}.
#include "Probe.h"

#include "core/daemon/ExcludedApplicationRows.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/support/VTRLProcess.h"
#include "core/support/VTRLSystemAuxiliaries.h"

#include <QJsonArray>

namespace {

namespace Rows = ExcludedApplicationRows;

int printRows()
{
    VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
    manager->connect();
    const std::optional<QStringList> strings = manager->excludedApplications();
    VTRLDaemonManager::destroy();
    if (!strings)
        return probe::failed(QStringLiteral("the logging daemon did not answer (not connected)"));
    QList<Rows::Row> rows = Rows::rowsForStrings(*strings);
    Rows::sortRows(rows);
    for (const Rows::Row& row : rows) {
        probe::printJson(
            {{QStringLiteral("string"), row.string},
             {QStringLiteral("path"), row.isProcessName ? QJsonValue() : QJsonValue(row.url.toLocalFile())},
             {QStringLiteral("displayName"), row.localizedFilename},
             {QStringLiteral("exists"), Rows::anyExists({row})},
             {QStringLiteral("processName"), row.isProcessName}});
    }
    return probe::kDone;
}

int printCompletions(const QString& text)
{
    QStringList names;
    for (const std::shared_ptr<VTRLProcess>& process : VTRLSystemAuxiliaries::processTable())
        names << process->name();
    probe::printJson(
        {{QStringLiteral("completions"), QJsonArray::fromStringList(Rows::completions(text, names))}});
    return probe::kDone;
}

int runExclusions(const QStringList& args)
{
    if (args.size() == 1 && args[0] == QLatin1String("rows"))
        return printRows();
    if (args.size() == 2 && args[0] == QLatin1String("completions"))
        return printCompletions(args[1]);
    return probe::usage("exclusions");
}

probe::Registration exclusions{"exclusions", "exclusions rows | completions TEXT", &runExclusions};

} // namespace
