/*
 * Turns the kernel extension manager's records of loaded extensions into model objects linked from
 * each dependency to its dependents, and uses those links to decide what is published. search()
 * builds all objects and links first and then reports every object, including those that
 * shouldPublishResult() will hold back. The links are consulted again later:
 * notePathsWereDeleted() removes deleted extensions from them and asks for a new check, which can
 * release an extension held back until then. Watcher reports take a separate path that withdraws
 * results whose bundles have vanished and then asks for a search.
 */
#include "core/search/VTRLKernelExtensionsSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/icons/VTRLIconCache.h"
#include "core/model/VTRLKernelExtension.h"
#include "core/search/engine/VTRLFilesystemWatcher.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include "platform/fs/ItemStatus.h"
#include "platform/proc/KextManager.h"

#include <QDir>
#include <QHash>

#include <mutex>

namespace {

using Extension = std::shared_ptr<VTRLKernelExtension>;

// Gives paths one spelling for comparison: "/Library/Extensions/" and "/Library/Extensions" both
// become the latter. A URL that is not a local file gives an empty string, which the watcher
// handler treats as no match.
QString cleanPath(const QUrl& url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

} // namespace

VTRLKernelExtensionsSearchController::VTRLKernelExtensionsSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache,
    QObject* parent)
    : VTRLPathSearchController(std::move(operationQueue), std::move(iconCache), parent),
      m_filesystemWatcher(std::make_unique<VTRLFilesystemWatcher>(VTRLFilesystemWatcher::kFileLevelEvents))
{
    // The delegate and folders are set before the start, so the first report already has a
    // receiver.
    m_filesystemWatcher->setDelegate(this);
    m_filesystemWatcher->setURLs(searchDirectoryURLs());
    m_filesystemWatcher->start();
}

VTRLKernelExtensionsSearchController::~VTRLKernelExtensionsSearchController()
{
    stopEventSources();
}

// May run twice, once from the owner and again from the destructor; the watcher object itself
// stays until the controller goes, so filesystemWatcher() remains usable.
void VTRLKernelExtensionsSearchController::stopEventSources()
{
    VTRLPathSearchController::stopEventSources();
    m_filesystemWatcher->stop();
    m_filesystemWatcher->setDelegate(nullptr);
}

QList<QUrl> VTRLKernelExtensionsSearchController::searchDirectoryURLs()
{
    QList<QUrl> urls;
    for (const QString& folder : platform::KextManager::extensionFolders())
        urls.append(QUrl::fromLocalFile(folder));
    return urls;
}

QMap<QString, QUrl> VTRLKernelExtensionsSearchController::kextMap() const
{
    QStringList folders;
    for (const QUrl& url : searchDirectoryURLs())
        folders.append(url.toLocalFile());
    QMap<QString, QUrl> map;
    // A bundle without an identifier would land under the empty key, which search() never looks up
    // because it skips records with an empty identifier.
    for (const platform::KextManager::ExtensionBundle& found :
         platform::KextManager::bundlesInFolders(folders))
        map.insert(found.bundle.bundleIdentifier(), QUrl::fromLocalFile(found.path));
    return map;
}

void VTRLKernelExtensionsSearchController::search()
{
    const QMap<QString, QUrl> folderMap = kextMap();
    const platform::KextManager kextManager;
    const QVariantMap info = kextManager.loadedKextInfo();

    QList<Extension> list;
    QHash<qint64, Extension> byLoadTag;
    QHash<qint64, QList<qint64>> dependenciesByLoadTag;
    for (const QVariant& entry : info) {
        const QVariantMap record = entry.toMap();
        const QVariant loadTag = record.value(QLatin1String(platform::KextManager::kLoadTagKey));
        const QString identifier =
            record.value(QLatin1String(platform::KextManager::kIdentifierKey)).toString();
        const QString version = record.value(QLatin1String(platform::KextManager::kVersionKey)).toString();
        bool isNumber = false;
        const qint64 tag = loadTag.toLongLong(&isNumber);
        // The tag is the key that dependencies refer to, so a record without a numeric one cannot
        // be linked. If a skipped record is named as a dependency, its tag simply matches nothing
        // below.
        if (!isNumber || identifier.isEmpty() || version.isEmpty())
            continue;
        QUrl url = kextManager.urlForBundleIdentifier(identifier);
        if (url.isEmpty())
            url = folderMap.value(identifier);
        if (url.isEmpty())
            continue;

        const auto extension = std::make_shared<VTRLKernelExtension>();
        extension->setURL(url);
        if (const std::optional<QUrl> localized = VTRLLanguageAuxiliaries::localizedFileURL(url))
            extension->setLocalizedURL(*localized);
        if (const std::shared_ptr<VTRLIconCache> icons = iconCache())
            extension->setIcon(icons->iconForFileAtURL(url));
        extension->setVersion(version);
        extension->setFilesize(URLAdditions::filesize(url));
        extension->setIdentifier(identifier);
        extension->setIndex(tag);

        // Tags are kept as plain numbers for now, because a dependency's record may come later in
        // the map than this one.
        QList<qint64> dependencies;
        for (const QVariant& dependency :
             record.value(QLatin1String(platform::KextManager::kDependenciesKey)).toList())
            if (const qint64 dependencyTag = dependency.toLongLong(&isNumber); isNumber)
                dependencies.append(dependencyTag);
        byLoadTag.insert(tag, extension);
        dependenciesByLoadTag.insert(tag, dependencies);
        list.append(extension);
    }

    // The children are complete before the first result is reported, so an extension
    // that another one depends on is never published by the run.
    for (auto it = dependenciesByLoadTag.cbegin(); it != dependenciesByLoadTag.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        // Both hashes are filled together under the same tag, so this lookup finds an object.
        // Example: if tag 9 lists dependency 5, the object of 9 becomes a child of the object of
        // 5; 5 is then held back, and 9 is published unless something depends on it too.
        const Extension dependent = byLoadTag.value(it.key());
        for (const Extension& extension : std::as_const(list))
            if (extension->index() && it.value().contains(*extension->index()))
                extension->children().insert(dependent);
    }
    for (const Extension& extension : std::as_const(list))
        addResult(extension);
}

void VTRLKernelExtensionsSearchController::filesystemWatcherDidWatchFilesystemEventInDirectory(
    VTRLFilesystemWatcher* watcher, const QUrl& directory, const QUrl& item)
{
    Q_UNUSED(watcher)
    Q_UNUSED(directory)
    // A report handed over before the watcher stopped starts no run.
    if (eventSourcesStopped())
        return;
    // Only a change of a folder's own listing can add or remove an extension.
    const QString changed = cleanPath(item);
    const QList<QUrl> folders = searchDirectoryURLs();
    // A report for "/Library/Extensions/Foo.kext/Contents" equals neither folder and ends here;
    // one for "/Library/Extensions/" matches once both sides are cleaned.
    if (changed.isEmpty() || std::none_of(folders.cbegin(), folders.cend(), [&changed](const QUrl& folder) {
            return cleanPath(folder) == changed;
        }))
        return;

    // Collected first and withdrawn afterwards, so that no result is removed while the results are
    // being walked.
    QList<VTRLModelObjectPtr> gone;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(results())) {
        const auto path = std::dynamic_pointer_cast<VTRLPath>(result);
        if (path && !platform::itemStatus(cleanPath(path->url())))
            gone.append(result);
    }
    for (const VTRLModelObjectPtr& result : std::as_const(gone))
        removeResult(result);
    // Asked for even when nothing was withdrawn, since the change may have been an added bundle.
    startSearch();
}

bool VTRLKernelExtensionsSearchController::shouldPublishResult(const VTRLModelObjectPtr& result)
{
    const auto extension = std::dynamic_pointer_cast<VTRLKernelExtension>(result);
    // The answer can change during an object's life: it turns from false to the base rule's once
    // the last child is erased.
    if (extension && !extension->children().empty())
        return false;
    return VTRLPathSearchController::shouldPublishResult(result);
}

VTRLModelObjectPtr VTRLKernelExtensionsSearchController::preparedResult(const VTRLModelObjectPtr& object)
{
    if (!object)
        return nullptr;
    // The map is shared with the serial queue, so both the lookup and the copy of the found
    // pointer happen under the lock.
    const std::lock_guard lock(controllerLock());
    const auto it = resultMap().find(object);
    return it == resultMap().end() ? nullptr : it->second;
}

void VTRLKernelExtensionsSearchController::notePathsWereDeleted(const QList<VTRLModelObjectPtr>& results)
{
    {
        const std::lock_guard lock(controllerLock());
        // Walks the raw results, not the published ones: an extension that still has children is
        // held back and would be missed among the latter.
        for (const VTRLModelObjectPtr& raw : rawResults()) {
            const auto extension = std::dynamic_pointer_cast<VTRLKernelExtension>(raw);
            if (!extension)
                continue;
            for (const VTRLModelObjectPtr& deleted : results)
                if (const auto deletedExtension = std::dynamic_pointer_cast<VTRLKernelExtension>(deleted))
                    extension->children().erase(deletedExtension);
        }
    }
    VTRLPathSearchController::notePathsWereDeleted(results);
    // Must follow the erasing above. With children {B, C}, deleting B leaves the extension held
    // back; deleting C as well empties the set, and this check can then publish it.
    checkForNewResults();
}
