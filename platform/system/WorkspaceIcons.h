#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

// The icons a file browser shows for items: the bundle's own icon file, the desktop's
// icon theme (freedesktop layout) by the item's type, and a drawn icon when neither
// has one. Everything here works on QImage only, so it may run on any thread.
namespace platform::WorkspaceIcons {

// What a drawn fallback icon depicts.
enum class Kind
{
    Document,
    Folder,
    Application,
    Volume,
};

// The icon file a bundle names in its Info.plist ("NSPrefPaneIconFile", else
// "CFBundleIconFile"), read from its resources and drawn at `size`. A name without an
// extension is tried as .icns, .tiff, .tif and .png. Null when the bundle names no icon
// or the file cannot be read.
QImage bundleIcon(const QString& bundlePath, const QSize& size);

// The icon of the item at `path` at `size`: for a folder that names a bundle icon that
// icon, else the theme's icon for the item's type, else a drawn icon of its kind. Never
// null unless `size` is empty. An item that does not exist gets the icon of the type
// its name suggests. An application of the desktop's kinds (an entry, an AppImage, a
// Flatpak deployment, a tree below /opt; Bundle::kind()) shows the icon its entry names
// (Bundle::iconName(): an absolute file, else a theme icon, a Flatpak's looked up in its
// deployment's export/share/icons first), else the theme's icon of applications.
QImage iconForFile(const QString& path, const QSize& size);

// The first of `names` the icon theme has, drawn at `size`; null when the theme has
// none of them (or no theme is installed).
QImage themeIcon(const QStringList& names, const QSize& size);

// The theme icon names that suit the item at `path`, most specific first.
QStringList iconNamesForFile(const QString& path);

// A simple icon of the kind, drawn at `size`; null only for an empty size.
QImage drawnIcon(Kind kind, const QSize& size);

// Draws `image` into a new premultiplied ARGB image of exactly `size`, filling it,
// copying every source pixel at full opacity. Null for a null image or an empty size.
QImage redrawn(const QImage& image, const QSize& size);

// Icon files (bundle icons, theme icons) are decoded once per file and requested size and
// kept, least recently used first to go, within this many bytes of pixels; a file that
// changed (its size, times or inode) is decoded again.
constexpr qint64 kDefaultDecodedIconCacheBytes = 32 * 1024 * 1024;

// How many times this process decoded an icon file, for tests and benchmarks: requests
// answered from the kept pictures count nothing.
quint64 iconFileDecodes();

// Sets the bytes the decoded pictures may take and drops what no longer fits; answers
// the previous limit.
qint64 setDecodedIconCacheLimit(qint64 bytes);

// The folders searched for icon themes, in order: $XDG_DATA_HOME/icons (or
// ~/.local/share/icons), ~/.icons, each of $XDG_DATA_DIRS/icons (default /usr/local/share
// and /usr/share), then /usr/share/pixmaps. Read at every call.
QStringList themeSearchPaths();

} // namespace platform::WorkspaceIcons
