/*
 * Works out which folders an application search covers on each volume, and converts folder paths
 * to and from a form relative to their volume. The default folder lists share one placing step,
 * which moves them below a mount point or leaves them in place on the active system volume. The
 * search volumes come in two stages: the overload without arguments gathers the stored rows and
 * the mounted uuids, and the other filters the rows by them. Nothing is cached here.
 */
#include "app/preferences/model/ApplicationSearchPaths.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/support/VTRLConfigurationFileAuxiliaries.h"
#include "core/volumes/VTRLVolumeManager.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/TildePaths.h"

#include <QDir>

namespace ApplicationSearchPaths {

namespace {

QString cleanPath(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

// The path as the system names folders on the volumes of another layout: a leading
// "/Volumes/<name>" dropped, the home folder written "~".
QString systemRelativePath(const QString& path)
{
    // Empty parts are skipped, so the root is not counted: "/Volumes/Data/Apps" gives three
    // components and becomes "/Apps", while "/Volumes/Data" gives two and stays whole.
    QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    // With the root, more than three components: "/", "Volumes", the name and more.
    if (components.size() > 2 && components.first() == QLatin1String("Volumes"))
        components.remove(0, 2);
    return platform::abbreviatingWithTildeInPath(u'/' + components.join(u'/'));
}

// The folders below the volume's mount point as they lie below the system root; on the
// active system volume the folders themselves.
QStringList placedOnVolume(const QStringList& folders, const QUrl& volumeURL, bool activeSystemVolume)
{
    QStringList placed;
    const QString mount = cleanPath(volumeURL);
    for (const QString& folder : folders) {
        const QString path = QDir::cleanPath(folder);
        placed << (activeSystemVolume ? path
                                      : QDir::cleanPath(mount + u'/' + platform::unmapSystemPath(path)));
    }
    // Different folders can land on the same path once mapped and cleaned; the first one stays, so
    // the order of the list is kept.
    placed.removeDuplicates();
    return placed;
}

// Shared by both default lists, so that they differ in the kind of folder looked up and not in the
// domains.
constexpr unsigned kDefaultDomains = platform::UserDomain | platform::LocalDomain;

} // namespace

QStringList defaultFolders(const QUrl& volumeURL, bool activeSystemVolume)
{
    return placedOnVolume(platform::allApplicationsSearchPaths(kDefaultDomains), volumeURL,
                          activeSystemVolume);
}

QStringList earlierDefaultFolders(const QUrl& volumeURL, bool activeSystemVolume)
{
    return placedOnVolume(platform::searchPaths(platform::Folder::Applications, kDefaultDomains), volumeURL,
                          activeSystemVolume);
}

QUrl urlValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QUrl>())
        return value.toUrl();
    const QString text = value.toString();
    if (text.isEmpty())
        return {};
    return text.startsWith(u'/') ? QUrl::fromLocalFile(text) : QUrl(text);
}

QString relativePathFromURL(const QUrl& url, const QUrl& volumeURL, bool activeSystemVolume)
{
    const QString path = cleanPath(url);
    if (!activeSystemVolume && volumeURL.isLocalFile()) {
        const QString mount = cleanPath(volumeURL);
        if (path == mount)
            return QStringLiteral("/");
        // For the mount point "/mnt/data", the folder "/mnt/data/Apps" gives "/Apps". When the
        // mount point is "/" nothing is cut, because its one character is also the leading slash
        // of the result.
        if (URLAdditions::isParentDirectoryOfURL(QUrl::fromLocalFile(mount), QUrl::fromLocalFile(path)))
            return path.mid(mount == QLatin1String("/") ? 0 : mount.size());
    }
    return systemRelativePath(path);
}

QUrl urlFromRelativePath(const QString& relativePath, const QUrl& volumeURL, bool activeSystemVolume)
{
    const QString expanded = platform::expandingTildeInPath(relativePath);
    if (activeSystemVolume)
        return QUrl::fromLocalFile(QDir::cleanPath(expanded));
    // Cleaning folds the doubled slash where the two parts meet: "/mnt/data" and "/Apps" become
    // "/mnt/data/Apps".
    return QUrl::fromLocalFile(QDir::cleanPath(cleanPath(volumeURL) + u'/' + expanded));
}

SearchVolumes searchVolumes(const QVariantList& rows, const QSet<QString>& mountedUUIDs)
{
    SearchVolumes volumes;
    for (const QVariant& value : rows) {
        const QVariantMap row = value.toMap();
        const QString uuid = row.value(key(kUUIDKey)).toString();
        // The active system volume counts as searched even when its row is not enabled.
        const bool searched =
            row.value(key(kEnabledKey)).toBool() || row.value(key(kActiveSystemVolumeKey)).toBool();
        if (!searched || uuid.isEmpty() || !mountedUUIDs.contains(uuid))
            continue;
        QList<QUrl> folders;
        for (const QVariant& entry : row.value(key(kPathsKey)).toList()) {
            const QUrl url = urlValue(entry.toMap().value(key(kURLKey)));
            if (!url.isEmpty())
                folders.append(url);
        }
        // The uuid is the key, so a later row with the same uuid replaces the folders of an
        // earlier one.
        volumes.insert(uuid, folders);
    }
    return volumes;
}

SearchVolumes searchVolumes()
{
    const QString name = key(kConfigurationFileName);
    // A missing file and an empty list of rows differ: the first falls back to the startup volume,
    // the second yields no volumes.
    if (!VTRLConfigurationFileAuxiliaries::configurationFileWithNameExists(name, false)) {
        // Nothing chosen yet.
        SearchVolumes volumes;
        const VTRLVolumePtr startup =
            VTRLVolumeManager::volumeForURL(QUrl::fromLocalFile(platform::systemPath(QStringLiteral("/"))));
        // Without a uuid there is no key to store the volume under, and the result stays empty.
        if (startup && !startup->uuid().isEmpty())
            volumes.insert(startup->uuid(), {});
        return volumes;
    }
    const QVariant stored =
        VTRLConfigurationFileAuxiliaries::loadPropertyListFromConfigurationFileWithName(name);
    QSet<QString> mounted;
    for (const VTRLVolumePtr& volume : VTRLVolumeManager::volumeManager()->volumes())
        mounted.insert(volume->uuid());
    return searchVolumes(stored.toList(), mounted);
}

std::optional<QString> relativePathOfFolder(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(path));
    const VTRLVolumePtr volume = VTRLVolumeManager::volumeForURL(url);
    if (!volume)
        return std::nullopt;
    // When it is not known whether this is the active system volume, it is treated as another
    // volume and the path is measured from its mount point.
    return relativePathFromURL(url, volume->url(), volume->activeSystemVolume().value_or(false));
}

} // namespace ApplicationSearchPaths
