// exclusions directories [--add PATH]... [--remove PATH]...: the user's list of excluded
// folders edited by the rules of the exclusions preferences (ExcludedDirectoryRules): an
// added folder joins as a dropped one does (a folder, no package, not listed, in no
// listed folder; the listed folders inside it leave), a removed one leaves. When the list
// changed it is saved as the preferences save it. Prints the list in display order as it
// is written: {"directories": [paths, "~" for the home], "saved": bool}.
#include "Probe.h"

#include "app/shell/model/ExcludedDirectoryRules.h"
#include "platform/system/TildePaths.h"

#include <QDir>
#include <QJsonArray>

namespace {

QUrl folderURL(const QString& argument)
{
    return QUrl::fromLocalFile(
        QDir::cleanPath(QDir::current().absoluteFilePath(platform::expandingTildeInPath(argument))));
}

int run(const QStringList& args)
{
    if (args.isEmpty() || args[0] != QLatin1String("directories") || args.size() % 2 == 0)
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

probe::Registration exclusions{"exclusions", "exclusions directories [--add PATH]... [--remove PATH]...",
                               &run};

} // namespace
