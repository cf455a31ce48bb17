/*
 * Recognises media libraries by what lies on disk. The main test walks a path from the root down
 * and asks, at each level, whether that folder is a library, so an item deep inside one is caught
 * through its ancestor. A folder's extension picks which test runs, and some extensions decide
 * alone; the music library has no extension to go by, so its description file is looked for from
 * the second level on. The description tests share one property-list reader, whose empty result
 * means "no such library".
 */
#include "core/protection/VTRLMediaLibraryRevisor.h"

#include "platform/plist/PropertyList.h"
#include "platform/system/DomainFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Library descriptions are small; a larger file is not one of them.
constexpr qint64 kMaxDescriptionBytes = 16 * 1024 * 1024;

QVariantMap readDictionary(const QString& path)
{
    const QFileInfo info(path);
    // A missing file, a folder or anything above 16 MiB gives an empty map, so a caller's key
    // lookup simply fails. The size is tested before the file is parsed.
    if (!info.isFile() || info.size() > kMaxDescriptionBytes)
        return {};
    return platform::PropertyList::readFile(path).toMap();
}

QString folderOf(const QUrl& url)
{
    // Callers must stop on the empty string: appending "/Info.plist" to it would probe the root
    // folder instead.
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

bool VTRLMediaLibraryRevisor::isITunesLibraryAtURL(const QUrl& url)
{
    const QString folder = folderOf(url);
    if (folder.isEmpty())
        return false;
    const QVariantMap library = readDictionary(folder + QStringLiteral("/iTunes Library.xml"));
    // The key's presence decides; its value is not looked at.
    return library.value(QStringLiteral("Music Folder")).isValid();
}

bool VTRLMediaLibraryRevisor::isIMovieTheaterAtURL(const QUrl& url)
{
    const QString folder = folderOf(url);
    return !folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/Theater.json"));
}

bool VTRLMediaLibraryRevisor::isIPhotosLibraryAtURL(const QUrl& url)
{
    const QString folder = folderOf(url);
    if (folder.isEmpty())
        return false;
    const QString info = readDictionary(folder + QStringLiteral("/Info.plist"))
                             .value(QStringLiteral("CFBundleGetInfoString"))
                             .toString();
    // A prefix test, so text may follow the name; the comparison is case-sensitive.
    return info.startsWith(QLatin1String("iPhoto-Mediathek")) ||
           info.startsWith(QLatin1String("iPhoto Library"));
}

bool VTRLMediaLibraryRevisor::isApertureLibraryAtURL(const QUrl& url)
{
    const QString folder = folderOf(url);
    if (folder.isEmpty())
        return false;
    return readDictionary(folder + QStringLiteral("/Info.plist"))
               .value(QStringLiteral("CFBundleIdentifier"))
               .toString() == QLatin1String("com.apple.Aperture.library");
}

bool VTRLMediaLibraryRevisor::isMediaLibraryAtURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    // Cleaning resolves "." and ".." by text first, so the components below are true levels of the
    // path.
    const QString realPath = QDir::cleanPath(url.toLocalFile());
    if (!realPath.startsWith(u'/'))
        return false;
    // Depths count in the system's own layout: "/" is depth 0 and "/Users" depth 1 also
    // when the system root is elsewhere on this machine.
    const bool mapped = platform::isUnderSystemRoot(realPath);
    const QString systemPath = mapped ? platform::unmapSystemPath(realPath) : realPath;
    const QStringList components = systemPath.split(u'/', Qt::SkipEmptyParts);

    QString prefix; // the system path of components 1..i
    for (qsizetype i = 0; i <= components.size(); ++i) {
        // i == 0 is the root itself.
        QString extension;
        if (i > 0) {
            const QString& name = components[i - 1];
            prefix += u'/' + name;
            const qsizetype dot = name.lastIndexOf(u'.');
            // A dot at position 0 marks a hidden name, not an extension: "Trip.PhotosLibrary"
            // gives "photoslibrary", ".theater" gives nothing.
            if (dot > 0)
                extension = name.mid(dot + 1).toLower();
        }
        // The prefix is a system path, so it is mapped back before the disk is touched.
        const auto here = [&] {
            const QString path = prefix.isEmpty() ? QStringLiteral("/") : prefix;
            return QUrl::fromLocalFile(mapped ? platform::systemPath(path) : path);
        };
        if (extension == QLatin1String("imovielibrary") || extension == QLatin1String("photoslibrary"))
            return true;
        if (extension == QLatin1String("theater") && isIMovieTheaterAtURL(here()))
            return true;
        if ((extension == QLatin1String("photolibrary") ||
             extension == QLatin1String("migratedphotolibrary")) &&
            isIPhotosLibraryAtURL(here()))
            return true;
        if (extension == QLatin1String("aplibrary") && isApertureLibraryAtURL(here()))
            return true;
        // For "/home/u/Music/iTunes/a.mp3" this asks "/home/u", "/home/u/Music" and then
        // "/home/u/Music/iTunes", where the walk ends if the description is there.
        if (i >= 2 && isITunesLibraryAtURL(here()))
            return true;
    }
    return false;
}
