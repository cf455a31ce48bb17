// search languages: the removable localizations of the applications in the user's and the
// local Applications folders, one line per language with its packs; each with "selected"
// as the user's marks preset it.
#include "tools/probe/ArchiveJson.h"
#include "tools/probe/Probe.h"
#include "tools/probe/SearchRun.h"

#include "core/model/VTRLLanguage.h"
#include "core/search/VTRLLanguagesSearchController.h"

#include <QJsonArray>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// describeObject()'s line for a language. Its packs come in sortKey() order, as the
// generic description orders a set, but each pack's key is made once rather than at
// every comparison: a language holds a pack of nearly every application.
QJsonObject describeLanguage(const VTRLModelObjectPtr& result)
{
    const auto language = std::dynamic_pointer_cast<VTRLLanguage>(result);
    if (!language)
        return probe::describeObject(result);
    const std::shared_ptr<VTRLLanguage> bare = VTRLCopyOf(*language);
    bare->setPacks({});
    QJsonObject line = probe::describeObject(bare);
    const QString packsKey = QStringLiteral("packs");
    if (!line.contains(packsKey))
        return line;
    std::vector<std::pair<QString, VTRLPathPtr>> packs;
    packs.reserve(language->packs().size());
    for (const VTRLPathPtr& pack : language->packs())
        packs.emplace_back(pack ? pack->sortKey() : QString(), pack);
    std::stable_sort(packs.begin(), packs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QJsonArray described;
    for (const auto& [key, pack] : packs)
        described.append(probe::describeObject(pack));
    line.insert(packsKey, described);
    return line;
}

VTRLPathSearchController* prepareLanguages(const QStringList& args, QString* error)
{
    if (!args.isEmpty()) {
        *error = QStringLiteral("takes no arguments");
        return nullptr;
    }
    return VTRLPathSearchController::controller<VTRLLanguagesSearchController>();
}

// The run leaves nothing open or unwritten once its manager is gone, so it ends without
// Qt's tear-down (the font database's among it).
probe::SearchRegistration languages{{QStringLiteral("languages"),
                                     QStringLiteral("languages"),
                                     &prepareLanguages,
                                     {},
                                     {},
                                     &describeLanguage,
                                     probe::Ending::Immediate}};

} // namespace
