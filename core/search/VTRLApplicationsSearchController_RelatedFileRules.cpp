// The filter, the types and the ratings of related files (VTRLApplicationsSearchController.h).

#include "search/VTRLApplicationsSearchController.h"

#include "files/VTRLFileManager.h"
#include "protection/VTRLMediaLibraryRevisor.h"
#include "protection/VTRLPathProtectionRevisor.h"

#include "platform/fs/PathContainment.h"
#include "platform/fs/Trash.h"
#include "platform/system/DomainFolders.h"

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
    // The user's folders; the containers folder, and its number of path components (the
    // position of a container's name in a path below it).
    QString home;
    QString containersPath;
    qsizetype containerNamePosition = 0;

    // Folder texts ending in "/"; the folder and what lies in it are refused.
    QStringList refusedFolderTexts;
    // Refused wherever it is contained in a path.
    QStringList refusedTexts;
    // Never offered themselves: the home folder, its ancestors, the applications folders
    // and the standard folders.
    QSet<QString> standardFolders;

    // Folder -> type of what lies strictly below it.
    QList<QPair<QString, qint64>> typeFolders;
    // Name of a folder in a container's Data/Library -> type.
    QHash<QString, qint64> containerTypes;
};

std::shared_ptr<const VTRLApplicationsSearchController::RelatedFileRules>
VTRLApplicationsSearchController::makeRelatedFileRules()
{
    using platform::Folder;
    auto rules = std::make_shared<RelatedFileRules>();
    rules->home = platform::homeFolder();
    const QString library = platform::folderPath(Folder::Library, platform::UserDomain);
    rules->containersPath = cleanPath(platform::folderPath(Folder::Containers, platform::UserDomain));
    rules->containerNamePosition = componentsOf(rules->containersPath).size();

    rules->refusedFolderTexts = {
        platform::systemPath(QStringLiteral("/.DocumentRevisions-V100/")),
        library + QStringLiteral("/Mail/"),
        library + QStringLiteral("/Keychains/"),
        // The system's keychains, not a second copy of the user's: one matched by name
        // would otherwise be offered, and deleted as root.
        platform::systemPath(QStringLiteral("/Library/Keychains/")),
        library + QStringLiteral("/Mobile Documents/"),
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
                                Folder::Music, Folder::Pictures, Folder::Public})
        rules->standardFolders.insert(cleanPath(platform::folderPath(folder, platform::UserDomain)));
    for (const Folder folder :
         {Folder::Library, Folder::Preferences, Folder::Caches, Folder::ApplicationSupport,
          Folder::Containers, Folder::Logs, Folder::SavedApplicationState, Folder::PreferencePanes})
        for (const QString& path :
             platform::searchPaths(folder, platform::UserDomain | platform::LocalDomain))
            rules->standardFolders.insert(cleanPath(path));

    const auto addTypeFolders = [&](const QStringList& folders, qint64 type) {
        for (const QString& folder : folders)
            rules->typeFolders.append({cleanPath(folder), type});
    };
    addTypeFolders(platform::searchPaths(Folder::Caches, platform::AllDomains), kTypeCaches);
    addTypeFolders(platform::searchPaths(Folder::Documents, platform::UserDomain | platform::LocalDomain),
                   kTypeDocuments);
    addTypeFolders({library + QStringLiteral("/Application Support")}, kTypeApplicationSupport);
    addTypeFolders({library + QStringLiteral("/Preferences")}, kTypePreferences);
    addTypeFolders({library + QStringLiteral("/Saved Application State")}, kTypeSavedApplicationState);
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

QString
VTRLApplicationsSearchController::containerPathOfApplication(const VTRLApplicationBundle& application) const
{
    // The identifier comes from the application's own Info.plist: anything but one plain
    // component would point the search, and the uninstall after it, at another folder.
    const QString identifier = application.identifier();
    if (identifier.isEmpty() || identifier == QLatin1String(".") || identifier == QLatin1String("..") ||
        identifier.contains(u'/') || identifier.contains(QChar(0)))
        return {};
    return m_relatedFileRules->containersPath + u'/' + identifier;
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
        const qsizetype position = rules.containerNamePosition;
        // The application's own container is never offered whole; its contents are.
        if (application && !application->identifier().isEmpty() &&
            isStrictlyInside(path, rules.containersPath) && components.size() == position + 1 &&
            components[position].toLower() == application->identifier().toLower())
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
    }
    return refused;
}

void VTRLApplicationsSearchController::updateRelatedFileType(
    const VTRLRelatedFilePtr& relatedFile, const VTRLApplicationBundlePtr& application) const
{
    if (!relatedFile)
        return;
    const QString path = cleanPath(relatedFile->url().toLocalFile());
    if (application && path == cleanPath(application->url().toLocalFile())) {
        relatedFile->setType(kTypeApplication);
        return;
    }
    const RelatedFileRules& rules = *m_relatedFileRules;
    if (isStrictlyInside(path, rules.containersPath)) {
        const QStringList components = componentsOf(path);
        const qsizetype position = rules.containerNamePosition;
        const QString identifier = application ? application->identifier().toLower() : QString();
        if (!identifier.isEmpty() && components.size() > position &&
            components[position].toLower() == identifier) {
            relatedFile->setIsContainerFile(true);
            if (!(relatedFile->source() & kSourceContainer))
                relatedFile->setSource(relatedFile->source() | kSourceContainer);
            qint64 type = kTypeContainer;
            // <containers>/<identifier>/Data/Library/<kind>/...
            if (components.size() >= position + 4)
                type |= rules.containerTypes.value(components[position + 3], 0);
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
        bool strong = false;
        if (!identifier.isEmpty() && identifier.split(u'.').size() == 3) {
            const QString path = cleanPath(relatedFile->url().toLocalFile());
            const QStringList components = componentsOf(path);
            strong = components.contains(identifier) || withoutExtension(components.last()) == identifier;
        }
        rating += strong ? kStrongMatchRating : kWeakMatchRating;
    }
    if (source & kSourceName)
        rating += kWeakMatchRating;
    relatedFile->setRating(std::min(rating, 1.0));
}
