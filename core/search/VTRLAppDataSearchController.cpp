/*
 * Finds the data folders that sandboxed applications keep in a home, splits them into typed parts
 * with sizes, and publishes them as results that a watcher keeps current. A full run and an update
 * both list the roots and pass entries to processURL(), which checks, measures and publishes one
 * container; an update first withdraws the results whose folder is gone. Containers published
 * without an installed application go to an exchange on the main thread, where one reply starts
 * the next request. Runs and updates share m_cancel and the cached application query, so they must
 * not overlap.
 */
#include "core/search/VTRLAppDataSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/icons/VTRLIconCache.h"
#include "core/protection/VTRLBlacklistManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLApplicationAuxiliaries.h"
#include "core/search/VTRLApplicationRegistry.h"
#include "core/search/engine/VTRLFilesystemWatcher.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/support/community/CommunityService.h"

#include "platform/fs/Alias.h"
#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/PathResolver.h"
#include "platform/plist/LinuxBundles.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"
#include "platform/system/DomainFolders.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr QLatin1String kFinderInfoName{".DS_Store"};

// A folder beneath `folder`, never through a link: a typed folder that is a link leads
// to items that are not the container's.
platform::FileDescriptor openFolderAt(int folder, const QByteArray& name)
{
    // O_NOFOLLOW refuses a link in the last component alone, so callers pass a single name and
    // walk longer paths step by step. A link, a plain file or a missing name gives an empty
    // descriptor.
    return platform::FileDescriptor(
        ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder at the path (its own last component not followed).
platform::FileDescriptor openFolderNoFollow(const QString& path)
{
    platform::PathResolver::Location location;
    // The path is split into an open parent folder and a last name; `location` owns the parent's
    // descriptor and has to outlive the open below.
    if (platform::PathResolver::locate(path.toUtf8(), location) != 0)
        return {};
    return openFolderAt(location.folder.get(), location.name);
}

// The entry itself is examined, not what it points to, so a link to a regular file gives false, as
// does a missing name.
bool isRegularFileAt(int folder, const char* name)
{
    struct stat status = {};
    return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

bool isLinkEntry(const platform::WalkEntry& entry)
{
    // An alias is a regular file that stands for an item elsewhere, so it counts as a link. The
    // type test comes first, which keeps folders away from the alias check.
    return entry.isSymlink() || (entry.isRegularFile() && platform::Alias::isAlias(entry.path()));
}

// The Flatpak deployment of an app ID: the user's installation first, as Flatpak runs it;
// empty when no installation holds one.
QUrl flatpakDeploymentOf(const QString& appID)
{
    // The ID becomes one path component below "app", so a slash or a leading dot is refused:
    // "../x" or ".." would name a folder outside the deployments.
    if (appID.isEmpty() || appID.contains(u'/') || appID.startsWith(u'.'))
        return {};
    const QStringList installations = platform::flatpakInstallations(); // the system's first
    for (auto it = installations.crbegin(); it != installations.crend(); ++it) {
        const QString deployment = *it + QStringLiteral("/app/") + appID;
        if (platform::isFlatpakDeployment(deployment))
            return QUrl::fromLocalFile(deployment);
    }
    return {};
}

} // namespace

// The list is built once and handed out by reference. Its order is the order in which processURL()
// builds the parts.
const QList<VTRLAppDataSearchController::TypedFolder>& VTRLAppDataSearchController::typedFolders()
{
    static const QList<TypedFolder> folders{
        {VTRLContainerContent::Documents, QLatin1String("Documents")},
        {VTRLContainerContent::Preferences, QLatin1String("Library/Preferences")},
        {VTRLContainerContent::ApplicationSupport, QLatin1String("Library/Application Support")},
        {VTRLContainerContent::Caches, QLatin1String("Library/Caches")},
        {VTRLContainerContent::SavedApplicationState, QLatin1String("Library/Saved Application State")},
    };
    return folders;
}

QList<VTRLAppDataSearchController::TypedFolder>
VTRLAppDataSearchController::typedFolders(platform::ContainerLayout layout)
{
    if (layout == platform::ContainerLayout::Library)
        return typedFolders();
    // There is no documents entry in this layout, so whatever lies outside these four folders is
    // counted in the part of type Other.
    static const QList<TypedFolder> flatpak{
        {VTRLContainerContent::Preferences, QLatin1String("config")},
        {VTRLContainerContent::ApplicationSupport, QLatin1String("data")},
        {VTRLContainerContent::Caches, QLatin1String("cache")},
        {VTRLContainerContent::SavedApplicationState, QLatin1String(".local/state")},
    };
    return flatpak;
}

VTRLAppDataSearchController::VTRLAppDataSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache,
    QObject* parent)
    : VTRLPathSearchController(std::move(operationQueue), std::move(iconCache), parent),
      m_watcher(std::make_unique<VTRLFilesystemWatcher>(kWatcherRequestType))
{
    // The watcher has a delegate from here on but no folders yet; startWatcher() supplies them
    // during the first run.
    m_watcher->setDelegate(this);
}

VTRLAppDataSearchController::~VTRLAppDataSearchController()
{
    // Work queued for the main thread finds the controller gone from here on, even while
    // the wait below serves events.
    m_lifetime.reset();
    m_watcher->stop();
    m_watcher->setDelegate(nullptr);
    // Queued updates hold a plain `this`, so they have to be finished before the members they use
    // are destroyed. The connection is still in place during this wait and is cancelled after it.
    cancelAllOperations(true);
    if (m_connection)
        m_connection->cancel();
    m_connection.reset();
}

QUrl VTRLAppDataSearchController::containerURL()
{
    return QUrl::fromLocalFile(platform::folderPath(platform::Folder::Containers, platform::UserDomain));
}

// ---- Runs and updates (serial queue) -------------------------------------------------------

void VTRLAppDataSearchController::search()
{
    // A stop leaves the flag set, so a new run has to clear it first or it would end at its first
    // entry.
    m_cancel = false;
    m_queriedApplications.reset();
    // A failed listing counts as empty here, because a run withdraws nothing on the strength of
    // it. update() has to tell the two apart.
    const QList<QUrl> entries = listContainers().value_or(QList<QUrl>());
    startWatcher();
    for (const QUrl& entry : entries) {
        // Leaving here also skips the icon request; containers already handed over stay in the
        // waiting set for a later call.
        if (m_cancel)
            return;
        processURL(entry);
    }
    downloadMissingIcons();
}

void VTRLAppDataSearchController::stopSearch(bool wait)
{
    // The flag goes up before the base's stop, so that a running search can already be winding
    // down when the base is asked to wait for it.
    m_cancel = true;
    VTRLPathSearchController::stopSearch(wait);
}

// One unreadable root discards the entries of the others too: with a partial list, update() would
// take the containers of that root for deleted and withdraw them.
std::optional<QList<QUrl>> VTRLAppDataSearchController::listContainers() const
{
    QList<QUrl> entries;
    for (const platform::ContainerRoot& root : platform::containerRoots()) {
        // A root that is not there lists nothing (most homes have only one of them); one
        // that cannot be read is not taken for empty.
        struct stat status;
        // Just the two errors that mean "not there" skip the root. Another one, such as EACCES,
        // falls through to the walk, whose failure then gives nullopt.
        if (::stat(QFile::encodeName(root.path).constData(), &status) != 0 &&
            (errno == ENOENT || errno == ENOTDIR))
            continue;
        platform::DirectoryWalker::Options options;
        // Depth 1 keeps the walk to the direct entries of the root. Plain files are listed as
        // well; processURL() drops them when it cannot open them as folders.
        options.maxDepth = 1;
        const platform::WalkResult result =
            platform::DirectoryWalker::walk(root.path, options, [&entries](const platform::WalkEntry& entry) {
                entries << QUrl::fromLocalFile(entry.path());
                return platform::WalkAction::Continue;
            });
        if (result != platform::WalkResult::Finished)
            return std::nullopt;
    }
    return entries;
}

void VTRLAppDataSearchController::startWatcher()
{
    // The call blocks the serial queue until the main thread has run the block, which keeps
    // m_watcherStarted and the watcher's setup on one thread. The conditions are tested inside the
    // block because they may change while it waits.
    platform::MainQueue::sync([this, alive = m_alive] {
        if (alive.expired() || m_watcherStarted || eventSourcesStopped())
            return;
        m_watcherStarted = true;
        QList<QUrl> roots;
        for (const platform::ContainerRoot& root : platform::containerRoots())
            roots << QUrl::fromLocalFile(root.path);
        m_watcher->setURLs(roots);
        m_watcher->start();
    });
}

// One walk collects both the top-level items and their sizes. An entry at depth 1 opens a new root
// and deeper entries add to the root opened last, which relies on the walker reporting an item's
// contents before the next top-level item. With folder A holding files of 300 and 200 bytes,
// followed by file b of 50 bytes, the roots are A with 500 and b with 50.
VTRLPathSet VTRLAppDataSearchController::searchPathsInDirectoryAtURL(const QUrl& url) const
{
    const platform::FileDescriptor folder = openFolderNoFollow(url.toLocalFile());
    if (!folder)
        return {};

    struct Root
    {
        VTRLPathPtr path;
        quint64 size = 0;
    };
    std::vector<Root> roots;
    platform::DirectoryWalker::Options options;
    options.cancel = &m_cancel;
    platform::DirectoryWalker::walkAt(folder.get(), URLAdditions::fileSystemRepresentation(url), options,
                                      [&roots](const platform::WalkEntry& entry) {
                                          // Skipping the children matters as much as skipping the
                                          // entry: a top-level link opens no root, so its contents
                                          // would be added to the root before it.
                                          if (isLinkEntry(entry))
                                              return platform::WalkAction::SkipChildren;
                                          const bool isFolder = entry.isDirectory();
                                          // The name is ignored for files alone; a folder so named
                                          // is measured like any other.
                                          if (!isFolder && entry.name() == kFinderInfoName)
                                              return platform::WalkAction::Continue;
                                          // Folders count as 0, so a root's size is the sum of the
                                          // file lengths beneath it. An entry without a status
                                          // adds nothing either.
                                          const quint64 size = isFolder || !entry.hasStatus()
                                                                   ? 0
                                                                   : quint64(entry.status().st_size);
                                          if (entry.depth() == 1) {
                                              auto path = std::make_shared<VTRLPath>();
                                              path->setURL(QUrl::fromLocalFile(entry.path()));
                                              roots.push_back({std::move(path), size});
                                          } else if (!roots.empty()) {
                                              roots.back().size += size;
                                          }
                                          return platform::WalkAction::Continue;
                                      });

    VTRLPathSet rootPaths;
    for (Root& root : roots) {
        root.path->setLocalizedURL(
            VTRLLanguageAuxiliaries::localizedFileURL(root.path->url()).value_or(QUrl()));
        root.path->setFilesize(root.size);
        rootPaths.insert(root.path);
    }
    return rootPaths;
}

// Works through the folder in stages: root and layout, application, protection, name and icon,
// then the parts. A failed stage returns before addResult(), so nothing half built is published,
// and a result recorded earlier is left as it is.
void VTRLAppDataSearchController::processURL(const QUrl& url)
{
    // The root the folder lies in decides its layout.
    const QString path = url.toLocalFile();
    // Cuts the last component: "/home/u/.var/app/org.a.B" gives "/home/u/.var/app". The comparison
    // is exact, so just direct children of a root are accepted.
    const QString parent = path.section(u'/', 0, -2);
    std::optional<platform::ContainerLayout> layout;
    for (const platform::ContainerRoot& root : platform::containerRoots())
        if (root.path == parent) {
            layout = root.layout;
            break;
        }
    if (!layout)
        return;

    auto container = std::make_shared<VTRLContainer>();
    container->setURL(url);
    container->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(QUrl()));
    // The folder's name serves as the application's identifier, both for the lookup below and for
    // the icon search.
    container->setBundleIdentifier(container->filename());

    QUrl application;
    if (*layout == platform::ContainerLayout::Library) {
        // One walk of the default scopes per run, however many containers ask.
        if (!m_queriedApplications)
            m_queriedApplications = VTRLApplicationRegistry::queriedApplications();
        application = VTRLApplicationAuxiliaries::applicationURLForBundleIdentifier(
            container->bundleIdentifier(), *m_queriedApplications);
    } else {
        // A Flatpak's data belongs to the deployment of its app ID, in whichever
        // installation holds one.
        application = flatpakDeploymentOf(container->bundleIdentifier());
    }
    if (const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor()) {
        // A system application's container is the system's; a Flatpak deployment always
        // belongs to its installation, while the data in the home is the user's.
        const int hiding =
            *layout == platform::ContainerLayout::Library
                ? VTRLPathProtectionRevisor::SystemPath | VTRLPathProtectionRevisor::Blacklisted
                : int(VTRLPathProtectionRevisor::Blacklisted);
        // One shared bit is enough to hide the container. Without an application this test is
        // skipped, and the blacklist check on the container's own folder still applies.
        if (!application.isEmpty() && (revisor->checkPathProtectionForURL(application, false) & hiding))
            return;
        if (revisor->blacklistManager()->isBlacklistedFileAtURL(url))
            return;
    }

    if (const std::shared_ptr<VTRLIconCache> cache = iconCache())
        container->setIcon(cache->iconForFileAtURL(application.isEmpty() ? url : application));
    QString name;
    if (!application.isEmpty()) {
        container->setApplication(application);
        name = VTRLLanguageAuxiliaries::displayNameForBundleAtURL(application);
    }
    // The folder's localized name stands in when no application was found or its bundle gave no
    // display name.
    container->setName(name.isEmpty() ? container->localizedFilename() : name);

    const platform::FileDescriptor folder = openFolderNoFollow(path);
    if (!folder)
        return;
    // The folder that holds the application's data: "Data" in the system's own layout,
    // the container itself in a Flatpak's.
    platform::FileDescriptor data;
    QString dataPath;
    if (*layout == platform::ContainerLayout::Library) {
        if (!isRegularFileAt(folder.get(), kContainerPlistName.data()))
            return;
        data = openFolderAt(folder.get(), QByteArray(kDataFolderName.data()));
        dataPath = path + u'/' + kDataFolderName;
    } else {
        // Opening "." gives a second descriptor for the same folder, so `data` owns one in both
        // layouts and the code below needs no special case.
        data = openFolderAt(folder.get(), QByteArrayLiteral("."));
        dataPath = path;
    }
    if (!data)
        return;

    VTRLContainer::Contents parts;
    quint64 typedSize = 0;
    // In the Library layout the description file and "Data" have already proved the container. The
    // other layout needs at least one typed folder that opens, even an empty one.
    bool marked = *layout == platform::ContainerLayout::Library;
    for (const TypedFolder& typed : typedFolders(*layout)) {
        if (m_cancel)
            return;
        // One component at a time, none of them a link.
        platform::FileDescriptor typedFolder;
        // `at` borrows a descriptor owned by `data` or `typedFolder`. For "Library/Caches" it is
        // first "Data", then "Library"; the next folder is opened before the assignment closes the
        // previous one.
        int at = data.get();
        for (const QString& component : QString(typed.relativePath).split(u'/')) {
            typedFolder = openFolderAt(at, component.toUtf8());
            if (!typedFolder)
                break;
            at = typedFolder.get();
        }
        if (!typedFolder)
            continue;
        marked = true;
        const QUrl directory = QUrl::fromLocalFile(dataPath + u'/' + typed.relativePath);
        const VTRLPathSet rootPaths = searchPathsInDirectoryAtURL(directory);
        auto part = std::make_shared<VTRLContainerContent>();
        part->setType(typed.type);
        part->setDirectoryURL(directory);
        part->setRootPaths(rootPaths);
        // Empty or zero-byte parts are left out. They would have added 0 to typedSize, so the
        // remainder below is not affected.
        if (rootPaths.empty() || part->filesize().value_or(0) == 0)
            continue;
        typedSize += *part->filesize();
        parts.insert(part);
    }
    // A Flatpak's folder holding none of its data folders is no container.
    if (!marked || m_cancel)
        return;
    container->setFilesize(URLAdditions::filesize(url, &m_cancel));
    // The rest of the data; what the system keeps beside "Data" (the container's own
    // description) is no data of the application's.
    const quint64 dataSize =
        *layout == platform::ContainerLayout::Library
            ? platform::FileOperations::itemSizeAt(folder.get(), QByteArray(kDataFolderName.data()),
                                                   platform::FileOperations::Mounts::Counted, &m_cancel)
            : platform::FileOperations::itemSizeAt(data.get(), QByteArrayLiteral("."),
                                                   platform::FileOperations::Mounts::Counted, &m_cancel);
    // The sizes are unsigned and come from separate walks, so the comparison has to precede the
    // subtraction. A total of 1000 with 700 typed leaves a rest of 300; a total of 650 with 700
    // typed gives no rest instead of wrapping to a huge number.
    if (dataSize > typedSize) {
        auto rest = std::make_shared<VTRLContainerContent>();
        rest->setType(VTRLContainerContent::Other);
        rest->setFilesize(dataSize - typedSize);
        parts.insert(rest);
    }
    // The flag is read once more because a cancelled size walk may have stopped early, and its
    // totals must not be published.
    if (parts.empty() || m_cancel)
        return;
    container->setContents(parts);
    addResult(container);
    // A container recorded before (a run after a stop) keeps its own object and place.
    bool recorded = false;
    {
        const std::lock_guard lock(controllerLock());
        const auto it = rawResults().find(container);
        // find() goes by the set's equality, so it can return an older object for the same
        // container. Comparing the pointers tells whether this new object is the one listed;
        // otherwise an icon would be fetched for an object that nobody shows.
        recorded = it != rawResults().end() && it->get() == container.get();
    }
    if (recorded && application.isEmpty())
        noteContainerWithoutAppIcon(container);
}

// Merges bursts of reports: while one update waits in the queue, further reports add none. An
// update that is already executing may have listed the roots before this change, so in that case a
// new one is queued.
void VTRLAppDataSearchController::filesystemWatcherDidWatchFilesystemEventInDirectory(VTRLFilesystemWatcher*,
                                                                                      const QUrl&,
                                                                                      const QUrl&)
{
    // A report handed over before the watcher stopped must not queue work the last
    // cancel would miss.
    if (eventSourcesStopped())
        return;
    std::shared_ptr<platform::Operation> update;
    {
        const std::lock_guard lock(controllerLock());
        // One that has not started yet lists the folder after this change was made.
        if (const auto queued = m_queuedUpdate.lock();
            queued && !queued->isExecuting() && !queued->isFinished() && !queued->isCancelled())
            return;
        update = std::make_shared<platform::BlockOperation>([this] { this->update(); });
        // Recorded under the lock before the operation starts, so that the next report finds it.
        // The reference is weak and does not keep a finished operation alive.
        m_queuedUpdate = update;
    }
    startOperation(update);
}

void VTRLAppDataSearchController::stopEventSources()
{
    VTRLPathSearchController::stopEventSources();
    m_watcher->stop();
    m_watcher->setDelegate(nullptr);
}

// Compares the folders on disk with the results by path. If the disk has A and B and the results
// have A and C, then C is withdrawn, B is built and A is left untouched.
void VTRLAppDataSearchController::update()
{
    m_cancel = false;
    // The query is repeated for this update, so applications installed or removed since the last
    // one are taken into account.
    m_queriedApplications.reset();
    const std::optional<QList<QUrl>> entries = listContainers();
    if (!entries)
        return;
    QSet<QByteArray> listed;
    for (const QUrl& entry : *entries)
        listed.insert(URLAdditions::fileSystemRepresentation(entry));

    QSet<QByteArray> known;
    QList<VTRLModelObjectPtr> gone;
    {
        const std::lock_guard lock(controllerLock());
        for (const VTRLModelObjectPtr& result : VTRLSortedMembers(rawResults())) {
            const auto container = std::dynamic_pointer_cast<VTRLContainer>(result);
            if (!container)
                continue;
            const QByteArray path = URLAdditions::fileSystemRepresentation(container->url());
            known.insert(path);
            if (!listed.contains(path))
                gone << result;
        }
    }
    for (const VTRLModelObjectPtr& result : std::as_const(gone))
        removeResult(result);

    bool found = false;
    for (const QUrl& entry : *entries) {
        if (m_cancel)
            return;
        // A folder that was turned down earlier is not among the results, so it is tried again at
        // each update. One that was still incomplete at the first report can thus be listed later.
        if (known.contains(URLAdditions::fileSystemRepresentation(entry)))
            continue;
        found = true;
        processURL(entry);
    }
    if (found)
        downloadMissingIcons();
}

void VTRLAppDataSearchController::invalidate()
{
    onMainThread([this] {
        if (m_connection)
            m_connection->cancel();
        // Once m_connection is null, a late message from the cancelled connection fails the
        // identity test in the callbacks and is ignored.
        releaseConnection();
        m_containersWithoutAppIcons.clear();
        m_containerIconURLMap.clear();
    });
    VTRLPathSearchController::invalidate();
}

// ---- Parts and deletions -------------------------------------------------------------------

VTRLContainerContentPtr
VTRLAppDataSearchController::containerContentForPath(const VTRLModelObjectPtr& path) const
{
    // An object that is no VTRLPath cannot be a root path and gives null before the lock is taken.
    const auto rootPath = std::dynamic_pointer_cast<VTRLPath>(path);
    if (!rootPath)
        return nullptr;
    const std::lock_guard lock(controllerLock());
    for (const VTRLModelObjectPtr& result : const_cast<VTRLAppDataSearchController*>(this)->rawResults()) {
        const auto container = std::dynamic_pointer_cast<VTRLContainer>(result);
        if (!container)
            continue;
        for (const VTRLContainerContentPtr& part : container->contents())
            if (part && part->rootPaths().contains(rootPath))
                return part;
    }
    return nullptr;
}

void VTRLAppDataSearchController::notePathsWereDeleted(const QList<VTRLModelObjectPtr>& results)
{
    VTRLPathSearchController::notePathsWereDeleted(results);
    // containerContentForPath() takes this lock again on the same thread, so it has to be one that
    // a thread can lock repeatedly.
    const std::lock_guard lock(controllerLock());
    for (const VTRLModelObjectPtr& result : results) {
        const VTRLContainerContentPtr part = containerContentForPath(result);
        const std::shared_ptr<VTRLContainer> container = part ? part->container() : nullptr;
        if (!container)
            continue;
        // Only what was deleted leaves the part: an item that could not be deleted stays listed.
        VTRLPathSet rootPaths = part->rootPaths();
        // The static cast holds because a part was found, which requires the same cast to have
        // succeeded dynamically in containerContentForPath().
        rootPaths.erase(std::static_pointer_cast<VTRLPath>(result));
        if (!rootPaths.empty()) {
            part->setRootPaths(rootPaths);
            continue;
        }
        VTRLContainer::Contents contents = container->contents();
        contents.erase(part);
        // The part of type Other has no root paths, so this function does not remove it: a
        // container whose typed parts are all gone stays listed while it has such a rest.
        if (!contents.empty())
            container->setContents(contents);
        else
            removeResult(container);
    }
}

// ---- The icon exchange (main thread) -------------------------------------------------------

void VTRLAppDataSearchController::onMainThread(std::function<void()> work)
{
    if (platform::MainQueue::isMainThread()) {
        work();
        return;
    }
    // The lifetime is tested when the block runs, not when it is queued, since the controller may
    // go in between. The weak pointer is captured by value and can be read after the controller is
    // gone.
    platform::MainQueue::async([alive = m_alive, work = std::move(work)] {
        if (!alive.expired())
            work();
    });
}

void VTRLAppDataSearchController::noteContainerWithoutAppIcon(const VTRLContainerPtr& container)
{
    onMainThread([this, container] { m_containersWithoutAppIcons.insert(container); });
}

QList<VTRLContainerPtr> VTRLAppDataSearchController::containersWithoutAppIcons() const
{
    return VTRLSortedMembers(m_containersWithoutAppIcons);
}

void VTRLAppDataSearchController::downloadMissingIcons()
{
    onMainThread([this] {
        // One request at a time: while a connection exists the call does nothing, and the replies
        // drive the exchange onward.
        if (m_containersWithoutAppIcons.empty() || m_connection)
            return;
        QJsonArray identifiers;
        for (const VTRLContainerPtr& container : containersWithoutAppIcons())
            identifiers.append(container->bundleIdentifier());
        const VTRLURLRequest request = VTRLCommunityRequest(
            VTRLCommunityRequestKind::SearchIcon, QJsonDocument(identifiers).toJson(QJsonDocument::Compact));
        // Without a service address the containers wait: a later call may find one.
        if (!request.URL.isEmpty())
            startIconRequest(request, {});
    });
}

void VTRLAppDataSearchController::downloadNextIcon()
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    // Runs until a request is started or nobody waits. With A, B and C waiting and just B in the
    // map, A is dropped and B is requested; after B's reply, C is dropped and the exchange ends.
    while (!m_containersWithoutAppIcons.empty() && !m_connection) {
        const VTRLContainerPtr container = containersWithoutAppIcons().first();
        const QString path = m_containerIconURLMap.value(container->bundleIdentifier());
        const VTRLURLRequest request =
            path.isEmpty() ? VTRLURLRequest()
                           : VTRLCommunityRequest(VTRLCommunityRequestKind::IconDownload, {}, path);
        if (request.URL.isEmpty()) {
            m_containersWithoutAppIcons.erase(container);
            continue;
        }
        startIconRequest(request, container);
    }
}

void VTRLAppDataSearchController::startIconRequest(const VTRLURLRequest& request,
                                                   const VTRLURLConnectionContext& context)
{
    m_connection = std::make_unique<VTRLURLConnection>(this);
    m_connection->executeRequest(request, context); // a new connection is idle: never dropped
}

void VTRLAppDataSearchController::releaseConnection()
{
    if (!m_connection)
        return;
    // The connection may be the one whose message is running.
    std::shared_ptr<VTRLURLConnection> retired(std::move(m_connection));
    platform::MainQueue::async([retired] {});
}

void VTRLAppDataSearchController::URLConnectionDidReceiveData(VTRLURLConnection* connection,
                                                              const std::optional<QByteArray>& data,
                                                              const VTRLURLConnectionContext& context)
{
    if (connection != m_connection.get())
        return;
    // This has to come before downloadNextIcon(), whose loop does not run while a connection is
    // set.
    releaseConnection();
    if (!context.has_value()) {
        // The icon search: identifier -> the icon's path on the service.
        m_containerIconURLMap.clear();
        if (const std::optional<QJsonDocument> reply = VTRLCommunityJSONReply(data);
            reply && reply->isObject()) {
            const QJsonObject map = reply->object();
            for (auto it = map.begin(); it != map.end(); ++it)
                if (it.value().isString() && !it.value().toString().isEmpty())
                    m_containerIconURLMap.insert(it.key(), it.value().toString());
        }
    } else if (const auto* container = std::any_cast<VTRLContainerPtr>(&context)) {
        applyIcon(*container, data);
        // The container leaves the set whether or not its image was usable; otherwise the loop
        // would request the same icon again without end.
        m_containersWithoutAppIcons.erase(*container);
    }
    downloadNextIcon();
}

void VTRLAppDataSearchController::URLConnectionDidFailWithError(VTRLURLConnection* connection,
                                                                const VTRLURLConnectionError&,
                                                                const VTRLURLConnectionContext&)
{
    if (connection != m_connection.get())
        return;
    releaseConnection();
    // Nothing more is fetched until the next run or update fills the set again.
    m_containersWithoutAppIcons.clear();
}

void VTRLAppDataSearchController::applyIcon(const VTRLContainerPtr& container,
                                            const std::optional<QByteArray>& data)
{
    // A body that is no image (an error page, a bomb, nothing) leaves the icon as it is.
    if (!container || !data || data->isEmpty() || data->size() > kVTRLCommunityMaxIconBytes)
        return;
    QBuffer buffer;
    buffer.setData(*data);
    QImageReader reader(&buffer);
    // The reader can often tell the dimensions from the image's header, so an oversized image is
    // refused before its pixels are decoded. Where the format gives no size in advance, the check
    // after read() applies the same limit: 1024 by 1024 passes, 1025 by 10 does not.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxIconDimension || size.height() > kMaxIconDimension))
        return;
    const QImage image = reader.read();
    if (image.isNull() || image.width() > kMaxIconDimension || image.height() > kMaxIconDimension)
        return;
    const std::shared_ptr<VTRLIconCache> cache = iconCache();
    if (!cache)
        return;
    container->setIcon(cache->iconWithImage(image, container->url()));
    // Views of the container draw it again.
    updateResult(container);
}
