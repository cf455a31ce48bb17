#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace platform {
class Bundle;
}

// How the related-files search tells an application of the desktop's kinds
// (platform::Bundle::Kind other than App) by the names of the files it left: a name holds
// one of the application's names only as a word of its own, a leftover named exactly like
// the application is surely its, and a desktop entry belongs to the application it runs.
// Bundles (.app) keep their own name tests. Any thread.
namespace RelatedFileNames {

// True when the lower-case text holds the lower-case name with neither a letter nor a digit
// right before or after it ("kiln" in "kiln-tray.conf", not in "kilnworks").
bool containsWord(QStringView lowerText, QStringView lowerName);

// The names the application is known by, folded (platform::foldedName()): its extra names
// (its display name, its item's, program's and package's names, its window class), its
// identifier and its desktop entry's file ID; each at least three characters long once
// folded. Empty for a bundle that is none of the desktop's kinds.
QStringList foldedOwnNames(const platform::Bundle& bundle);

// True when the item lies directly in the user's configuration, data, cache or state folder
// ($XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME, $XDG_STATE_HOME) or is a hidden entry
// of the home ("~/.<name>"): where a program keeps what it left under its own name.
bool isLeftoverPlace(const QString& path);

// True when the item's name, or its name without its extension (without the leading "." of
// a hidden entry), folds to one of the folded names.
bool hasOwnName(const QString& path, const QStringList& foldedNames);

// A leftover place's item named exactly like the application (the two tests above).
bool isOwnNameLeftover(const QString& path, const platform::Bundle& bundle);

// True when the path names a desktop entry file ("*.desktop").
bool isDesktopEntryName(QStringView path);

// True when the desktop entry at the path belongs to the application: its desktop file ID
// (its file name when it lies in no applications folder) is the application's identifier or
// the ID of the application's own entry, or the program it runs (TryExec, else Exec's,
// links resolved) is the application's program or lies in its item, or the Flatpak it starts
// is the application. An entry that cannot be read belongs to none.
bool desktopEntryBelongsTo(const QString& path, const platform::Bundle& bundle);

} // namespace RelatedFileNames
