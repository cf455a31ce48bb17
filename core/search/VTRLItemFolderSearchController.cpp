/*
 * Lists the entries of a set of folders as path items and keeps that list in step with the disk. A
 * search and a re-sync after a watcher report both end in addEntriesNotIn(), which skips paths
 * already among the results, filters the rest and publishes an item for each. The re-sync first
 * withdraws results whose entry is gone. The ItemFolders passed to the constructor supplies the
 * folders and optional hooks, so a subclass can vary the list without overriding these methods.
 * The controller lock covers the results and the pending re-sync, but not the reading of folders.
 */
#include "core/search/VTRLItemFolderSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/files/VTRLFileManager.h"
#include "core/icons/VTRLIcon.h"
#include "core/icons/VTRLIconCache.h"
#include "core/model/VTRLPath.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/engine/VTRLFilesystemWatcher.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include "platform/proc/OperationQueue.h"
#include "platform/system/DomainFolders.h"

#include <QSet>

#include <algorithm>

namespace {

constexpr QLatin1String kFinderInfoName{".DS_Store"};

// The folders in the order of their paths, each once.
QList<QUrl> sortedFolders(QList<QUrl> folders)
{
    std::sort(folders.begin(), folders.end(),
              [](const QUrl& a, const QUrl& b) { return URLAdditions::compare(a, b) < 0; });
    // std::unique drops only neighbours, so it depends on the sort above using the same
    // comparison: B, A, B becomes A, B, B and then A, B.
    folders.erase(std::unique(folders.begin(), folders.end(),
                              [](const QUrl& a, const QUrl& b) { return URLAdditions::compare(a, b) == 0; }),
                  folders.end());
    return folders;
}

} // namespace

VTRLItemFolderSearchController::VTRLItemFolderSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache,
    ItemFolders itemFolders)
    : VTRLPathSearchController(std::move(operationQueue), std::move(iconCache)),
      m_itemFolders(std::move(itemFolders)), m_filesystemWatcher(std::make_unique<VTRLFilesystemWatcher>())
{
    // The delegate is in place before start(), so that even the first report has a receiver.
    m_filesystemWatcher->setDelegate(this);
    m_filesystemWatcher->setURLs(sortedFolders(m_itemFolders.searchDirectoryURLs()));
    m_filesystemWatcher->start();
}

VTRLItemFolderSearchController::~VTRLItemFolderSearchController()
{
    // No report may queue work once the waiting below has begun.
    stopEventSources();
    // A queued re-sync holds a bare pointer to this object and reads m_itemFolders, so it must
    // have ended before the members go.
    cancelAllOperations(true);
}

void VTRLItemFolderSearchController::stopEventSources()
{
    VTRLPathSearchController::stopEventSources();
    m_filesystemWatcher->stop();
    m_filesystemWatcher->setDelegate(nullptr);
}

void VTRLItemFolderSearchController::search()
{
    // Searching again adds only entries that are not yet results; withdrawing those that have gone
    // is left to resynchronize().
    addEntriesNotIn(knownPaths());
}

bool VTRLItemFolderSearchController::shouldPublishResult(const VTRLModelObjectPtr& result)
{
    if (!m_itemFolders.listsSystemItems)
        return VTRLPathSearchController::shouldPublishResult(result);
    // System items are not in this mask, so they pass, carrying the protection that itemWithURL()
    // gave them.
    return passesProtection(result,
                            VTRLPathProtectionRevisor::Excluded | VTRLPathProtectionRevisor::Blacklisted);
}

// resynchronize() calls this with the controller lock already held, so that lock has to be
// recursive.
QSet<QByteArray> VTRLItemFolderSearchController::knownPaths()
{
    // Results held back (in an excluded folder) count too: an item made again for one of
    // them would only be ignored.
    const std::lock_guard lock(controllerLock());
    QSet<QByteArray> paths;
    for (const VTRLModelObjectPtr& result : rawResults())
        if (const auto path = std::dynamic_pointer_cast<VTRLPath>(result))
            paths.insert(URLAdditions::fileSystemRepresentation(path->url()));
    return paths;
}

void VTRLItemFolderSearchController::filesystemWatcherDidWatchFilesystemEventInDirectory(
    VTRLFilesystemWatcher*, const QUrl&, const QUrl&)
{
    // A report handed over before the watcher stopped must not queue work the last
    // cancel would miss.
    if (eventSourcesStopped())
        return;
    std::shared_ptr<platform::Operation> resync;
    {
        // Ten reports that arrive while one re-sync waits lead to that single re-sync. Once it is
        // executing it may already have listed the changed folder, so a further report queues
        // another.
        const std::lock_guard lock(controllerLock());
        // One that has not started yet lists the folders after this change was made.
        if (const auto queued = m_queuedResync.lock();
            queued && !queued->isExecuting() && !queued->isFinished() && !queued->isCancelled())
            return;
        resync = std::make_shared<platform::BlockOperation>([this] { resynchronize(); });
        m_queuedResync = resync;
    }
    startOperation(resync);
}

void VTRLItemFolderSearchController::resynchronize()
{
    // The known paths are those of every result, the ones withdrawn below included.
    QSet<QByteArray> known;
    VTRLObjectSet<VTRLModelObject> published;
    {
        // Both sets are taken under one lock so that they describe the same moment. The disk
        // checks below run with the lock released.
        const std::lock_guard lock(controllerLock());
        known = knownPaths();
        published = preparedResults();
    }
    QList<VTRLModelObjectPtr> gone;
    const VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(published)) {
        // The link itself: a dangling link is still an entry of its folder, and following
        // it would withdraw it here and list it again at the next re-sync, on and on.
        const auto path = std::dynamic_pointer_cast<VTRLPath>(result);
        if (path && !fileManager->fileExistsAtURL(path->url()))
            gone.append(result);
    }
    for (const VTRLModelObjectPtr& result : std::as_const(gone))
        removeResult(result);
    addEntriesNotIn(known);
}

void VTRLItemFolderSearchController::addEntriesNotIn(const QSet<QByteArray>& known)
{
    const VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();
    for (const QUrl& folder : sortedFolders(m_itemFolders.searchDirectoryURLs())) {
        for (const QUrl& entry : fileManager->contentsOfDirectoryAtURL(folder, false)) {
            // The set lookup comes first, as accepts() may have to ask the file system. The known
            // set does not grow during the loop; it need not, since sortedFolders() yields each
            // folder once.
            if (known.contains(URLAdditions::fileSystemRepresentation(entry)) || !accepts(entry))
                continue;
            addResult(itemWithURL(entry));
        }
    }
}

bool VTRLItemFolderSearchController::accepts(const QUrl& entry) const
{
    if (entry.fileName() == kFinderInfoName)
        return false;
    // Without an accepts hook, every remaining entry is taken.
    return !m_itemFolders.accepts || m_itemFolders.accepts(entry);
}

QList<QUrl> VTRLItemFolderSearchController::domainFolderURLs(platform::Folder folder, unsigned domains)
{
    QList<QUrl> urls;
    for (const QString& path : platform::searchPaths(folder, domains))
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

QUrl VTRLItemFolderSearchController::userFolderURL(platform::Folder folder, const QString& relativePath)
{
    return QUrl::fromLocalFile(platform::folderPath(folder, platform::UserDomain) + u'/' + relativePath);
}

std::shared_ptr<VTRLPath> VTRLItemFolderSearchController::itemWithURL(const QUrl& url) const
{
    // The newItem hook lets a subclass use its own type derived from VTRLPath; the steps below
    // fill either kind alike.
    const std::shared_ptr<VTRLPath> item =
        m_itemFolders.newItem ? m_itemFolders.newItem() : std::make_shared<VTRLPath>();
    item->setURL(url);
    // Without a localized form the field gets an empty URL, not the plain one.
    item->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(QUrl()));
    const std::shared_ptr<VTRLIconCache> cache = iconCache();
    if (cache)
        item->setIcon(cache->iconForFileAtURL(url));
    item->setFilesize(URLAdditions::filesize(url));
    if (m_itemFolders.listsSystemItems)
        item->setPathProtection(systemPathProtection(url));
    if (m_itemFolders.setsModificationDate)
        item->setModificationDate(URLAdditions::modificationDate(url).value_or(QDateTime()));
    // Runs after the common fields are set, so the hook can read or replace them.
    if (m_itemFolders.completeItem)
        m_itemFolders.completeItem(*item);
    // Loads the icon on the thread that builds the item. The icon can be null, for instance when
    // there is no cache.
    if (m_itemFolders.loadsIcon)
        if (const std::shared_ptr<VTRLIcon> icon = item->icon())
            icon->load();
    return item;
}
