#include "core/search/VTRLApplicationsSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/icons/VTRLIconCache.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLApplicationRegistry.h"
#include "core/search/VTRLApplicationSizeCalculationOperation.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/support/VTRLMetadataQuery.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "platform/fs/Alias.h"
#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/PathContainment.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/LinuxApplicationKinds.h"
#include "platform/proc/CallbackGate.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/WorkEvent.h"
#include "platform/query/FileMetadataItem.h"
#include "platform/query/LiveMetadataQuery.h"
#include "platform/query/MetadataPredicate.h"
#include "platform/query/MetadataSearch.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace {

QString cleanPathOf(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

// Sorted file URLs of clean paths, each once.
QList<QUrl> urlSet(const QStringList& paths)
{
    QStringList sorted;
    for (const QString& path : paths)
        if (!path.isEmpty())
            sorted << QDir::cleanPath(path);
    sorted.sort();
    sorted.removeDuplicates();
    QList<QUrl> urls;
    for (const QString& path : std::as_const(sorted))
        urls << QUrl::fromLocalFile(path);
    return urls;
}

QStringList pathsOf(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        paths << cleanPathOf(url);
    return paths;
}

// The text of an Info.plist version: a string as it is, a number as its decimal text.
QString versionText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble());
    default:
        return {};
    }
}

// Something is there (links followed, as the file manager's test does).
bool fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

// Runs the work handed to the query thread (WorkEvent.h).
class QueryThreadRunner : public QObject
{
public:
    bool event(QEvent* event) override { return platform::WorkEvent::handle(event) || QObject::event(event); }
};

QByteArray applicationsQuery()
{
    QByteArrayList names{"kMDItemFSName == '*.app'c"};
    for (const platform::LinuxApplicationKind& kind : platform::linuxApplicationKinds())
        if (kind.queryClause)
            names << kind.queryClause;
    return "((" + names.join(" || ") + ") && kMDItemContentTypeTree == 'com.apple.application')";
}

// The text kApplicationsQuery points into; the table it is made from is constant, there
// before anything runs.
const QByteArray kApplicationsQueryText = applicationsQuery();

} // namespace

const char* const VTRLApplicationsSearchController::kApplicationsQuery = kApplicationsQueryText.constData();

VTRLApplicationsSearchController::VTRLApplicationsSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache,
    QObject* parent)
    : VTRLPathSearchController(std::move(operationQueue), std::move(iconCache), parent),
      m_predicate(std::make_unique<platform::MetadataPredicate>(
          *platform::MetadataPredicate::parse(QLatin1String(kApplicationsQuery)))),
      m_queryRunner(std::make_unique<QueryThreadRunner>()),
      m_sizeReports(std::make_shared<platform::CallbackGate>()), m_relatedFileRules(makeRelatedFileRules())
{
    m_queryThread.setObjectName(QStringLiteral("VTRLApplicationsSearchController query"));
    m_queryRunner->moveToThread(&m_queryThread);
    m_queryThread.start();
}

VTRLApplicationsSearchController::~VTRLApplicationsSearchController()
{
    // Related-files searches are not cancelled by a stop: they end here, calling their
    // blocks, before anything they use goes.
    const QList<VTRLRelatedFilesSearchContextPtr> searches = relatedFilesSearches();
    cancelRelatedFileSearch();
    for (const VTRLRelatedFilesSearchContextPtr& context : searches)
        if (const std::shared_ptr<platform::Operation> operation = context->operation())
            operation->waitUntilFinished();
    cancelAllOperations(true);
    tearDownQuery();
    m_sizeReports->close();
    // Behind the query's deletion. A handler may be waiting for the main thread (its
    // removal pass): the wait serves it.
    platform::WorkEvent::post(m_queryRunner.get(), [thread = &m_queryThread] { thread->quit(); });
    platform::MainQueue::runOffMainThread([this] { m_queryThread.wait(); });
}

// ---- Settings ----------------------------------------------------------------------------

VTRLObjectSet<VTRLApplicationBundle> VTRLApplicationsSearchController::priorizedApplications() const
{
    const std::lock_guard lock(controllerLock());
    return m_priorizedApplications;
}

void VTRLApplicationsSearchController::setPriorizedApplications(
    const VTRLObjectSet<VTRLApplicationBundle>& applications)
{
    {
        const std::lock_guard lock(controllerLock());
        m_priorizedApplications = applications;
    }
    for (const std::shared_ptr<platform::Operation>& operation : operations()) {
        const auto calculation =
            std::dynamic_pointer_cast<VTRLApplicationSizeCalculationOperation>(operation);
        if (!calculation)
            continue;
        const VTRLApplicationBundlePtr application = calculation->application();
        const bool wanted = application && applications.contains(application);
        calculation->setQueuePriority(wanted ? platform::Operation::Low : platform::Operation::VeryLow);
    }
}

std::optional<VTRLApplicationsSearchController::SearchVolumes>
VTRLApplicationsSearchController::searchVolumes() const
{
    const std::lock_guard lock(controllerLock());
    return m_searchVolumes;
}

void VTRLApplicationsSearchController::setSearchVolumes(const std::optional<SearchVolumes>& searchVolumes)
{
    {
        const std::lock_guard lock(controllerLock());
        if (m_searchVolumes == searchVolumes)
            return;
    }
    const bool running = isRunning();
    const bool ran = didRun();
    if (running)
        m_cancel = true;
    stopSearch(true);
    {
        const std::lock_guard lock(controllerLock());
        m_searchVolumes = searchVolumes;
    }
    invalidate();
    if (running || ran)
        startSearch();
}

void VTRLApplicationsSearchController::invalidate()
{
    const Folders folders = searchFolders();
    const QStringList above = pathsOf(folders.listed + folders.wholeVolumes + folders.deep);
    const QStringList shallow = pathsOf(folders.shallow);
    QList<VTRLModelObjectPtr> outside;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(results())) {
        const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result);
        if (!application)
            continue;
        const QString path = cleanPathOf(application->url());
        const auto below = [&path](const QString& folder) {
            return folder != path && platform::isPathAtOrInside(path, folder);
        };
        const QString parent = QFileInfo(path).path();
        if (std::none_of(above.cbegin(), above.cend(), below) && !shallow.contains(parent))
            outside << result;
    }
    for (const VTRLModelObjectPtr& result : std::as_const(outside))
        removeResult(result);
    setDidRun(false);
    m_cancel = false;
}

// ---- Folders -----------------------------------------------------------------------------

VTRLVolumePtr VTRLApplicationsSearchController::volumeWithUUID(const QString& uuid)
{
    if (uuid.isEmpty())
        return {};
    for (const VTRLVolumePtr& volume : VTRLVolumeManager::volumeManager()->volumes())
        if (volume->uuid() == uuid)
            return volume;
    return {};
}

VTRLApplicationsSearchController::Folders VTRLApplicationsSearchController::searchFolders() const
{
    Folders folders;
    const std::optional<SearchVolumes> volumes = searchVolumes();
    if (!volumes)
        return folders;

    // The deep-scan candidates that exist as folders.
    QStringList candidates =
        platform::allApplicationsSearchPaths(platform::UserDomain | platform::LocalDomain);
    candidates << platform::folderPath(platform::Folder::Downloads, platform::UserDomain);
    QStringList kept;
    for (const QString& candidate : std::as_const(candidates))
        if (QFileInfo(candidate).isDir())
            kept << QDir::cleanPath(candidate);
    const QString desktop =
        QDir::cleanPath(platform::folderPath(platform::Folder::Desktop, platform::UserDomain));

    QStringList listed, whole, deep, shallow;
    bool systemVolumeSeen = false;
    for (auto it = volumes->cbegin(); it != volumes->cend(); ++it) {
        const VTRLVolumePtr volume = volumeWithUUID(it.key());
        if (!volume)
            continue;
        const QStringList folderPaths = pathsOf(it.value());
        if (!folderPaths.isEmpty())
            listed << folderPaths;
        else if (!volume->sourceURL().isEmpty())
            whole << cleanPathOf(volume->sourceURL());
        if (systemVolumeSeen || !volume->activeSystemVolume().value_or(false))
            continue;
        systemVolumeSeen = true;
        for (const QString& candidate : std::as_const(kept)) {
            const bool inside = folderPaths.isEmpty() ||
                                std::any_of(folderPaths.cbegin(), folderPaths.cend(), [&](const QString& f) {
                                    return platform::isPathAtOrInside(candidate, f);
                                });
            if (inside)
                deep << candidate;
        }
        // The whole volume does not bring in the Desktop; only the Desktop listed does.
        if (folderPaths.contains(desktop))
            shallow << desktop;
    }
    folders.listed = urlSet(listed);
    folders.wholeVolumes = urlSet(whole);
    folders.deep = urlSet(deep);
    folders.shallow = urlSet(shallow);
    return folders;
}

QList<QUrl> VTRLApplicationsSearchController::spotlightApplicationSearchDirectories() const
{
    const Folders folders = searchFolders();
    return urlSet(pathsOf(folders.listed + folders.wholeVolumes));
}

QList<QUrl> VTRLApplicationsSearchController::deepApplicationSearchDirectories() const
{
    return searchFolders().deep;
}

QList<QUrl> VTRLApplicationsSearchController::shallowApplicationSearchDirectories() const
{
    return searchFolders().shallow;
}

QString VTRLApplicationsSearchController::escapeString(const QString& string)
{
    return VTRLMetadataQuery::escapeString(string);
}

// ---- Results -----------------------------------------------------------------------------

bool VTRLApplicationsSearchController::shouldPublishResult(const VTRLModelObjectPtr&)
{
    return true;
}

bool VTRLApplicationsSearchController::shouldCancelOperation(
    const std::shared_ptr<platform::Operation>& operation) const
{
    if (std::dynamic_pointer_cast<VTRLApplicationSizeCalculationOperation>(operation))
        return false;
    // A related-files search ends only through its context (cancelRelatedFileSearch()):
    // cancelled while queued, it would never call its blocks, and its caller would wait
    // for them for good.
    const std::lock_guard lock(m_relatedFilesSearchesLock);
    return std::none_of(m_relatedFilesSearches.cbegin(), m_relatedFilesSearches.cend(),
                        [&operation](const VTRLRelatedFilesSearchContextPtr& context) {
                            return context->operation() == operation;
                        });
}

VTRLApplicationBundlePtr VTRLApplicationsSearchController::addApplicationWithURL(const QUrl& url, bool force)
{
    const QUrl mail = QUrl::fromLocalFile(platform::homeFolder() + QStringLiteral("/Library/Mail"));
    if (!force && URLAdditions::isParentDirectoryOfURL(mail, url))
        return {};
    QUrl location = url;
    const QString text = url.toString(QUrl::FullyEncoded);
    if (!text.isEmpty() && text != QLatin1String("file:///") && text.endsWith(u'/'))
        location = QUrl(text.chopped(1), QUrl::StrictMode);

    // The record stands for the application's own item: an AppImage's integration entry
    // leads to the AppImage, a user's copy of a package's entry to the package's entry,
    // so each application is one record however it was found.
    const platform::Bundle bundle = platform::Bundle::atURL(location);
    if (const platform::LinuxApplicationKind* kind = platform::linuxApplicationKindOf(bundle))
        location = kind->recordURL(bundle);
    else if (!force && !bundle.isValid())
        return {}; // a file that is no application (an entry that is not listed)

    auto application = std::make_shared<VTRLApplicationBundle>();
    application->setURL(location);
    application->setIdentifier(bundle.bundleIdentifier());
    application->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(location).value_or(QUrl()));
    if (const std::shared_ptr<VTRLIconCache> cache = iconCache())
        application->setIcon(cache->iconForFileAtURL(location));
    application->setDisplayName(VTRLLanguageAuxiliaries::displayNameForBundleAtURL(location));
    if (const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor())
        application->setPathProtection(revisor->checkPathProtectionForURL(location, true));
    application->setLastUsedDate(URLAdditions::lastUsedDate(location).value_or(QDateTime()));
    const QVariantMap info = bundle.infoDictionary();
    application->setVersion(versionText(info.value(QStringLiteral("CFBundleVersion"))));
    application->setVersionsString(versionText(info.value(QStringLiteral("CFBundleShortVersionString"))));
    if (application->displayName().isEmpty())
        application->setDisplayName(application->localizedFilename());

    // What the scans and the query found may have been deleted since; one asked for by
    // name is listed as asked.
    if (force)
        addResult(application);
    else if (!listIfBundleExists(application))
        return {};
    // Also for a record that was not listed (an equal one is): each finding is sized.
    startOperation(std::make_shared<VTRLApplicationSizeCalculationOperation>(
        application, [this, gate = m_sizeReports](const VTRLApplicationBundlePtr& sized) {
            gate->run([&] { updateResult(sized); });
        }));
    return application;
}

void VTRLApplicationsSearchController::setWillListApplicationHookForTesting(
    std::function<void(const QUrl&)> hook)
{
    const std::lock_guard lock(controllerLock());
    m_willListHook = std::move(hook);
}

bool VTRLApplicationsSearchController::listIfBundleExists(const VTRLApplicationBundlePtr& application)
{
    std::function<void(const QUrl&)> hook;
    {
        const std::lock_guard lock(controllerLock());
        hook = m_willListHook;
    }
    if (hook)
        hook(application->url());
    // Looked at and listed under the lock that a batch delete's notice of what it deleted
    // takes (notePathsWereDeleted()): a bundle deleted before that notice is not listed,
    // one deleted after it is withdrawn by it.
    const std::lock_guard lock(controllerLock());
    struct stat status;
    if (::lstat(QFile::encodeName(cleanPathOf(application->url())).constData(), &status) != 0)
        return false;
    addResult(application);
    return true;
}

// ---- Runs --------------------------------------------------------------------------------

bool VTRLApplicationsSearchController::isCancelled(quint64 stops) const
{
    return m_cancel.load() || m_stops.load() != stops;
}

void VTRLApplicationsSearchController::search()
{
    const quint64 stops = m_stops.load();
    m_cancel = false;
    const Folders folders = searchFolders();
    // The scans and the query's first pass read each bundle's facts once between them.
    const std::shared_ptr<platform::Bundle::Cache> bundles = platform::Bundle::makeCache();
    {
        const std::lock_guard lock(m_queryLock);
        // A query that lives keeps the list current.
        if (m_query)
            return;
        m_firstPassBundles = bundles;
        // A controller whose sources were stopped is being let go: it watches nothing more.
        if (!eventSourcesStopped())
            startQuery(folders);
    }
    if (isCancelled(stops))
        return;
    const platform::Bundle::CacheScope scope(bundles);
    if (scanFolders(folders.deep, true, stops))
        scanFolders(folders.shallow, false, stops);
}

bool VTRLApplicationsSearchController::startQuery(const Folders& folders)
{
    // Listed folders and the deep-scan folders are watched whole; a whole volume is
    // walked, but only what the search follows anyway is watched (the header says how).
    auto* query = new platform::LiveMetadataQuery(*m_predicate, pathsOf(folders.listed + folders.deep),
                                                  pathsOf(folders.wholeVolumes));
    query->moveToThread(&m_queryThread);
    // The reports are emitted on the query's thread and handled there.
    connect(
        query, &platform::LiveMetadataQuery::gatheringFinished, query,
        [this, query](const QStringList& paths) { queryDidFinish(query, paths); }, Qt::DirectConnection);
    connect(
        query, &platform::LiveMetadataQuery::updated, query,
        [this, query](const QStringList& added, const QStringList& removed) {
            queryDidUpdate(query, added, removed);
        },
        Qt::DirectConnection);
    m_query = query;
    m_gathering = true;
    if (query->start())
        return true;
    platform::systemLog(QStringLiteral("The applications list is not kept current: no file-system watch"));
    tearDownQuery();
    return false;
}

void VTRLApplicationsSearchController::tearDownQuery()
{
    const std::lock_guard lock(m_queryLock);
    if (!m_query)
        return;
    // Its handlers look whether their query is still the controller's before they act,
    // and it goes on its own thread, once a handler that runs there has returned.
    m_query->stop();
    platform::WorkEvent::post(m_queryRunner.get(), [query = m_query] { delete query; });
    m_query = nullptr;
    setGatheringFinished();
}

bool VTRLApplicationsSearchController::scanFolders(const QList<QUrl>& folders, bool whole, quint64 stops)
{
    platform::DirectoryWalker::Options options = platform::metadataSearchWalkOptions(nullptr);
    if (!whole)
        options.maxDepth = 1;
    for (const QUrl& folder : folders) {
        if (isCancelled(stops))
            return false;
        // Links are visited, never entered, and not taken; aliases are files, never
        // applications, but one named like an application is passed over all the same.
        platform::DirectoryWalker::walk(cleanPathOf(folder), options, [&](const platform::WalkEntry& entry) {
            if (isCancelled(stops))
                return platform::WalkAction::Stop;
            if (entry.isSymlink())
                return platform::WalkAction::Continue;
            const platform::FileMetadataItem item(entry);
            if (m_predicate->evaluate(item) && !platform::Alias::isAlias(item.path()))
                addApplicationWithURL(QUrl::fromLocalFile(item.path()), false);
            return platform::WalkAction::Continue;
        });
    }
    return !isCancelled(stops);
}

void VTRLApplicationsSearchController::stopEventSources()
{
    VTRLPathSearchController::stopEventSources();
    tearDownQuery();
}

void VTRLApplicationsSearchController::stopSearch(bool wait)
{
    m_cancel = true;
    ++m_stops;
    tearDownQuery();
    VTRLPathSearchController::stopSearch(wait);
    m_cancel = false;
}

// ---- Live updates ------------------------------------------------------------------------

void VTRLApplicationsSearchController::queryDidFinish(const platform::LiveMetadataQuery* query,
                                                      const QStringList& paths)
{
    const std::lock_guard lock(m_queryLock);
    if (query != m_query)
        return;
    const platform::Bundle::CacheScope scope(std::exchange(m_firstPassBundles, nullptr));
    for (const QString& path : paths) {
        if (m_cancel.load())
            break;
        if (fileExists(path))
            addApplicationWithURL(QUrl::fromLocalFile(path), false);
    }
    if (!m_cancel.load())
        recordListedApplications();
    setGatheringFinished();
}

void VTRLApplicationsSearchController::recordListedApplications()
{
    QList<VTRLApplicationBundlePtr> listed;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(results()))
        if (const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result))
            listed << application;
    // What is installed now stays known by its names once it is gone (the relics search).
    VTRLApplicationRegistry::recordListedApplications(listed);
}

void VTRLApplicationsSearchController::setGatheringFinished()
{
    {
        const std::lock_guard lock(m_gatheredMutex);
        m_gathering = false;
    }
    m_gathered.notify_all();
}

bool VTRLApplicationsSearchController::waitUntilApplicationsGathered(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_gatheredMutex);
    return m_gathered.wait_for(lock, timeout, [this] { return !m_gathering.load(); });
}

void VTRLApplicationsSearchController::queryDidUpdate(const platform::LiveMetadataQuery* query,
                                                      const QStringList& added, const QStringList& removed)
{
    QList<VTRLApplicationBundlePtr> vanished;
    {
        const std::lock_guard lock(m_queryLock);
        if (query != m_query)
            return;
        // Each update reads the bundles as they are now.
        const platform::Bundle::CacheScope scope(platform::Bundle::makeCache());
        for (const QString& path : added)
            if (!path.isEmpty())
                addApplicationWithURL(QUrl::fromLocalFile(path), false);
        // Any removal makes every listed application whose path is gone a candidate; the
        // removed items themselves are not looked at.
        if (!removed.isEmpty()) {
            for (const VTRLModelObjectPtr& result : VTRLSortedMembers(results())) {
                const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result);
                if (application && !fileExists(cleanPathOf(application->url())))
                    vanished << application;
            }
        }
    }
    // Outside the lock: a stop on the main thread may be waiting for it. A pass that
    // reaches the main thread after the sources stopped removes nothing.
    if (!vanished.isEmpty())
        platform::MainQueue::sync([&] {
            if (!eventSourcesStopped())
                removeVanishedApplications(vanished);
        });
}

void VTRLApplicationsSearchController::removeVanishedApplications(
    const QList<VTRLApplicationBundlePtr>& candidates)
{
    for (const VTRLApplicationBundlePtr& application : candidates) {
        // An application whose related files were found stays listed: the pane still
        // offers to remove what it left behind.
        const std::optional<VTRLApplicationBundle::RelatedFiles>& related = application->relatedFiles();
        if (!related || related->empty())
            removeResult(application);
    }
}
