#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

// The rules of the application search paths that need no widgets: the configuration file
// "ApplicationSearchPaths" holds the volume rows the preference pane shows (dictionaries
// keyed as below), and the applications search is given, by volume uuid, the folders of
// the rows that are searched.
//
// A folder is stored with its path relative to its volume, so that it follows the volume
// to another mount point. On the active system volume that is the folder's own path with
// the home folder written "~" (a leading "/Volumes/<name>" dropped); on any other volume it
// is the path below the volume's mount point ("/Apps" for <mount>/Apps), wherever the
// volume is mounted (/media/<user>/<label>, /run/media/…, /mnt/…, <root>/Volumes/<name>).
namespace ApplicationSearchPaths {

using SearchVolumes = QMap<QString, QList<QUrl>>;

inline constexpr char kConfigurationFileName[] = "ApplicationSearchPaths";

// The keys of a volume row.
inline constexpr char kUUIDKey[] = "uuid";
inline constexpr char kTitleKey[] = "title";
inline constexpr char kIconKey[] = "icon";
inline constexpr char kURLKey[] = "url";
inline constexpr char kMountedKey[] = "mounted";
inline constexpr char kActiveSystemVolumeKey[] = "activeSystemVolume";
inline constexpr char kEnabledKey[] = "enabled";
inline constexpr char kPathsKey[] = "paths";
// The default folders the row was given, by relative path: each is given once, so a folder
// the user removed stays removed, and one that appears later (the first per-user Flatpak)
// joins when it appears. A stored row without it was written by an earlier run.
inline constexpr char kOfferedDefaultFoldersKey[] = "offeredDefaultFolders";
// The keys of a folder entry ("url" as above).
inline constexpr char kRelativePathKey[] = "relativePath";
inline constexpr char kLocalizedURLKey[] = "localizedURL";

// A key as a QString.
inline QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// A stored URL: a QUrl, or the text of one.
QUrl urlValue(const QVariant& value);

// The folder's path relative to the volume mounted at `volumeURL` (see above). A folder
// that does not lie on a volume other than the system's keeps its own path, abbreviated.
QString relativePathFromURL(const QUrl& url, const QUrl& volumeURL, bool activeSystemVolume);
// The folder a relative path names on the volume mounted at `volumeURL`: on the active
// system volume the path with "~" expanded; else the mount point followed by the
// tilde-expanded path.
QUrl urlFromRelativePath(const QString& relativePath, const QUrl& volumeURL, bool activeSystemVolume);

// The default folders of a volume that holds a system, as real paths in order: every folder
// the applications search looks through by itself (platform::allApplicationsSearchPaths()
// of the user and local domains: the system's own applications folders, the desktop's
// `applications` folders, ~/.local/bin, the Flatpak installations' `app` folders). On a
// volume other than the active system volume, the same folders below its mount point.
// Folders that do not exist are listed too.
QStringList defaultFolders(const QUrl& volumeURL, bool activeSystemVolume);
// The default folders earlier runs gave a volume: the applications folders of the user and
// local domains alone (~/Applications, /Applications), placed as above.
QStringList earlierDefaultFolders(const QUrl& volumeURL, bool activeSystemVolume);

// From stored rows: those that are enabled or the active system volume and whose uuid is
// among `mountedUUIDs`, each with the URLs of its folders (an empty list: the whole volume).
SearchVolumes searchVolumes(const QVariantList& rows, const QSet<QString>& mountedUUIDs);
// The same from the configuration file and the volumes the shared volume manager lists now;
// without a file, the startup volume, whole.
SearchVolumes searchVolumes();

// The relative path of a folder on the listed volume that holds it; none when no volume
// holds it.
std::optional<QString> relativePathOfFolder(const QString& path);

} // namespace ApplicationSearchPaths
