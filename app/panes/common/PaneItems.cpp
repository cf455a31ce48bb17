/*
 * Turns a dropped, opened or routed item into a sorted list of distinct folder URLs, whichever of
 * the accepted shapes the variant has.
 */
#include "app/panes/common/PaneItems.h"

#include <algorithm>

namespace PaneItems {

QList<QUrl> directoriesOfItem(const QVariant& item)
{
    QList<QUrl> directories;
    if (item.canConvert<QList<QUrl>>() && item.userType() != QMetaType::QUrl)
        directories = item.value<QList<QUrl>>();
    else if (item.userType() == QMetaType::QVariantList)
        for (const QVariant& url : item.toList())
            directories.append(url.toUrl());
    else
        directories.append(item.toUrl());
    directories.removeAll(QUrl());
    // Sorting puts equal URLs side by side, which std::unique needs to drop repeats.
    std::sort(directories.begin(), directories.end());
    directories.erase(std::unique(directories.begin(), directories.end()), directories.end());
    return directories;
}

} // namespace PaneItems
