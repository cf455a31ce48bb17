/*
 * Reads, edits and writes the list of excluded folders, which the caller holds as plain URLs.
 * Dropped and chosen items are brought to a clean path and tested through canAddDirectory(); a
 * drop then removes listed folders inside the new one, while a choice leaves them. Edits touch the
 * caller's list alone, and saveExcludedDirectoryURLs() is what passes them to the file, the
 * revisor and the observers.
 */
#include "app/shell/model/ExcludedDirectoryRules.h"

#include "app/shell/model/StartupRules.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "core/Classes/Additions/URLAdditions.h"
#include "core/files/VTRLFileManager.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/system/TildePaths.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace ExcludedDirectoryRules {

namespace {

// A dragged or chosen item as the list keeps its URLs: a clean path, no trailing "/".
QUrl cleanURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    // For example "/a/b/../c/" becomes "/a/c". The list is searched by comparing whole URLs, so a
    // folder spelled with a trailing slash would otherwise count as a different one.
    return QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
}

QString displayedName(const QUrl& url)
{
    const QUrl shown = VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(url);
    return shown.fileName();
}

} // namespace

QList<QUrl> loadExcludedDirectoryURLs()
{
    return StartupRules::excludedDirectoryURLs(
        VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(
            QString::fromLatin1(StartupRules::kExcludedDirectoriesFileName)));
}

QVariantMap makeRow(const QUrl& url)
{
    const QUrl shown = VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(url);
    QVariantMap row;
    row.insert(QLatin1String(kURLKey), url);
    row.insert(QLatin1String(kLocalizedURLKey), shown);
    row.insert(QLatin1String(kIconKey), VTRLFileManager::sharedInstance()->iconForFileAtURL(url));
    row.insert(QLatin1String(kLocalizedFilenameKey), shown.fileName());
    return row;
}

QList<QUrl> sortedForDisplay(const QList<QUrl>& urls)
{
    // The names are worked out once per URL before the sort; inside the comparison they would be
    // looked up again for each pair.
    QList<std::pair<QString, QUrl>> named;
    for (const QUrl& url : urls)
        named.append({displayedName(url), url});
    // A stable sort keeps folders of the same name, such as "/a/Cache" and "/b/Cache", in the
    // order they came.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return StringAdditions::localizedCaseInsensitiveCompare(a.first, b.first) < 0;
    });
    QList<QUrl> sorted;
    for (const auto& entry : named)
        sorted.append(entry.second);
    return sorted;
}

bool canAddDirectory(const QList<QUrl>& listed, const QUrl& url, QList<QUrl>* replacing)
{
    // With "/a/b" listed, "/a/b/c" is refused, while "/a" is let in and puts "/a/b" into
    // `replacing`. Refusal is settled before `replacing` is touched. A folder equal to a listed
    // one is not caught here, so callers test contains() themselves.
    for (const QUrl& folder : listed)
        if (URLAdditions::isParentDirectoryOfURL(folder, url))
            return false;
    if (replacing)
        for (const QUrl& folder : listed)
            if (URLAdditions::isParentDirectoryOfURL(url, folder))
                replacing->append(folder);
    return true;
}

bool isDroppableDirectory(const QList<QUrl>& listed, const QUrl& url)
{
    const QUrl clean = cleanURL(url);
    const VTRLFileManager* files = VTRLFileManager::sharedInstance();
    // The local-file test comes first, so the file manager is asked about local URLs only.
    return clean.isLocalFile() && files->isDirectoryAtURL(clean) && !files->isBundleAtURL(clean) &&
           !listed.contains(clean) && canAddDirectory(listed, clean, nullptr);
}

bool addDroppedDirectories(QList<QUrl>& listed, const QList<QUrl>& dropped)
{
    bool added = false;
    // Each item meets the list as the earlier ones left it. Dropping "/a" and "/a/b" therefore
    // ends with "/a" in either order: the inner folder is refused, or it joins and is then
    // replaced.
    for (const QUrl& url : dropped) {
        if (!isDroppableDirectory(listed, url))
            continue;
        const QUrl clean = cleanURL(url);
        QList<QUrl> inside;
        // isDroppableDirectory() has already settled the answer; this call is made to fill
        // `inside`.
        canAddDirectory(listed, clean, &inside);
        listed.removeIf([&](const QUrl& folder) { return inside.contains(folder); });
        listed.append(clean);
        added = true;
    }
    return added;
}

void addChosenDirectories(QList<QUrl>& listed, const QList<QUrl>& chosen)
{
    // Items are tested against the list as it stood at the start, so folders chosen together do
    // not shut each other out: "/a" and "/a/b" both join. The growing list is checked only for
    // repeats.
    const QList<QUrl> before = listed;
    for (const QUrl& url : chosen) {
        const QUrl clean = cleanURL(url);
        if (before.contains(clean) || !canAddDirectory(before, clean, nullptr) || listed.contains(clean))
            continue;
        listed.append(clean);
    }
}

void saveExcludedDirectoryURLs(const QList<QUrl>& ordered)
{
    QStringList paths;
    for (const QUrl& url : ordered)
        paths.append(platform::abbreviatingWithTildeInPath(url.toLocalFile()));
    VTRLConfigurationFileAuxiliaries::writePropertyList(
        paths, QString::fromLatin1(StartupRules::kExcludedDirectoriesFileName));
    // The file keeps the display order, while the manager gets a set without one. If there is no
    // revisor yet, this step is skipped.
    if (VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor())
        if (const auto manager = revisor->directoryExclusionManager())
            manager->setExcludedDirectoryURLs(QSet<QUrl>(ordered.begin(), ordered.end()));
    // Posted last, so that observers who turn to the manager find it already updated.
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(VTRLDirectoryExclusionManager::kExcludedDirectoriesDidChangeNotification));
}

} // namespace ExcludedDirectoryRules
