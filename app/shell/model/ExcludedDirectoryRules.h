#pragma once

#include <QList>
#include <QUrl>
#include <QVariantMap>

// The rules of the user's list of excluded folders (configuration file
// "ExcludedDirectories"), without widgets: the exclusions preferences and the probe apply
// the same ones, so that both keep the list alike.
namespace ExcludedDirectoryRules {

// The keys of a row of the list.
inline constexpr char kURLKey[] = "url";
inline constexpr char kLocalizedURLKey[] = "localizedURL";
inline constexpr char kIconKey[] = "icon";
inline constexpr char kLocalizedFilenameKey[] = "localizedFilename";

// The stored list, read as the start-up reads it (StartupRules::excludedDirectoryURLs):
// nothing when the file is missing, empty or damaged.
QList<QUrl> loadExcludedDirectoryURLs();

// A row {"url", "localizedURL", "icon", "localizedFilename"} of a folder; the file name is
// the last component of the displayed URL.
QVariantMap makeRow(const QUrl& url);
// The URLs in the order the list shows them: by the displayed name, as people read it.
QList<QUrl> sortedForDisplay(const QList<QUrl>& urls);

// Whether the folder may join the list: not when a listed folder strictly contains it.
// When it may, `replacing` (may be null) receives the listed folders strictly inside it.
bool canAddDirectory(const QList<QUrl>& listed, const QUrl& url, QList<QUrl>* replacing);
// Whether a dragged item may be dropped on the list: a folder that is not a package, not
// listed, and that canAddDirectory() lets in.
bool isDroppableDirectory(const QList<QUrl>& listed, const QUrl& url);
// A drop: every droppable item joins the list and the folders inside it leave. Answers
// whether anything joined.
bool addDroppedDirectories(QList<QUrl>& listed, const QList<QUrl>& dropped);
// The folders chosen in the chooser: each joins unless it equals or lies inside a folder
// listed before; folders inside a new one stay.
void addChosenDirectories(QList<QUrl>& listed, const QList<QUrl>& chosen);

// Saves the list as shown (`ordered`, display order): the paths with the home written as
// "~" to the file, the set to the protection revisor's exclusion manager, then announces
// "excludedDirectoriesDidChange" with no object on the default centre.
void saveExcludedDirectoryURLs(const QList<QUrl>& ordered);

} // namespace ExcludedDirectoryRules
