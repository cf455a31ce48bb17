/*
 * Words the rows of the related-files outline: group titles, row names, tool tips and paths.
 * placeOf() sorts a path into one of the desktop's folders, and titleKey() combines such a place
 * with the file type to choose a group's title. Row names take two steps that share a custom
 * attribute on each file: nameRows() has to run over the files shown together and store their
 * suffixes, and rowName() later reads them back.
 */
#include "app/panes/uninstall/RelatedFileDisplay.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLSizeValueTransformer.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupItem.h"
#include "app/panes/uninstall/VTRLRelatedFilesGroupTitleValueTransformer.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "platform/fs/PathContainment.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/TildePaths.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QHash>

namespace RelatedFileDisplay {

namespace {

using Search = VTRLApplicationsSearchController;

// Where nameRows() leaves a row's distinguishing folders.
const QString kRowNameSuffixKey = QStringLiteral("relatedFileRowNameSuffix");

// The folder itself does not count, and an empty folder, such as a home that is not set, contains
// nothing.
bool isStrictlyInside(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && path != folder && platform::isPathAtOrInside(path, folder);
}

Place placeOfKind(platform::Folder kind)
{
    switch (kind) {
    case platform::Folder::Preferences:
        return Settings;
    case platform::Folder::Caches:
        return Caches;
    case platform::Folder::ApplicationSupport:
        return Data;
    case platform::Folder::SavedApplicationState:
        return State;
    default:
        return None;
    }
}

// Climbs one level: "/a/b" gives "/a", and "/a", "/" and a path without a slash give "/". Since it
// never goes above "/", repeated climbing comes to rest there.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

Place placeOf(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const platform::XdgFolders xdg = platform::xdgFolders();
    // The first folder that contains the path wins, so this order decides when one of the homes is
    // set to lie inside another.
    const std::pair<QString, Place> homes[] = {
        {xdg.configHome, Settings}, {xdg.cacheHome, Caches}, {xdg.stateHome, State}, {xdg.dataHome, Data}};
    for (const auto& [folder, place] : homes) {
        if (isStrictlyInside(clean, QDir::cleanPath(folder)))
            return place;
    }
    // A Flatpak keeps the same folders in its own data folder: ~/.var/app/<id>/config, ...
    for (const platform::ContainerRoot& root : platform::containerRoots()) {
        if (root.layout != platform::ContainerLayout::Flatpak)
            continue;
        const QString rootPath = QDir::cleanPath(root.path);
        if (!isStrictlyInside(clean, rootPath))
            continue;
        // Cuts off the root and its slash, then the application's folder. With the root
        // "/home/u/.var/app", the path "/home/u/.var/app/org.x/config/a" leaves "org.x/config/a"
        // here and "config/a" in inside.
        const QString rest = clean.mid(rootPath.size() + 1);
        const qsizetype slash = rest.indexOf(u'/');
        // The application's own folder directly under the root belongs to no single place.
        if (slash < 0)
            return None;
        const QString inside = rest.mid(slash + 1);
        for (const platform::ContainerKindFolder& kind :
             platform::containerKindFolders(platform::ContainerLayout::Flatpak)) {
            // Both sides get a leading slash so that the relative paths compare as absolute ones.
            // The kind's folder itself counts here, unlike the desktop's homes above.
            if (platform::isPathAtOrInside(u'/' + inside, u'/' + kind.relativePath))
                return placeOfKind(kind.kind);
        }
        return None;
    }
    return None;
}

// The container flag is masked out before the switch, so preferences inside a container are titled
// like preferences outside one. Types with an application flag, and a place that is None or
// unknown, fall through to the type's own title at the end.
QString titleKey(qint64 type, int place)
{
    if (place != None && !(type & (Search::kTypeApplication | Search::kTypeHoldsApplication))) {
        switch (type & ~qint64(Search::kTypeContainer)) {
        case Search::kTypePreferences:
        case Search::kTypeCaches:
        case Search::kTypeApplicationSupport:
        case Search::kTypeSavedApplicationState:
            switch (place) {
            case Settings:
                return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_PLACE_SETTINGS_");
            case Caches:
                return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_PLACE_CACHES_");
            case Data:
                return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_PLACE_DATA_");
            case State:
                return QStringLiteral("_APPLICATIONS_PANE_RELATED_FILE_PLACE_STATE_");
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    return VTRLRelatedFilesGroupTitleValueTransformer::titleKeyForType(type);
}

QVariant groupTitle(const QVariant& group)
{
    const VTRLRelatedFilesGroupItem* item = VTRLRelatedFilesGroupItem::fromItem(group);
    if (!item)
        return {};
    return KitStrings::localizedString(titleKey(item->type(), item->place()));
}

QString displayPath(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QString tilde = platform::abbreviatingWithTildeInPath(clean);
    // An unchanged path means there was no home folder to abbreviate, and only then is the system
    // root taken off.
    return tilde != clean ? tilde : platform::unmapSystemPath(clean);
}

// The path line is there for every file; the kind and the size add their line only when they are
// known, so no blank lines appear.
QString tooltip(const VTRLRelatedFilePtr& file)
{
    if (!file)
        return {};
    QString text = displayPath(file->url().toLocalFile());
    if (const QString type = file->localizedFiletype(); !type.isEmpty())
        text += u'\n' + type;
    if (const std::optional<quint64> size = file->filesize())
        text += u'\n' + VTRLSizeValueTransformer::transformedValue(QVariant::fromValue(*size)).toString();
    return text;
}

QVariant rowName(const QVariant& file)
{
    const auto related = std::dynamic_pointer_cast<VTRLRelatedFile>(VTRLModelObject::fromVariant(file));
    if (!related)
        return {};
    const QString name = related->localizedFilename();
    const QString suffix = related->customAttributes().value(kRowNameSuffixKey).toString();
    return suffix.isEmpty() ? name : name + QStringLiteral(" — ") + suffix;
}

// Files that share a name are told apart by the part of their parent path below the common folder.
// For "/usr/share/icons/256x256/apps/icon.png" and "/usr/share/icons/48x48/apps/icon.png" that
// folder is "/usr/share/icons", and the suffixes are "256x256/apps" and "48x48/apps".
void nameRows(const QList<VTRLRelatedFilePtr>& files)
{
    QHash<QString, QList<VTRLRelatedFilePtr>> byName;
    for (const VTRLRelatedFilePtr& file : files) {
        // Old suffixes go first: a file whose name is unique in this list gets no new one below
        // and would otherwise keep one from an earlier call.
        file->customAttributes().remove(kRowNameSuffixKey);
        byName[file->localizedFilename()].append(file);
    }
    for (const QList<VTRLRelatedFilePtr>& named : std::as_const(byName)) {
        if (named.size() < 2)
            continue;
        // The deepest folder the parents share.
        QStringList parents;
        for (const VTRLRelatedFilePtr& file : named)
            parents << parentOf(QDir::cleanPath(file->url().toLocalFile()));
        QString shared = parents.constFirst();
        // Starts from the first parent and climbs until each parent lies at or inside the folder;
        // for absolute paths this ends at "/" at the latest.
        for (const QString& parent : std::as_const(parents)) {
            while (!platform::isPathAtOrInside(parent, shared))
                shared = parentOf(shared);
        }
        for (qsizetype i = 0; i < named.size(); ++i) {
            const QString& parent = parents.at(i);
            // Skips the shared folder and the slash after it: with "/opt" shared, "/opt/a/b" is
            // cut at 5 and leaves "a/b". The root is its own slash, so only 1 is skipped there.
            const qsizetype skip = shared == QLatin1String("/") ? 1 : shared.size() + 1;
            const QString suffix = parent == shared ? displayPath(parent) : parent.mid(skip);
            named.at(i)->customAttributes().insert(kRowNameSuffixKey, suffix);
        }
    }
}

} // namespace RelatedFileDisplay
