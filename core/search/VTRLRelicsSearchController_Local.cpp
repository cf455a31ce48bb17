// This machine's answer for the leftovers of removed applications: the packages dpkg keeps
// in "config-files" and the gone applications of the register of earlier runs, matched by
// name against the folders of the desktop's base folders and the home's hidden ones.
#include "core/search/VTRLRelicsSearchController.h"

#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLApplicationRegistry.h"

#include "platform/plist/Bundle.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/OwnFolders.h"
#include "platform/system/PackageOwnership.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Names shorter than this (as keys) would match folders of anything.
constexpr qsizetype kMinimumNameKeyLength = 3;

bool somethingAt(const QString& path)
{
    struct stat status;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// A listed application that is still there: the list follows removals a moment later.
bool isPresent(const VTRLApplicationBundlePtr& application)
{
    return application && !application->isRelic() && somethingAt(application->url().toLocalFile());
}

QString cleanPath(const QString& path)
{
    return QDir::cleanPath(path);
}

// The folders that are the desktop's or this program's, never one application's leftovers,
// whatever their names: the folder table's, the desktop's shared stores and the program's
// own.
QSet<QString> sharedFolders(const QString& home, const platform::XdgFolders& xdg)
{
    QSet<QString> folders;
    for (const platform::DomainFolder& row : platform::allDomainFolders())
        folders.insert(cleanPath(row.path));
    for (const QString& folder : platform::allApplicationsSearchPaths(platform::UserDomain))
        folders.insert(cleanPath(folder));
    for (const platform::Folder folder :
         {platform::Folder::Desktop, platform::Folder::Documents, platform::Folder::Downloads,
          platform::Folder::Movies, platform::Folder::Music, platform::Folder::Pictures,
          platform::Folder::Public})
        folders.insert(cleanPath(platform::folderPath(folder, platform::UserDomain)));
    for (const platform::OwnFolder folder : {platform::OwnFolder::Config, platform::OwnFolder::Data,
                                             platform::OwnFolder::Cache, platform::OwnFolder::State})
        folders.insert(cleanPath(platform::ownFolder(folder)));
    for (const QString& folder :
         {xdg.configHome, xdg.dataHome, xdg.cacheHome, xdg.stateHome, xdg.binHome,
          home + QStringLiteral("/.local"), home + QStringLiteral("/.var"), home + QStringLiteral("/.gnupg"),
          home + QStringLiteral("/.ssh"), home + QStringLiteral("/.pki"),
          xdg.configHome + QStringLiteral("/dconf"), xdg.configHome + QStringLiteral("/autostart"),
          xdg.configHome + QStringLiteral("/systemd"), xdg.dataHome + QStringLiteral("/keyrings"),
          xdg.dataHome + QStringLiteral("/flatpak"), xdg.dataHome + QStringLiteral("/applications"),
          xdg.dataHome + QStringLiteral("/icons"), xdg.dataHome + QStringLiteral("/Trash")})
        folders.insert(cleanPath(folder));
    return folders;
}

// The owner of a leftover as the service names one.
QJsonObject replyObject(const VTRLRelicsSearchController::RemovedApplication& application)
{
    QJsonObject names;
    if (!application.displayName.isEmpty())
        names.insert(QStringLiteral("en"), application.displayName);
    return QJsonObject{{QStringLiteral("BundleIdentifier"), application.identifier},
                       {QStringLiteral("Name"), names}};
}

} // namespace

QString VTRLRelicsSearchController::nameKey(const QString& name)
{
    QString key;
    key.reserve(name.size());
    for (const QChar c : name)
        if (c != u'-' && c != u'_' && c != u' ' && c != u'.')
            key += c;
    return key.toCaseFolded();
}

QList<VTRLRelicsSearchController::RemovedApplication>
VTRLRelicsSearchController::removedApplications(const QList<VTRLApplicationBundlePtr>& listed)
{
    QSet<QString> listedPaths;
    QSet<QString> listedIdentifiers;
    for (const VTRLApplicationBundlePtr& application : listed) {
        if (!isPresent(application))
            continue;
        listedPaths.insert(application->url().toLocalFile());
        if (!application->identifier().isEmpty())
            listedIdentifiers.insert(application->identifier());
    }

    QList<RemovedApplication> removed;
    for (const VTRLApplicationRegistry::RecordedApplication& recorded :
         VTRLApplicationRegistry::recordedApplications()) {
        if (listedPaths.contains(recorded.path) || listedIdentifiers.contains(recorded.identifier) ||
            somethingAt(recorded.path))
            continue; // still installed, perhaps outside the folders searched
        RemovedApplication application;
        application.identifier = !recorded.identifier.isEmpty() ? recorded.identifier : recorded.displayName;
        application.displayName =
            !recorded.displayName.isEmpty() ? recorded.displayName : application.identifier;
        if (application.identifier.isEmpty())
            continue;
        application.names = recorded.names;
        application.names << application.identifier << application.displayName;
        const auto same = std::find_if(removed.begin(), removed.end(), [&](const RemovedApplication& known) {
            return known.identifier == application.identifier;
        });
        if (same != removed.end())
            same->names << application.names; // the same application recorded at two places
        else
            removed << application;
    }

    // A package stands by itself unless a recorded application came from it (its names hold
    // the package's name, as its owner's), or is it.
    for (const platform::RemovedPackage& package : platform::removedPackagesWithConfigFiles()) {
        if (listedIdentifiers.contains(package.name))
            continue;
        const auto same = std::find_if(removed.begin(), removed.end(), [&](const RemovedApplication& known) {
            if (known.identifier == package.name)
                return true;
            return std::any_of(known.names.cbegin(), known.names.cend(),
                               [&](const QString& name) { return name == package.name; });
        });
        if (same != removed.end())
            continue;
        removed << RemovedApplication{package.name, package.name, {package.name}};
    }
    for (RemovedApplication& application : removed)
        application.names.removeDuplicates();
    return removed;
}

VTRLRelicsSearchController::RelicReplies
VTRLRelicsSearchController::searchLocalRelics(const QList<VTRLApplicationBundlePtr>& listed)
{
    const QList<RemovedApplication> removed = removedApplications(listed);
    if (removed.isEmpty() || isCancelled())
        return {};

    // A name an installed application carries is its, whoever else once had it.
    QSet<QString> installed;
    for (const VTRLApplicationBundlePtr& application : listed) {
        if (!isPresent(application))
            continue;
        QStringList names{application->identifier(), application->displayName(),
                          QFileInfo(application->url().toLocalFile()).completeBaseName()};
        const QString path = application->url().toLocalFile();
        if (!path.endsWith(QLatin1String(".app")))
            names << platform::Bundle::atPath(path).extraNames();
        for (const QString& name : std::as_const(names))
            installed.insert(nameKey(name));
    }
    QHash<QString, QList<qsizetype>> ownersByKey;
    for (qsizetype i = 0; i < removed.size(); ++i) {
        for (const QString& name : removed[i].names) {
            const QString key = nameKey(name);
            if (key.size() < kMinimumNameKeyLength || installed.contains(key))
                continue;
            QList<qsizetype>& owners = ownersByKey[key];
            if (!owners.contains(i))
                owners << i;
        }
    }
    if (ownersByKey.isEmpty())
        return {};

    const QString home = cleanPath(platform::homeFolder());
    const platform::XdgFolders xdg = platform::xdgFolders();
    const QSet<QString> shared = sharedFolders(home, xdg);
    // The base folders' own folders, and the home's hidden ones (~/.<name>).
    QList<std::pair<QString, bool>> bases; // folder, hidden entries only
    for (const QString& base : {xdg.configHome, xdg.dataHome, xdg.cacheHome, xdg.stateHome}) {
        const std::pair<QString, bool> entry{cleanPath(base), false};
        if (!bases.contains(entry))
            bases << entry;
    }
    bases.append({home, true});

    const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    RelicReplies replies;
    for (const auto& [base, hiddenOnly] : std::as_const(bases)) {
        const QDir::Filters filters = QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot |
                                      (hiddenOnly ? QDir::Hidden : QDir::Filters());
        for (const QString& name : QDir(base).entryList(filters, QDir::Name)) {
            if (isCancelled())
                return {};
            if (hiddenOnly != name.startsWith(u'.'))
                continue;
            const QString path = base + u'/' + name;
            const auto owners = ownersByKey.constFind(nameKey(name));
            if (owners == ownersByKey.cend() || shared.contains(path) || replies.contains(path))
                continue;
            // Excluded, blacklisted or the system's; or a package's own folder.
            const QUrl url = QUrl::fromLocalFile(path);
            if ((revisor && revisor->checkPathProtectionForURL(url, false) != 0) ||
                platform::PackageOwnership::shared().ownerOf(path).owned())
                continue;
            QJsonArray applications;
            for (const qsizetype owner : *owners)
                applications.append(replyObject(removed[owner]));
            replies.insert(path, applications);
        }
    }
    return replies;
}
