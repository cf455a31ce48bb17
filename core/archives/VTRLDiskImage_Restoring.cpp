// Restoring archived items: below a chosen destination (convert) or in place.
//
// Every name and path here comes from the image and its information file. Sources are
// reached beneath the mount point and targets written beneath the destination, one
// checked component at a time and never through a link (VTRLDiskImage_Sources.h), save
// the system's own links that root owns on the way to an item restored in place; links
// from the image are made only after every other item, so nothing is written through one.
#include "core/archives/VTRLDiskImage.h"

#include "core/archives/VTRLDiskImageDelegate.h"
#include "core/archives/VTRLDiskImage_Sources.h"

#include "platform/fs/Alias.h"
#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileOperations.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"
#include "platform/system/TildePaths.h"
#include "platform/system/TypeIdentifiers.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

using platform::ConfinedFolder;
using namespace VTRLDiskImageSources;

namespace {

// Stored alias places lie beneath "/Volumes/<title>" of the image that recorded them.
const QByteArray kStoredVolumesFolder = QByteArrayLiteral("Volumes");
constexpr qsizetype kStoredMountPointComponents = 2;

// The former place of a stored alias place: its path without "/Volumes/<title>".
std::optional<QList<QByteArray>> formerComponentsOfAliasPlace(const QUrl& place)
{
    const auto components = ConfinedFolder::components(QFile::encodeName(formerPath(place)), true);
    if (!components || components->size() <= kStoredMountPointComponents ||
        components->first() != kStoredVolumesFolder)
        return std::nullopt;
    return components->mid(kStoredMountPointComponents);
}

// The decomposed form of a name, for comparing names of the image with stored ones.
QByteArray decomposed(const QByteArray& name)
{
    return QString::fromUtf8(name).normalized(QString::NormalizationForm_D).toUtf8();
}

bool sameNames(const QList<QByteArray>& a, const QList<QByteArray>& b)
{
    return a.size() == b.size() &&
           std::equal(a.cbegin(), a.cend(), b.cbegin(), [](const QByteArray& x, const QByteArray& y) {
               return x == y || decomposed(x) == decomposed(y);
           });
}

// A former path of a version 1 image as a path beneath the system root.
std::optional<QList<QByteArray>> inPlaceComponents(const QString& path)
{
    const QString system = path.startsWith(QLatin1Char('~'))
                               ? platform::unmapSystemPath(platform::expandingTildeInPath(path))
                               : path;
    return ConfinedFolder::components(QFile::encodeName(system), true);
}

// Items restored in place go back beneath the system root, whose own links (such as
// /home -> /usr/home) lead there; a link anybody but root owns is never followed.
ConfinedFolder inPlaceDestination()
{
    return ConfinedFolder::openRoot(platform::systemRoot(), ConfinedFolder::Links::RootOwned);
}

} // namespace

int VTRLDiskImage::convert(const QUrl& destination)
{
    if (m_version == 0 || !mounted()) {
        platform::systemLog(QStringLiteral("Disk image %1: nothing to restore (version %2, %3)")
                                .arg(m_url.toLocalFile())
                                .arg(m_version)
                                .arg(mounted() ? QStringLiteral("mounted") : QStringLiteral("not mounted")));
        return VTRLDiskImageResult::Done;
    }
    Restore restore{ConfinedFolder::openRoot(m_attachedMountPoint),
                    ConfinedFolder::openRoot(destination.toLocalFile())};
    return m_version == 1 ? convertVersion1(restore) : convertLaterVersion(restore);
}

int VTRLDiskImage::convertVersion1(Restore& restore)
{
    const QVariantMap information = m_archiveInformationDictionary.value_or(QVariantMap());
    // An entry that cannot be restored is skipped: the others still go back.
    int code = VTRLDiskImageResult::Done;
    for (auto it = information.cbegin(); it != information.cend(); ++it) {
        if (it.key() == kCalendarDateKey)
            continue;
        // The key names one item at the top of the image; its value the place it had.
        const std::optional<SourceItem> source = resolveSource(restore.image, {QFile::encodeName(it.key())});
        const auto target = it.value().typeId() == QMetaType::QString
                                ? formerComponents(it.value().toString())
                                : std::nullopt;
        if (!source || !target || target->isEmpty() ||
            !restore.makeFolders(target->mid(0, target->size() - 1)).isValid() ||
            !restore.copyItem(source->folder, source->name, target->mid(0, target->size() - 1),
                              target->last()))
            code = VTRLDiskImageResult::Version1CopyFailed;
    }
    restore.makeLinks();
    return code;
}

int VTRLDiskImage::convertLaterVersion(Restore& restore)
{
    QSet<QUrl> aliases;
    for (const QVariant& value : std::as_const(m_fileList)) {
        const QUrl url = value.toUrl();
        const std::optional<SourceItem> source = imageSourceOf(restore.image, url);
        const auto former = formerComponents(formerPath(url));
        if (!source || !former || former->isEmpty())
            continue;
        // Failures of single items do not stop the others.
        extractItem(restore, *source, former->mid(0, former->size() - 1), &aliases);
    }
    const int code = makeAliases(restore, &aliases);
    restore.makeLinks();
    return code;
}

int VTRLDiskImage::extractContentURLs(const QList<QUrl>& urls)
{
    if (m_version != 0 && mounted()) {
        Restore restore{ConfinedFolder::openRoot(m_attachedMountPoint), inPlaceDestination()};
        int code = VTRLDiskImageResult::Done;
        if (m_version == 1) {
            QSet<QString> chosen;
            for (const QUrl& url : urls)
                chosen.insert(formerPath(url));
            const QVariantMap information = m_archiveInformationDictionary.value_or(QVariantMap());
            // As in a restore below a folder: a chosen item that cannot go back is
            // skipped, and the folder it was in is made again when it is gone.
            for (auto it = information.cbegin(); it != information.cend(); ++it) {
                if (it.key() == kCalendarDateKey)
                    continue;
                const std::optional<SourceItem> source =
                    resolveSource(restore.image, {QFile::encodeName(it.key())});
                if (!source || !chosen.contains(restore.image.pathOf(source->name)))
                    continue;
                const auto target = it.value().typeId() == QMetaType::QString
                                        ? inPlaceComponents(it.value().toString())
                                        : std::nullopt;
                if (!target || target->isEmpty() ||
                    !restore.makeFolders(target->mid(0, target->size() - 1)).isValid() ||
                    !restore.copyItem(source->folder, source->name, target->mid(0, target->size() - 1),
                                      target->last()))
                    code = VTRLDiskImageResult::Version1CopyFailed;
            }
        } else {
            QSet<QUrl> aliases;
            for (const QUrl& url : urls) {
                const auto components = componentsInImage(url);
                const std::optional<SourceItem> source =
                    components ? resolveSource(restore.image, *components) : std::nullopt;
                if (!source ||
                    !extractItem(restore, *source, components->mid(0, components->size() - 1), &aliases)) {
                    code = VTRLDiskImageResult::CopyFailed;
                    break;
                }
            }
            if (code == VTRLDiskImageResult::Done)
                code = makeAliases(restore, &aliases);
        }
        restore.makeLinks();
        if (code != VTRLDiskImageResult::Done)
            return code;
    }
    notify(&VTRLDiskImageDelegate::diskImageDidExtractFiles);
    return VTRLDiskImageResult::Done;
}

bool VTRLDiskImage::extractFileAtURL(const QUrl& url, const QUrl& toDirectoryAtURL, QSet<QUrl>* aliases)
{
    if (!mounted())
        return false;
    const bool inPlace = toDirectoryAtURL.isEmpty();
    Restore restore{ConfinedFolder::openRoot(m_attachedMountPoint),
                    inPlace ? inPlaceDestination()
                            : ConfinedFolder::openRoot(toDirectoryAtURL.toLocalFile())};
    const auto components = componentsInImage(url);
    const std::optional<SourceItem> source =
        components ? resolveSource(restore.image, *components) : std::nullopt;
    if (!source)
        return false;
    // Without a folder the item goes back to its former place: its path in the image.
    const bool extracted =
        extractItem(restore, *source,
                    inPlace ? components->mid(0, components->size() - 1) : QList<QByteArray>(), aliases);
    restore.makeLinks();
    return extracted;
}

bool VTRLDiskImage::extractItem(Restore& restore, const SourceItem& item,
                                const QList<QByteArray>& targetFolder, QSet<QUrl>* aliases)
{
    enum class Step
    {
        Failed,
        Done,
        Merge, // a folder that is there already: its items one by one
    };
    const auto restoreOne = [&](const SourceItem& one, const QList<QByteArray>& into) {
        const auto itemStatus = one.folder.status(one.name);
        if (!itemStatus)
            return Step::Failed;
        const bool isLink = S_ISLNK(itemStatus->st_mode);
        // A link to a folder counts as a folder (only to decide; it is copied as a link).
        const auto followed = isLink ? one.folder.followedStatus(one.name) : std::nullopt;
        const bool isFolder = S_ISDIR(itemStatus->st_mode) || (followed && S_ISDIR(followed->st_mode));
        const bool isBundle = S_ISDIR(itemStatus->st_mode) && platform::TypeIdentifiers::isPackageEntry(
                                                                  one.folder.fd(), one.name.constData());
        if (isFolder && aliases)
            collectAliasPlaces(one.components, aliases);

        const ConfinedFolder target = restore.makeFolders(into);
        if (!target.isValid())
            return Step::Failed;
        const auto existing = target.status(one.name);
        if (!existing) {
            const bool made = isFolder || itemStatus->st_size > 0
                                  ? restore.copyItem(one.folder, one.name, into, one.name)
                                  : restore.touch(into, one.name);
            return made ? Step::Done : Step::Failed;
        }
        // A link at the target is no folder: it is replaced, never merged into. A link of
        // the image is copied as a link, whatever it points to.
        const bool targetIsFolder = S_ISDIR(existing->st_mode);
        if (isBundle || (!targetIsFolder && (!isFolder || isLink)))
            return restore.copyItem(one.folder, one.name, into, one.name) ? Step::Done : Step::Failed;
        if (isFolder && !isLink && targetIsFolder)
            return Step::Merge;
        // A folder in the place of a file or link, or a file or link in the place of a real
        // folder: the item there is of another kind and stays, so nothing was restored.
        platform::systemLog(
            QStringLiteral("Disk image %1: /%2 not restored: an item of another kind is in its place")
                .arg(m_url.toLocalFile(), QFile::decodeName(one.components.join('/'))));
        return Step::Failed;
    };

    const Step first = restoreOne(item, targetFolder);
    if (first != Step::Merge)
        return first == Step::Done;
    const ConfinedFolder inside = item.folder.openFolder({item.name});
    if (!inside.isValid())
        return false;
    // The names on the way from the merged folder to the entry being visited.
    QList<QByteArray> names;
    bool ok = true;
    platform::DirectoryWalker::Options options;
    options.sameFileSystem = true;
    const platform::WalkResult result = platform::DirectoryWalker::walkAt(
        inside.fd(), {}, options,
        [&](const platform::WalkEntry& entry) {
            names.resize(entry.depth() - 1);
            const QList<QByteArray> into = targetFolder + QList<QByteArray>{item.name} + names;
            names.append(QByteArray(entry.nativeName().data(), qsizetype(entry.nativeName().size())));
            const SourceItem child{ConfinedFolder::ofDescriptor(entry.parentFd(), {}), names.last(),
                                   item.components + names};
            switch (restoreOne(child, into)) {
            case Step::Failed:
                ok = false;
                return platform::WalkAction::Stop;
            case Step::Done:
                return platform::WalkAction::SkipChildren;
            case Step::Merge:
                break;
            }
            return platform::WalkAction::Continue;
        },
        {},
        [&](const platform::WalkEntry&, int) {
            ok = false;
            return platform::WalkAction::Stop;
        });
    return ok && result == platform::WalkResult::Finished;
}

void VTRLDiskImage::collectAliasPlaces(const QList<QByteArray>& folder, QSet<QUrl>* aliases) const
{
    for (auto it = m_aliasMap.cbegin(); it != m_aliasMap.cend(); ++it) {
        const auto former = formerComponentsOfAliasPlace(it.key());
        if (former && sameNames(former->mid(0, former->size() - 1), folder))
            aliases->insert(it.key());
    }
}

int VTRLDiskImage::makeAliases(Restore& restore, QSet<QUrl>* aliases)
{
    QList<QUrl> places = aliases->values();
    std::sort(places.begin(), places.end());
    for (const QUrl& place : std::as_const(places)) {
        aliases->remove(place);
        const QString target = formerPath(m_aliasMap.value(place));
        // An alias whose target is gone is dropped.
        if (!target.startsWith(QLatin1Char('/')) || !platform::FileOperations::itemExists(target))
            continue;
        const auto former = formerComponentsOfAliasPlace(place);
        const ConfinedFolder folder =
            former ? restore.destination.openFolder(former->mid(0, former->size() - 1)) : ConfinedFolder();
        if (!folder.isValid() || restore.asOwnerOf(folder, [&] {
                return platform::Alias::createAlias(folder.descriptorPath(former->last()), target);
            }) != 0)
            return VTRLDiskImageResult::CopyFailed;
    }
    return VTRLDiskImageResult::Done;
}

std::optional<QList<QByteArray>> VTRLDiskImage::componentsInImage(const QUrl& url) const
{
    const QString path = formerPath(url);
    const QString mountPoint = m_attachedMountPoint;
    if (mountPoint.isEmpty() || !path.startsWith(mountPoint + QLatin1Char('/')))
        return std::nullopt;
    const auto components =
        ConfinedFolder::components(QFile::encodeName(path.mid(mountPoint.size() + 1)), false);
    if (!components || components->isEmpty())
        return std::nullopt;
    return components;
}
