// applications-list [--filter F] [--sort KEY] [--search TEXT] [FOLDER...]: the Applications
// pane's list without the pane. Runs the applications search as `search applications` does
// over the folders given (each searched on the volume that holds it; none: the query's
// default scopes), then hands what it published to the list's model and prints the rows in
// their order.
//
// F is one of the filter bar's choices: all, third-party (the default), system, app-store,
// non-app-store, incompatible, relics. KEY is name (the default), size or use-date. TEXT
// holds the search words, each of which must be in a shown application's name.
//
// The first line {"list": {"filter", "sort", "search", "rows", "consistent"}} says what was
// asked for, how many rows there are and whether they keep the list's rules; each row
// follows as the line `search applications` prints for its application, with "row" (from
// 0). Rows that break the rules end the verb as a failure after printing.
#include "tools/probe/ArchiveJson.h"
#include "tools/probe/Probe.h"
#include "tools/probe/SearchRun.h"

#include "app/panes/uninstall/model/VTRLApplicationsListModel.h"
#include "core/volumes/VTRLVolumeManager.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace {

using Model = VTRLApplicationsListModel;

struct Name
{
    const char* word;
    int tag;
};

constexpr Name kFilters[] = {
    {"all", Model::kFilterAll},
    {"third-party", Model::kFilterThirdParty},
    {"system", Model::kFilterSystem},
    {"app-store", Model::kFilterAppStore},
    {"non-app-store", Model::kFilterNonAppStore},
    {"incompatible", Model::kFilterIncompatible},
    {"relics", Model::kFilterRelics},
};

constexpr Name kSortings[] = {
    {"name", Model::kSortingName},
    {"size", Model::kSortingSize},
    {"use-date", Model::kSortingUseDate},
};

template <std::size_t N> std::optional<int> tagNamed(const Name (&names)[N], const QString& word)
{
    for (const Name& name : names) {
        if (word == QLatin1String(name.word))
            return name.tag;
    }
    return std::nullopt;
}

template <std::size_t N> QString wordsOf(const Name (&names)[N])
{
    QStringList words;
    for (const Name& name : names)
        words.append(QLatin1String(name.word));
    return words.join(QStringLiteral(", "));
}

struct Request
{
    QString filter = QStringLiteral("third-party");
    QString sort = QStringLiteral("name");
    QString search;
    QStringList folders;
};

// The search's --volumes argument for the folders: each on the volume that holds it.
std::optional<QString> volumesFor(const QStringList& folders, QString* error)
{
    QJsonObject volumes;
    for (const QString& folder : folders) {
        const QUrl url = probe::fileURL(folder);
        const VTRLVolumePtr volume = VTRLVolumeManager::volumeForURL(url);
        if (!volume || volume->uuid().isEmpty()) {
            *error = QStringLiteral("no volume holds %1").arg(url.toLocalFile());
            return std::nullopt;
        }
        QJsonArray listed = volumes.value(volume->uuid()).toArray();
        listed.append(url.toLocalFile());
        volumes.insert(volume->uuid(), listed);
    }
    return QString::fromUtf8(QJsonDocument(volumes).toJson(QJsonDocument::Compact));
}

int runApplicationsList(const QStringList& args)
{
    Request request;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--filter") && hasValue)
            request.filter = args[++i];
        else if (arg == QLatin1String("--sort") && hasValue)
            request.sort = args[++i];
        else if (arg == QLatin1String("--search") && hasValue)
            request.search = args[++i];
        else if (arg.startsWith(QLatin1String("--")))
            return probe::usage("applications-list");
        else
            request.folders.append(arg);
    }
    const std::optional<int> filter = tagNamed(kFilters, request.filter);
    if (!filter)
        return probe::fail(
            QStringLiteral("unknown filter %1 (filters: %2)").arg(request.filter, wordsOf(kFilters)));
    const std::optional<int> sorting = tagNamed(kSortings, request.sort);
    if (!sorting)
        return probe::fail(
            QStringLiteral("unknown sort %1 (sorts: %2)").arg(request.sort, wordsOf(kSortings)));

    QStringList searchArgs;
    if (!request.folders.isEmpty()) {
        QString error;
        const std::optional<QString> volumes = volumesFor(request.folders, &error);
        if (!volumes)
            return probe::failed(error);
        searchArgs << QStringLiteral("--volumes") << *volumes;
    }

    const std::vector<probe::SearchEntry> table = probe::searchTable();
    const auto row = std::find_if(table.begin(), table.end(), [](const probe::SearchEntry& entry) {
        return entry.name == QLatin1String("applications");
    });
    if (row == table.end())
        return probe::failed(QStringLiteral("the applications search is not built in"));

    // The search's own line of each result, kept for the rows: the search describes its
    // results while they are still at hand.
    QList<VTRLApplicationBundlePtr> published;
    QHash<const VTRLApplicationBundle*, QJsonObject> lines;
    probe::SearchEntry entry = *row;
    entry.describe = [&published, &lines, describe = row->describe](const VTRLModelObjectPtr& result) {
        QJsonObject line = describe ? describe(result) : probe::describeObject(result);
        if (const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result)) {
            published.append(application);
            lines.insert(application.get(), line);
        }
        return line;
    };
    QString error;
    if (!probe::runSearch(
            entry, searchArgs, [](const QJsonObject&) {}, &error))
        return probe::fail(QStringLiteral("usage: vantrel-probe applications-list (%1)").arg(error));

    Model model;
    model.setSorting(*sorting);
    model.setFilter(*filter, request.search);
    model.setApplications(published);
    const bool consistent = model.isConsistent();
    probe::printJson({{QStringLiteral("list"), QJsonObject{{QStringLiteral("filter"), request.filter},
                                                           {QStringLiteral("sort"), request.sort},
                                                           {QStringLiteral("search"), request.search},
                                                           {QStringLiteral("rows"), model.rowCount()},
                                                           {QStringLiteral("consistent"), consistent}}}});
    for (int i = 0; i < model.rowCount(); ++i) {
        QJsonObject line = lines.value(model.applicationAt(i).get());
        line.insert(QStringLiteral("row"), i);
        probe::printJson(line);
    }
    if (!consistent)
        return probe::failed(QStringLiteral("the rows break the list's rules"));
    return probe::kDone;
}

probe::Registration applicationsList{
    "applications-list",
    "applications-list [--filter all|third-party|system|app-store|non-app-store|incompatible|relics] "
    "[--sort name|size|use-date] [--search TEXT] [FOLDER...]",
    &runApplicationsList};

} // namespace
