#include "tools/probe/Probe.h"

#include "app/preferences/model/ApplicationSearchPaths.h"

#include <QJsonArray>

namespace {

// search-paths volumes: the folders the applications search is given, by volume uuid (an
// empty list: the whole volume), as the preferences keep them.
// search-paths relative PATH: the folder's path relative to the listed volume holding it.
int runSearchPaths(const QStringList& args)
{
    if (args.size() == 1 && args[0] == QLatin1String("volumes")) {
        const ApplicationSearchPaths::SearchVolumes volumes = ApplicationSearchPaths::searchVolumes();
        QJsonObject object;
        for (auto it = volumes.cbegin(); it != volumes.cend(); ++it) {
            QStringList paths;
            for (const QUrl& url : it.value())
                paths << url.toLocalFile();
            paths.sort();
            object.insert(it.key(), QJsonArray::fromStringList(paths));
        }
        probe::printJson(object);
        return probe::kDone;
    }
    if (args.size() == 2 && args[0] == QLatin1String("relative")) {
        const QString path = probe::fileURL(args[1]).toLocalFile();
        const std::optional<QString> relative = ApplicationSearchPaths::relativePathOfFolder(path);
        if (!relative)
            return probe::failed(QStringLiteral("no volume holds the folder"), path);
        probe::printJson({{QStringLiteral("path"), path}, {QStringLiteral("relativePath"), *relative}});
        return probe::kDone;
    }
    return probe::usage("search-paths");
}

probe::Registration searchPaths{"search-paths", "search-paths volumes | search-paths relative PATH",
                                &runSearchPaths};

} // namespace
