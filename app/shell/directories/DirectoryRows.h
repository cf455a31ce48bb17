#pragma once

#include <QList>
#include <QUrl>
#include <QVariantMap>

// The rows of the directory selection's lists and tiles: a folder as the dictionary
// {"url": its file URL, "icon": its workspace icon, "filename": its display name}, made
// the same way wherever a folder enters a list.
namespace DirectoryRows {

QVariantMap rowForURL(const QUrl& url);
// Sorts by "filename" as people read names (case-insensitive, locale-aware), stably.
void sortByFilename(QList<QVariantMap>& rows);
// The URLs sorted, each once: the stable form of a set of folders.
QList<QUrl> sortedSet(QList<QUrl> urls);

} // namespace DirectoryRows
