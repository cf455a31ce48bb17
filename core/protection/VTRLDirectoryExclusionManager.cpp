/*
 * Holds the user's excluded folders as an immutable set behind a shared pointer and tests URLs
 * against it. Configuration entries, new sets and tested URLs all pass through standardized(), so
 * that equal folders compare equal. The configuration reader only returns a set; the caller hands
 * it to setExcludedDirectoryURLs() to put it into effect.
 */
#include "core/protection/VTRLDirectoryExclusionManager.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"

#include "platform/bus/NotificationCenter.h"
#include "platform/system/TildePaths.h"

#include <QDir>

#include <algorithm>

namespace {

// File URLs without "." or ".." steps and without a trailing "/", so that "file:///x/"
// and "file:///x" are one folder.
QUrl standardized(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return url;
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

QVariantList sortedList(const QSet<QUrl>& urls)
{
    // QSet order is arbitrary; sorting by text gives observers a stable list.
    QList<QUrl> sorted(urls.begin(), urls.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QUrl& a, const QUrl& b) { return a.toString() < b.toString(); });
    QVariantList list;
    for (const QUrl& url : sorted)
        list << url;
    return list;
}

} // namespace

std::optional<QSet<QUrl>> VTRLDirectoryExclusionManager::excludedDirectoryURLs() const
{
    std::lock_guard lock(m_mutex);
    if (!m_urls)
        return std::nullopt;
    return *m_urls;
}

void VTRLDirectoryExclusionManager::setExcludedDirectoryURLs(const std::optional<QSet<QUrl>>& urls)
{
    std::shared_ptr<const QSet<QUrl>> replacement;
    if (urls) {
        QSet<QUrl> copy;
        for (const QUrl& url : *urls)
            copy.insert(standardized(url));
        replacement = std::make_shared<const QSet<QUrl>>(std::move(copy));
    }
    {
        std::lock_guard lock(m_mutex);
        // Compared after standardizing, so a set that differs only in a trailing "/" counts as
        // unchanged and posts nothing.
        const bool same = (!m_urls && !replacement) || (m_urls && replacement && *m_urls == *replacement);
        if (same)
            return;
        m_urls = replacement;
    }
    if (!replacement)
        return;
    // Posted after the lock is released: an observer that runs at once on this thread can call
    // excludedDirectoryURLs() without a deadlock.
    platform::NotificationCenter::defaultCenter().post(
        QLatin1String(kExcludedDirectoriesDidChangeNotification), this,
        {{QLatin1String(kExcludedDirectoriesKey), sortedList(*replacement)}});
}

bool VTRLDirectoryExclusionManager::isExcludedFileAtURL(const QUrl& url) const
{
    std::shared_ptr<const QSet<QUrl>> urls;
    {
        std::lock_guard lock(m_mutex);
        urls = m_urls;
    }
    if (!urls || urls->isEmpty())
        return false;
    const QUrl candidate = standardized(url);
    // The hash lookup settles an exact match; only then is each excluded folder tried as a parent.
    if (urls->contains(candidate))
        return true;
    return std::any_of(urls->begin(), urls->end(), [&](const QUrl& excluded) {
        return URLAdditions::isParentDirectoryOfURL(excluded, candidate);
    });
}

QSet<QUrl> VTRLDirectoryExclusionManager::excludedDirectoryURLsFromPropertyList(const QVariant& list)
{
    QSet<QUrl> urls;
    for (const QVariant& entry : list.toList()) {
        if (entry.typeId() == QMetaType::QUrl) {
            const QUrl url = entry.toUrl();
            if (url.isValid() && !url.isEmpty())
                urls.insert(standardized(url));
        } else if (entry.typeId() == QMetaType::QString) {
            // "~/x" becomes an absolute path, while a relative "x/y" stays relative and is
            // dropped.
            const QString path = platform::expandingTildeInPath(entry.toString());
            if (path.startsWith(u'/'))
                urls.insert(standardized(QUrl::fromLocalFile(path)));
        }
    }
    return urls;
}

std::optional<QSet<QUrl>> VTRLDirectoryExclusionManager::excludedDirectoryURLsFromConfigurationFile()
{
    const QVariant stored = VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(
        QLatin1String(kConfigurationName));
    // A stored empty list passes and gives an empty set, which is different from nullopt for no
    // list.
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return excludedDirectoryURLsFromPropertyList(stored);
}
