#pragma once

// What restoring from a disk image is built on: items of the image reached beneath its
// mount point, and copies written beneath the destination, both through
// platform::ConfinedFolder. Internal to VTRLDiskImage.

#include "platform/fs/ConfinedFolder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace VTRLDiskImageSources {

// The key of a version 1 information file that holds the image's date, not an item.
inline const QString kCalendarDateKey = QStringLiteral("CalendarDate");

// An item of the image: its folder, opened beneath the mount point without meeting a
// link, and its name there; `components` leads from the mount point to it.
struct SourceItem
{
    platform::ConfinedFolder folder;
    QByteArray name;
    QList<QByteArray> components;
};

// The item the components name beneath the image's folder, when it exists. Each name is
// matched as written, else in its decomposed and then its composed Unicode form (images
// store names decomposed, lists may not). nullopt for a missing item, an unsafe
// component, or a link on the way.
std::optional<SourceItem> resolveSource(const platform::ConfinedFolder& image,
                                        const QList<QByteArray>& components);
// The copy of an archived item in the image: the mount point followed by the URL's path
// without its first character.
std::optional<SourceItem> imageSourceOf(const platform::ConfinedFolder& image, const QUrl& url);

// A file URL from a value of an information file (a URL, or a path or URL as a string);
// a path beginning with "~" is kept as it is. Empty for anything else.
QUrl fileURLFromValue(const QVariant& value);
// The URL's path without a trailing separator.
QString formerPath(const QUrl& url);
// The components of a former path after "~" is expanded to the restoring user's home;
// nullopt unless the result is absolute with only safe components.
std::optional<QList<QByteArray>> formerComponents(const QString& path);

// One restore: items copied beneath the destination, links kept back until the end.
struct Restore
{
    Restore(platform::ConfinedFolder imageFolder, platform::ConfinedFolder destinationFolder)
        : image(std::move(imageFolder)), destination(std::move(destinationFolder))
    {}

    platform::ConfinedFolder image;
    platform::ConfinedFolder destination;

    // Copies the item to targetName in the target folder (beneath the destination, made
    // already), replacing what is there once the copy is whole. A link is not made now
    // but when makeLinks() runs.
    bool copyItem(const platform::ConfinedFolder& sourceFolder, const QByteArray& sourceName,
                  const QList<QByteArray>& targetFolder, const QByteArray& targetName);
    // Makes an empty file; false when anything is there or it cannot be made.
    bool touch(const QList<QByteArray>& targetFolder, const QByteArray& name);
    // Makes every link kept back, the deepest first: never through a link of the
    // destination's (save root's, where the destination follows them) nor one made
    // here, never in place of a folder.
    void makeLinks();

private:
    struct PendingLink
    {
        QList<QByteArray> folder;
        QByteArray name;
        QByteArray content;
    };
    // Copies everything beneath source into the empty target, whose copy will finally
    // lie at finalPath; false when anything could not be read or written.
    bool fillFolder(const platform::ConfinedFolder& source, const platform::ConfinedFolder& target,
                    const QList<QByteArray>& finalPath);
    bool keepLink(const platform::ConfinedFolder& folder, const QByteArray& name,
                  const QList<QByteArray>& targetFolder, const QByteArray& targetName);

    QList<PendingLink> m_links;
};

} // namespace VTRLDiskImageSources
