#pragma once

#include "core/model/VTRLRelatedFile.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

// How the related-files outline words what it shows on this desktop: the groups of files
// that lie in the desktop's own folders are named for those folders ("Settings" for
// ~/.config, "Data" for ~/.local/share, ...), paths read as the user knows them
// ("~/.config/LoomlyPaint"), and files of one name are told apart by their folders. Main
// thread (the outline's rows); placeOf() and displayPath() on any thread.
namespace RelatedFileDisplay {

// The desktop's folder a file lies in, as far as it names a group. None for the system's own
// folders (~/Library/...) and anywhere else.
enum Place : int
{
    None = 0,
    Settings, // $XDG_CONFIG_HOME, a Flatpak's "config"
    Caches,   // $XDG_CACHE_HOME, a Flatpak's "cache"
    Data,     // $XDG_DATA_HOME, a Flatpak's "data"
    State,    // $XDG_STATE_HOME, a Flatpak's ".local/state"
};

// The place of a path (strictly below one of the folders).
Place placeOf(const QString& path);

// The string-table key of a group's title: the place's name for a group of settings,
// caches, data or state files lying in a place; otherwise the type's own title
// (VTRLRelatedFilesGroupTitleValueTransformer::titleKeyForType()).
QString titleKey(qint64 type, int place);
// A group (an outline item) as its title; nothing for anything else.
QVariant groupTitle(const QVariant& group);

// A path as the user knows it: "~/..." at or beneath the home folder, else the system path
// (the system root taken off).
QString displayPath(const QString& path);

// A file row's tool tip: its path as the user knows it, its kind, its size, a line each.
QString tooltip(const VTRLRelatedFilePtr& file);

// A file row's name: its localized file name, with what tells it apart from the other files
// of that name, when nameRows() gave it one ("icon.png — 256x256/apps").
QVariant rowName(const QVariant& file);
// Of files shown side by side (one group's files, one file's children), gives those that
// share a localized file name each the folders that tell them apart (their parent folders
// below the deepest folder they share; the whole parent path as the user knows it for the
// one that lies there itself); clears it for the others.
void nameRows(const QList<VTRLRelatedFilePtr>& files);

} // namespace RelatedFileDisplay
