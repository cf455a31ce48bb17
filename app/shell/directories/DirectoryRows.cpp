/*
 * Turns folder URLs into the maps that represent them in lists, and puts maps and URLs in order.
 * sortByFilename relies on the "filename" entry that rowForURL writes, while sortedSet works on
 * bare URLs.
 */
#include "app/shell/directories/DirectoryRows.h"

#include "core/Classes/Additions/StringAdditions.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/system/WorkspaceIcons.h"

#include <QImage>

#include <algorithm>

namespace {

constexpr QSize kIconSize(32, 32);

} // namespace

QVariantMap DirectoryRows::rowForURL(const QUrl& url)
{
    // For a URL that is not a local file, toLocalFile gives an empty path, and the icon is then
    // requested for that.
    return {
        {QStringLiteral("url"), url},
        {QStringLiteral("icon"), platform::WorkspaceIcons::iconForFile(url.toLocalFile(), kIconSize)},
        {QStringLiteral("filename"), VTRLLanguageAuxiliaries::localizedLastPathComponent(url)},
    };
}

void DirectoryRows::sortByFilename(QList<QVariantMap>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return StringAdditions::localizedCaseInsensitiveCompare(
                   a.value(QStringLiteral("filename")).toString(),
                   b.value(QStringLiteral("filename")).toString()) < 0;
    });
}

QList<QUrl> DirectoryRows::sortedSet(QList<QUrl> urls)
{
    // std::unique drops only equal neighbours, so the sort has to come first: b, a, b becomes a,
    // b, b and then a, b.
    std::sort(urls.begin(), urls.end(),
              [](const QUrl& a, const QUrl& b) { return a.toString() < b.toString(); });
    urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
    return urls;
}
