// The filter, the types and the ratings of related files (VTRLApplicationsSearchController.h).

#include "core/search/VTRLApplicationsSearchController.h"

#include "core/files/VTRLFileManager.h"
#include "core/protection/VTRLMediaLibraryRevisor.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/RelatedFileNames.h"

#include "platform/fs/PathContainment.h"
#include "platform/fs/Trash.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>

#include <algorithm>

namespace {

using Search = VTRLApplicationsSearchController;

QString cleanPath(const QString& path)
{
    return QDir::cleanPath(path);
}

// The components of an absolute path, the root "/" first.
QStringList componentsOf(const QString& path)
{
    QStringList components{QStringLiteral("/")};
    components << path.split(u'/', Qt::SkipEmptyParts);
    return components;
}

bool isStrictlyInside(const QString& path, const QString& folder)
{
    return path != folder && platform::isPathAtOrInside(path, folder);
}

// A folder's path text ends in "/" so that it matches what lies in it; the folder itself
// is refused as well.
bool isAtOrInsideFolderText(const QString& path, const QString& folderWithSlash)
{
    return platform::isPathAtOrInside(path, cleanPath(folderWithSlash));
}

// The last component without its extension ("com.maker.Tool.plist" -> "com.maker.Tool").
QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

struct VTRLApplicationsSearchController::RelatedFileRules
{
    // A containers root: its path, its layout, and its number of path components (the
    // position of a container's name in a path below it).
    struct ContainerRoot
    {
        QString path;
        platform::ContainerLayout layout;
        qsizetype namePosition = 0;
    };

    // The user's folders; the containers roots, the system's own first.
    QString home;
    QList<ContainerRoot> containerRoots;

    // Folder texts ending in "/"; the folder and what lies in it are refused.
    QStringList refusedFolderTexts;
    // Refused wherever it is contained in a path.
    QStringList refusedTexts;
    // Never offered themselves: the home folder, its ancestors, the applications folders
    // and the standard folders; and the desktop's files that every program shares.
    QSet<QString> standardFolders;

    // The user's own folders (Desktop, Documents, ...): what lies in them is the user's.
    QStringList usersFolders;

    // Folder -> type of what lies strictly below it.
    QList<QPair<QString, qint64>> typeFolders;
    // Name of a folder in a container's Data/Library -> type.
    QHash<QString, qint64> containerTypes;

    // The root that holds `path` strictly below it, the first one deciding; null when none.
    const ContainerRoot* containerRootOf(const QString& path) const
    {
        for (const ContainerRoot& root : containerRoots)
            if (isStrictlyInside(path, root.path))
                return &root;
        return nullptr;
    }
};

namespace {

qint64 typeOfKind(platform::Folder kind)
{
    using platform::Folder;
    switch (kind) {
    case Folder::Documents:
        return Search::kTypeDocuments;
    case Folder::Preferences:
        return Search::kTypePreferences;
    case Folder::ApplicationSupport:
        return Search::kTypeApplicationSupport;
    case Folder::Caches:
        return Search::kTypeCaches;
    case Folder::SavedApplicationState:
        return Search::kTypeSavedApplicationState;
    default:
        return 0;
    }
}

} // namespace

std::shared_ptr<const VTRLApplicationsSearchController::RelatedFileRules>
VTRLApplicationsSearchController::makeRelatedFileRules()
{
    using platform::Folder;
    auto rules = std::make_shared<RelatedFileRules>();
    rules->home = platform::homeFolder();
    const platform::XdgFolders xdg = platform::xdgFolders();
    const QString library = platform::folderPath(Folder::Library, platform::UserDomain);
    for (const platform::ContainerRoot& root : platform::containerRoots()) {
        const QString path = cleanPath(root.path);
        rules->containerRoots.append({path, root.layout, componentsOf(path).size()});
    }

    rules->refusedFolderTexts = {
        platform::systemPath(QStringLiteral("/.DocumentRevisions-V100/")),
        library + QStringLiteral("/Mail/"),
        library + QStringLiteral("/Keychains/"),
        // The system's keychains, not a second copy of the user's: one matched by name
        // would otherwise be offered, and deleted as root.
        platform::systemPath(QStringLiteral("/Library/Keychains/")),
        library + QStringLiteral("/Mobile Documents/"),
        // The desktop's secrets and settings store, and what Flatpak installed: never
        // anything of one application's.
        xdg.dataHome + QStringLiteral("/keyrings/"),
        rules->home + QStringLiteral("/.gnupg/"),
        rules->home + QStringLiteral("/.ssh/"),
        rules->home + QStringLiteral("/.pki/"),
        xdg.configHome + QStringLiteral("/dconf/"),
        xdg.dataHome + QStringLiteral("/flatpak/"),
        platform::systemPath(QStringLiteral("/var/lib/flatpak/")),
    };
    rules->refusedTexts = {QStringLiteral(".framework/"), QStringLiteral(".Trash/"),
                           QStringLiteral(".Trashes/")};

    // The home folder and every folder above it.
    for (QString folder = rules->home;; folder = QFileInfo(folder).path()) {
        rules->standardFolders.insert(folder);
        if (folder == QLatin1String("/") || folder == QLatin1String("."))
            break;
    }
    for (const QString& folder : platform::allApplicationsSearchPaths(platform::AllDomains))
        rules->standardFolders.insert(cleanPath(folder));
    for (const Folder folder : {Folder::Desktop, Folder::Documents, Folder::Downloads, Folder::Movies,
                                Folder::Music, Folder::Pictures, Folder::Public}) {
        const QString path = cleanPath(platform::folderPath(folder, platform::UserDomain));
        rules->standardFolders.insert(path);
        // A desktop that names the home itself for one of them (XDG_DESKTOP_DIR="$HOME")
        // does not make the whole home the user's documents.
        if (!path.isEmpty() && path != rules->home && !rules->usersFolders.contains(path))
            rules->usersFolders << path;
    }
    for (const Folder folder :
         {Folder::Library, Folder::Preferences, Folder::Caches, Folder::ApplicationSupport,
          Folder::Containers, Folder::Logs, Folder::SavedApplicationState, Folder::PreferencePanes})
        for (const QString& path :
             platform::searchPaths(folder, platform::UserDomain | platform::LocalDomain))
            rules->standardFolders.insert(cleanPath(path));
    // Every folder of the table, and the desktop's folders that hold them.
    for (const platform::DomainFolder& row : platform::allDomainFolders())
        rules->standardFolders.insert(cleanPath(row.path));
    for (const QString& path :
         {rules->home + QStringLiteral("/.local"), rules->home + QStringLiteral("/.var"),
          xdg.dataHome + QStringLiteral("/icons"),
          // Files of the desktop's that every program shares.
          xdg.configHome + QStringLiteral("/mimeapps.list"),
          xdg.configHome + QStringLiteral("/user-dirs.dirs"),
          xdg.dataHome + QStringLiteral("/recently-used.xbel")})
        rules->standardFolders.insert(cleanPath(path));

    const auto addTypeFolders = [&](const QStringList& folders, qint64 type) {
        for (const QString& folder : folders)
            rules->typeFolders.append({cleanPath(folder), type});
    };
    addTypeFolders(platform::searchPaths(Folder::Caches, platform::AllDomains), kTypeCaches);
    addTypeFolders(platform::searchPaths(Folder::Documents, platform::UserDomain | platform::LocalDomain),
                   kTypeDocuments);
    addTypeFolders(platform::searchPaths(Folder::ApplicationSupport, platform::UserDomain),
                   kTypeApplicationSupport);
    addTypeFolders(platform::searchPaths(Folder::Preferences, platform::UserDomain), kTypePreferences);
    addTypeFolders(platform::searchPaths(Folder::SavedApplicationState, platform::UserDomain),
                   kTypeSavedApplicationState);
    addTypeFolders({library + QStringLiteral("/Desktop")}, kTypeDesktop);
    addTypeFolders({library + QStringLiteral("/Downloads")}, kTypeDownloads);

    rules->containerTypes = {{QStringLiteral("Caches"), kTypeCaches},
                             {QStringLiteral("Documents"), kTypeDocuments},
                             {QStringLiteral("Application Support"), kTypeApplicationSupport},
                             {QStringLiteral("Preferences"), kTypePreferences},
                             {QStringLiteral("Saved Application State"), kTypeSavedApplicationState},
                             {QStringLiteral("Desktop"), kTypeDesktop},
                             {QStringLiteral("Downloads"), kTypeDownloads}};
    return rules;
}

namespace {

// The identifier comes from the application's own Info.plist: anything but one plain
// component would point the search, and the uninstall after it, at another folder.
bool isOneComponent(const QString& identifier)
{
    return !identifier.isEmpty() && identifier != QLatin1String(".") && identifier != QLatin1String("..") &&
           !identifier.contains(u'/') && !identifier.contains(QChar(0));
}

} // namespace

QString
VTRLApplicationsSearchController::containerPathOfApplication(const VTRLApplicationBundle& application) const
{
    const QList<ContainerOfApplication> containers = containersOfApplication(application);
    return containers.isEmpty() ? QString() : containers.first().path;
}

QList<VTRLApplicationsSearchController::ContainerOfApplication>
VTRLApplicationsSearchController::containersOfApplication(const VTRLApplicationBundle& application) const
{
    const QString identifier = application.identifier();
    if (!isOneComponent(identifier))
        return {};
    QList<ContainerOfApplication> containers;
    for (const RelatedFileRules::ContainerRoot& root : m_relatedFileRules->containerRoots)
        containers.append({root.path + u'/' + identifier, root.layout});
    return containers;
}

bool VTRLApplicationsSearchController::shouldIgnoreRelateFile(const VTRLRelatedFilePtr& relatedFile,
                                                              const VTRLApplicationBundlePtr& application)
{
    if (!relatedFile)
        return true;
    const QUrl url = relatedFile->url();
    const QString path = cleanPath(url.toLocalFile());
    {
        const std::lock_guard lock(m_invalidURLsLock);
        if (m_invalidURLs.contains(path))
            return true;
    }
    const RelatedFileRules& rules = *m_relatedFileRules;
    const auto refused = [&]() {
        // The cheap text tests first.
        if (rules.standardFolders.contains(path))
            return true;
        for (const QString& folder : rules.refusedFolderTexts)
            if (isAtOrInsideFolderText(path, folder))
                return true;
        for (const QString& text : rules.refusedTexts)
            if (path.contains(text))
                return true;
        if (platform::trashContaining(QFile::encodeName(path)))
            return true;
        if (VTRLMediaLibraryRevisor::isMediaLibraryAtURL(url))
            return true;
        if (const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor())
            if (revisor->checkPathProtectionForURL(url, false) != 0)
                return true;
        const QStringList components = componentsOf(path);
        // The application's own container is never offered whole; its contents are.
        if (const RelatedFileRules::ContainerRoot* root = rules.containerRootOf(path);
            root && application && !application->identifier().isEmpty() &&
            components.size() == root->namePosition + 1 &&
            components[root->namePosition].toLower() == application->identifier().toLower())
            return true;
        // Nothing inside a bundle is offered on its own; a bundle itself can be.
        QString folder;
        VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
        for (qsizetype i = 0; i + 1 < components.size(); ++i) {
            folder = i == 0 ? components[0]
                            : (folder == QLatin1String("/") ? folder : folder + u'/') + components[i];
            if (components[i].contains(u'.') && fileManager->isBundleAtURL(QUrl::fromLocalFile(folder)))
                return true;
        }
        return false;
    }();
    if (refused) {
        const std::lock_guard lock(m_invalidURLsLock);
        m_invalidURLs.insert(path);
        return true;
    }
    // A desktop entry runs one application: another's (a menu override the user made for
    // another entry) would change the menu if it went. Refused for this application only.
    if (application && !(relatedFile->source() & kSourceApplication) &&
        RelatedFileNames::isDesktopEntryName(path) && QFileInfo(path).isFile() &&
        !RelatedFileNames::desktopEntryBelongsTo(path, platform::Bundle::atURL(application->url())))
        return true;
    return false;
}

void VTRLApplicationsSearchController::updateRelatedFileType(
    const VTRLRelatedFilePtr& relatedFile, const VTRLApplicationBundlePtr& application) const
{
    if (!relatedFile)
        return;
    const QString path = cleanPath(relatedFile->url().toLocalFile());
    if ((application && path == cleanPath(application->url().toLocalFile())) ||
        (relatedFile->source() & kSourceApplication)) {
        relatedFile->setType(kTypeApplication);
        return;
    }
    const RelatedFileRules& rules = *m_relatedFileRules;
    if (const RelatedFileRules::ContainerRoot* root = rules.containerRootOf(path)) {
        const QStringList components = componentsOf(path);
        const qsizetype position = root->namePosition;
        const QString identifier = application ? application->identifier().toLower() : QString();
        if (!identifier.isEmpty() && components.size() > position &&
            components[position].toLower() == identifier) {
            relatedFile->setIsContainerFile(true);
            if (!(relatedFile->source() & kSourceContainer))
                relatedFile->setSource(relatedFile->source() | kSourceContainer);
            qint64 type = kTypeContainer;
            if (root->layout == platform::ContainerLayout::Library) {
                // <containers>/<identifier>/Data/Library/<kind>/...
                if (components.size() >= position + 4)
                    type |= rules.containerTypes.value(components[position + 3], 0);
            } else {
                // <containers>/<identifier>/<kind folder>/...
                const QString inside = components.mid(position + 1).join(u'/');
                for (const platform::ContainerKindFolder& kind : platform::containerKindFolders(root->layout))
                    if (platform::isPathAtOrInside(u'/' + inside, u'/' + kind.relativePath))
                        type |= typeOfKind(kind.kind);
            }
            relatedFile->setType(type);
        } else {
            relatedFile->setType(0);
        }
        return;
    }
    for (const auto& [folder, type] : rules.typeFolders) {
        if (isStrictlyInside(path, folder)) {
            relatedFile->setType(type);
            return;
        }
    }
}

void VTRLApplicationsSearchController::updateRelatedFileRating(const VTRLRelatedFilePtr& relatedFile,
                                                               const VTRLApplicationBundlePtr& application)
{
    if (!relatedFile)
        return;
    const qint64 source = relatedFile->source();
    // The community's rating stands, whatever else found the file.
    if (relatedFile->rating() || (source & kSourceCommunity))
        return;
    if (source & kSourceApplication) {
        relatedFile->setRating(1.0);
        return;
    }
    double rating = 0;
    if (source & kSourceDaemon)
        rating += kStrongMatchRating;
    if (source & kSourceContainer)
        rating += kStrongMatchRating;
    if (source & kSourceBundleIdentifier) {
        // Only a full three-part identifier that is a component of the path, exactly,
        // or the file's name without its extension, counts as a strong match.
        const QString identifier = application ? application->identifier() : QString();
        const QString path = cleanPath(relatedFile->url().toLocalFile());
        bool strong = false;
        if (!identifier.isEmpty() && identifier.split(u'.').size() == 3) {
            const QStringList components = componentsOf(path);
            strong = components.contains(identifier) || withoutExtension(components.last()) == identifier;
        }
        // On the desktop a program's leftovers carry its name where the identifier would
        // be: one named exactly like it is as sure.
        if (!strong && application)
            strong = RelatedFileNames::isOwnNameLeftover(path, platform::Bundle::atURL(application->url()));
        rating += strong ? kStrongMatchRating : kWeakMatchRating;
    }
    if (source & kSourceName)
        rating += kWeakMatchRating;
    relatedFile->setRating(std::min(rating, 1.0));
}

void VTRLApplicationsSearchController::holdBackUsersOwnFile(const VTRLRelatedFilePtr& relatedFile) const
{
    // The application and its parts are its own wherever they lie (an AppImage kept in
    // Downloads).
    if (!relatedFile || (relatedFile->source() & kSourceApplication))
        return;
    const QString path = cleanPath(relatedFile->url().toLocalFile());
    const QStringList& folders = m_relatedFileRules->usersFolders;
    if (std::none_of(folders.cbegin(), folders.cend(),
                     [&path](const QString& folder) { return isStrictlyInside(path, folder); }))
        return;
    relatedFile->setIsUsersOwnFile(true);
    if (relatedFile->rating().value_or(0) > kWeakMatchRating)
        relatedFile->setRating(kWeakMatchRating);
}
