#pragma once

// What restoring from a disk image is built on: items of the image reached beneath its
// mount point, and copies written beneath the destination, both through
// platform::ConfinedFolder. Internal to VTRLDiskImage.

#include "platform/fs/ConfinedFolder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

#include <sys/types.h>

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
//
// What a restore creates in a folder that is not root's (a user's folder, restored into
// by root) is created with that folder owner's file-system ids, as the owner would make
// it: a link of the image made there is then the user's, one that root's later walks
// never follow, and a file or folder the user's without a change of owner afterwards.
// Items are read from the image, and replaced or given their mode, with this process's
// own rights.
struct Restore
{
    Restore(platform::ConfinedFolder imageFolder, platform::ConfinedFolder destinationFolder)
        : image(std::move(imageFolder)), destination(std::move(destinationFolder))
    {}

    platform::ConfinedFolder image;
    platform::ConfinedFolder destination;

    // Opens the folder beneath the destination, creating the missing folders on the way
    // (each with the ids of the owner of the folder it is made in). Invalid when one
    // cannot be made, or a component is a link not followed or no folder.
    platform::ConfinedFolder makeFolders(const QList<QByteArray>& components);
    // Copies the item to targetName in the target folder (beneath the destination, made
    // already), replacing what is there once the copy is whole. A link is not made now
    // but when makeLinks() runs.
    bool copyItem(const platform::ConfinedFolder& sourceFolder, const QByteArray& sourceName,
                  const QList<QByteArray>& targetFolder, const QByteArray& targetName);
    // Makes an empty file; false when anything is there or it cannot be made.
    bool touch(const QList<QByteArray>& targetFolder, const QByteArray& name);
    // Runs `make`, which creates an item in the folder, with the file-system ids of the
    // folder's owner (that user's primary group, else the folder's group) when this
    // process is root and the owner is not; answers what `make` answers, or EPERM when
    // the ids could not be taken (nothing is then made with root's). Only what `make`
    // does runs as the owner: what it needs from elsewhere is opened before.
    int asOwnerOf(const platform::ConfinedFolder& folder, const std::function<int()>& make);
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
    QHash<uid_t, gid_t> m_primaryGroups; // of the folders' owners met so far
};

} // namespace VTRLDiskImageSources
