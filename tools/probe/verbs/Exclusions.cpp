// exclusions directories [--add PATH]... [--remove PATH]...: the user's list of excluded
// folders edited by the rules of the exclusions preferences (ExcludedDirectoryRules): an
// added folder joins as a dropped one does (a folder, no package, not listed, in no
// listed folder; the listed folders inside it leave), a removed one leaves. When the list
// changed it is saved as the preferences save it. Prints the list in display order as it
// is written: {"directories": [paths, "~" for the home], "saved": bool}.
// exclusions rows: the logging daemon's list of excluded applications as the editors show
// it, one line per row in their order: {"string" (as the daemon stores it), "path" (null
// for a process name), "displayName", "exists", "processName"}.
// exclusions completions TEXT: the names of running processes offered to complete TEXT
// as a process name, in the order offered: one line {"completions": [NAME...]}.
#include "tools/probe/Probe.h"

#include "app/shell/model/ExcludedDirectoryRules.h"
#include "core/daemon/ExcludedApplicationRows.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/support/VTRLProcess.h"
#include "core/support/VTRLSystemAuxiliaries.h"
#include "platform/system/TildePaths.h"

#include <QDir>
#include <QJsonArray>

namespace {

namespace Rows = ExcludedApplicationRows;

QUrl folderURL(const QString& argument)
{
    return QUrl::fromLocalFile(
        QDir::cleanPath(QDir::current().absoluteFilePath(platform::expandingTildeInPath(argument))));
}

int editDirectories(const QStringList& args)
{
    if (args.size() % 2 == 0)
        return probe::usage("exclusions");
    QList<QUrl> listed =
        ExcludedDirectoryRules::sortedForDisplay(ExcludedDirectoryRules::loadExcludedDirectoryURLs());
    bool changed = false;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QUrl url = folderURL(args[i + 1]);
        if (args[i] == QLatin1String("--add"))
            changed = ExcludedDirectoryRules::addDroppedDirectories(listed, {url}) || changed;
        else if (args[i] == QLatin1String("--remove"))
            changed = listed.removeAll(url) > 0 || changed;
        else
            return probe::usage("exclusions");
    }
    listed = ExcludedDirectoryRules::sortedForDisplay(listed);
    if (changed)
        ExcludedDirectoryRules::saveExcludedDirectoryURLs(listed);
    QJsonArray directories;
    for (const QUrl& url : listed)
        directories.append(platform::abbreviatingWithTildeInPath(url.toLocalFile()));
    probe::printJson({{QStringLiteral("directories"), directories}, {QStringLiteral("saved"), changed}});
    return probe::kDone;
}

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
    if (!args.isEmpty() && args[0] == QLatin1String("directories"))
        return editDirectories(args);
    if (args.size() == 1 && args[0] == QLatin1String("rows"))
        return printRows();
    if (args.size() == 2 && args[0] == QLatin1String("completions"))
        return printCompletions(args[1]);
    return probe::usage("exclusions");
}

probe::Registration exclusions{
    "exclusions", "exclusions directories [--add PATH]... [--remove PATH]... | rows | completions TEXT",
    &runExclusions};

} // namespace
