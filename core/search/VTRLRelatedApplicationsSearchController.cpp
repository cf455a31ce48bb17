/*
 * Finds the applications related to a file by asking several sources, and keeps each finished
 * answer by URL. A request without a cached answer runs on the operation queue, where searchFile()
 * lets each source mark paths in one map and then makes a rated VTRLRelatedApplication of each
 * path. The community source blocks that operation until the connection's callbacks have filled
 * and closed its exchange. Handlers are called through the main queue. m_searchesLock guards the
 * list of searches that cancel() walks, m_resultsLock the cache.
 */
#include "core/search/VTRLRelatedApplicationsSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/daemon/VTRLDaemonManager.h"
#include "core/icons/VTRLIconCache.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/support/VTRLMetadataQuery.h"
#include "core/support/community/CommunityService.h"

#include "platform/plist/Bundle.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/OperationQueue.h"
#include "platform/system/DomainFolders.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// The exchange of one search with its own findings, which only its reply writes.
class RelatedAppsExchange : public VTRLCommunityExchange
{
public:
    VTRLRelatedApplicationsSearchController::RelatedApps found;
};

bool somethingAt(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows a link to its target, so the second test is what keeps a link whose target
    // is missing.
    return info.exists() || info.isSymLink();
}

QList<VTRLApplicationBundlePtr> listedApplications(VTRLApplicationsSearchController* search)
{
    QList<VTRLApplicationBundlePtr> applications;
    if (!search)
        return applications;
    // Results of another class fail the cast and are passed over.
    for (const auto& result : search->results())
        if (auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result))
            if (!application->isRelic()) // a record of an application that is gone
                applications << application;
    return applications;
}

} // namespace

void VTRLRelatedApplicationsSearchController::Search::cancel()
{
    // The flag is set before the exchange is fetched, while setExchange() stores the exchange
    // before it reads the flag. Whichever of the two comes first, one of them sees the other's
    // work and cancels the exchange.
    m_cancel.store(true, std::memory_order_release);
    VTRLCommunityExchangePtr exchange;
    {
        const std::lock_guard lock(m_lock);
        // Copied under the lock and cancelled after it is released, so whatever cancelling sets
        // off does not run with m_lock held.
        exchange = m_exchange;
    }
    if (exchange)
        exchange->cancel();
}

void VTRLRelatedApplicationsSearchController::Search::setExchange(const VTRLCommunityExchangePtr& exchange)
{
    {
        const std::lock_guard lock(m_lock);
        m_exchange = exchange;
    }
    // A cancel that came before the exchange was known did not reach it.
    if (exchange && isCancelled())
        exchange->cancel();
}

VTRLRelatedApplicationsSearchController::VTRLRelatedApplicationsSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache,
    QObject* parent)
    : VTRLBasePathSearchController(std::move(operationQueue), std::move(iconCache), parent),
      m_connection(std::make_unique<VTRLURLConnection>(this))
{}

VTRLRelatedApplicationsSearchController::~VTRLRelatedApplicationsSearchController()
{
    // Queued blocks hold a plain pointer to this object, so they have to be over before its
    // members are destroyed.
    cancelAllOperations(true);
    // Every exchange is over: a start still queued for the main thread finds its exchange
    // cancelled and leaves the connection alone.
    m_connection.reset();
}

VTRLApplicationsSearchController* VTRLRelatedApplicationsSearchController::applicationsSearch() const
{
    return VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>();
}

// ---- Requests ----------------------------------------------------------------------------

std::optional<VTRLRelatedApplicationsSearchController::RelatedApplicationSet>
VTRLRelatedApplicationsSearchController::cachedAnswer(const QUrl& url)
{
    const std::lock_guard lock(m_resultsLock);
    const auto cached = m_results.find(url);
    if (cached == m_results.end())
        return std::nullopt;
    RelatedApplicationSet& set = cached.value();
    for (auto it = set.begin(); it != set.end();) {
        // Applications that have since gone from disk are erased from the stored set itself, not
        // just from the copy handed out.
        if (!somethingAt((*it)->url().toLocalFile()))
            it = set.erase(it);
        else
            ++it;
    }
    // The set is copied while the lock is still held. It may be empty, which still is an answer:
    // the file was searched and nothing was found, or nothing is left.
    return set;
}

void VTRLRelatedApplicationsSearchController::searchRelatedApplicationsForFileAtURL(const QUrl& url,
                                                                                    bool useKwivo,
                                                                                    CompletionHandler handler)
{
    if (std::optional<RelatedApplicationSet> cached = cachedAnswer(url)) {
        // The cached answer is posted to the main queue, not handed over in place, so handlers are
        // called the same way as after a real search.
        if (handler)
            platform::MainQueue::async([handler, answer = std::move(*cached)] { handler(answer); });
        return;
    }
    auto search = std::make_shared<Search>(url);
    {
        const std::lock_guard lock(m_searchesLock);
        // Listed before the operation starts, so that cancel() also reaches a search still waiting
        // in the queue.
        m_searches << search;
    }
    startOperation(std::make_shared<platform::BlockOperation>(
        [this, search, useKwivo, handler] { runSearch(search, useKwivo, handler); }));
}

void VTRLRelatedApplicationsSearchController::searchRelatedApplicationsForFilesAtURLs(
    const QList<QUrl>& urls, bool useKwivo, FilesProgressHandler handler)
{
    // The search's own flag, cancelled with every other search; the files' searches are
    // made one at a time on the queue.
    auto files = std::make_shared<Search>(QUrl());
    {
        const std::lock_guard lock(m_searchesLock);
        m_searches << files;
    }
    // Shared by the block and its completion block, which uses it to tell a finished run from one
    // that never began.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto operation = std::make_shared<platform::BlockOperation>([this, files, urls, useKwivo, handler, ran] {
        ran->store(true);
        runFilesSearch(files, urls, useKwivo, handler);
    });
    // An operation the queue drops unrun (the program quits) still ends the search.
    operation->setCompletionBlock([this, files, total = urls.size(), handler, ran] {
        // A run that began has already taken itself off the list and sent its own final report; a
        // second one would tell the handler twice that the search ended.
        if (ran->load())
            return;
        {
            const std::lock_guard lock(m_searchesLock);
            m_searches.removeOne(files);
        }
        // With the flag set, report() turns this message into a cancelled one. For 12 files the
        // handler gets 0 done of 12, finished and cancelled.
        files->cancel();
        FilesProgress progress;
        progress.total = total;
        progress.finished = true;
        report(files, progress, handler);
    });
    startOperation(operation);
}

void VTRLRelatedApplicationsSearchController::cancel()
{
    QList<SearchPtr> searches;
    {
        const std::lock_guard lock(m_searchesLock);
        // The copy keeps each search alive while it is cancelled, and leaves the lock free for
        // operations that are just taking their search off the list.
        searches = m_searches;
    }
    for (const SearchPtr& search : searches)
        search->cancel();
    // The request in flight is ended without a message; its exchange was ended above. Off
    // the main thread the request runs on, and its late answer finds its exchange over.
    if (m_connection && platform::MainQueue::isMainThread())
        m_connection->cancel();
}

void VTRLRelatedApplicationsSearchController::cancelAllOperations(bool wait)
{
    // Our own searches are told first, so that running ones can already see their flag when the
    // base class is asked to wait.
    cancel();
    VTRLBasePathSearchController::cancelAllOperations(wait);
}

std::optional<VTRLRelatedApplicationsSearchController::RelatedApplicationSet>
VTRLRelatedApplicationsSearchController::cachedResultsForURL(const QUrl& url) const
{
    // Unlike cachedAnswer(), this only reads: applications deleted since the search stay in the
    // set. No value means there is no stored answer for the URL, an empty set that nothing was
    // found.
    const std::lock_guard lock(m_resultsLock);
    const auto cached = m_results.constFind(url);
    if (cached == m_results.cend())
        return std::nullopt;
    return cached.value();
}

// ---- The run -----------------------------------------------------------------------------

VTRLRelatedApplicationsSearchController::FileSearchContext
VTRLRelatedApplicationsSearchController::fileSearchContext() const
{
    FileSearchContext context;
    VTRLDaemonManager* daemon = VTRLDaemonManager::sharedInstance();
    // A missing manager counts as a daemon that is not running.
    context.daemonRuns = daemon && daemon->running();
    return context;
}

std::optional<VTRLRelatedApplicationsSearchController::RelatedApplicationSet>
VTRLRelatedApplicationsSearchController::searchFile(const SearchPtr& search, bool useKwivo,
                                                    FileSearchContext& context)
{
    const QUrl& url = search->url();
    const QString path = url.toLocalFile();
    // Lower case lets "PLIST" pass for "plist" in the tests that follow.
    const QString extension = QFileInfo(path).suffix().toLower();
    const bool isPreference = extension == QLatin1String("plist");
    const bool isLockFile = extension == QLatin1String("lockfile");
    const QUrl containers =
        QUrl::fromLocalFile(platform::folderPath(platform::Folder::Library, platform::UserDomain) +
                            QStringLiteral("/Containers"));
    const bool inContainers = URLAdditions::isParentDirectoryOfURL(containers, url);

    // The list is waited for when the file may be looked up by identifier or the community is
    // asked, as both depend on it. The context remembers the wait, so later files of the same run
    // do not repeat it. A plain name lookup works with whatever the list holds.
    if (!search->isCancelled() && !context.applicationsGathered &&
        (inContainers || isPreference || isLockFile || useKwivo))
        if (VTRLApplicationsSearchController* applications = applicationsSearch()) {
            applications->startSearch();
            // The list is complete only once the live query's first pass was handled.
            applications->waitUntilApplicationsGathered(kApplicationsListTimeout);
            context.applicationsGathered = true;
        }

    // All sources write into this one map, keyed by path, so an application found twice stays one
    // entry with both source bits.
    RelatedApps relatedApps;
    if (context.daemonRuns)
        queryRelatedAppsFromDaemon(*search, relatedApps);
    if (useKwivo)
        queryRelatedAppsFromKwivo(search, relatedApps);

    bool identifierLookup = false;
    if (inContainers || isPreference || isLockFile) {
        // A container is looked up by its whole file name; the other two lose their endings.
        // "com.example.app.plist" gives "com.example.app", and "com.example.app.plist.lockfile"
        // needs the second cut below to give the same.
        QString key = QFileInfo(path).fileName();
        if (isPreference || isLockFile)
            key = QFileInfo(key).completeBaseName();
        if (isLockFile)
            key = QFileInfo(key).completeBaseName();
        // Exactly three parts between dots pass for a bundle identifier. "com.example.app" does,
        // while "settings" with one part and "com.example.app.helper" with four go on to the
        // lookup by name.
        if (key.split(u'.').size() == 3) {
            identifierLookup = true;
            searchRelatedAppByBundleIdentifier(*search, key, relatedApps);
            queryRelatedAppsFromSpotlight(*search, 0, key, relatedApps);
        }
    }
    if (!identifierLookup) {
        const QString name = QFileInfo(path).completeBaseName();
        // Spotlight matches the text anywhere in a name, so a very short one would bring in many
        // unrelated applications.
        if (name.size() >= kMinimumNameLength) {
            searchRelatedAppsByName(*search, name, relatedApps);
            queryRelatedAppsFromSpotlight(*search, 1, name, relatedApps);
        }
    }

    RelatedApplicationSet set;
    // Building an application reads its icon, bundle and dates, so the flag is looked at before
    // each one.
    for (auto it = relatedApps.cbegin(); it != relatedApps.cend() && !search->isCancelled(); ++it)
        set.insert(relatedApplication(it.key(), it.value()));
    // Tested again after the loop, which a cancel may have cut short: a partial set must not get
    // into the cache, where it would pass for a full answer.
    if (search->isCancelled())
        return std::nullopt;
    const std::lock_guard lock(m_resultsLock);
    m_results.insert(url, set);
    return set;
}

void VTRLRelatedApplicationsSearchController::runSearch(const SearchPtr& search, bool useKwivo,
                                                        const CompletionHandler& handler)
{
    FileSearchContext context = fileSearchContext();
    const std::optional<RelatedApplicationSet> found = searchFile(search, useKwivo, context);
    {
        const std::lock_guard lock(m_searchesLock);
        m_searches.removeOne(search);
    }
    // The flag is read when the posted call runs, so a cancel that reaches the search in between
    // still counts. searchFile() gives no value only for a cancelled search, so the empty set put
    // in its place is not what the handler receives.
    if (handler)
        platform::MainQueue::async([handler, search, set = found.value_or(RelatedApplicationSet())] {
            if (search->isCancelled())
                handler(std::nullopt);
            else
                handler(set);
        });
}

void VTRLRelatedApplicationsSearchController::runFilesSearch(const SearchPtr& files, const QList<QUrl>& urls,
                                                             bool useKwivo,
                                                             const FilesProgressHandler& handler)
{
    // Asked once for all the files: whether the daemon runs does not change between them
    // often enough to be worth a look per file.
    FileSearchContext context = fileSearchContext();
    FilesProgress progress;
    progress.total = urls.size();
    // The steady clock only moves forward, so a change of the system time cannot upset the spacing
    // of reports.
    auto lastReport = std::chrono::steady_clock::now();
    for (const QUrl& url : urls) {
        if (files->isCancelled())
            break;
        // A file with a cached answer counts as done without a search of its own.
        std::optional<RelatedApplicationSet> answer = cachedAnswer(url);
        if (!answer) {
            auto search = std::make_shared<Search>(url);
            {
                const std::lock_guard lock(m_searchesLock);
                m_searches << search;
            }
            // A cancel that came before the file's search was listed did not reach it.
            if (files->isCancelled())
                search->cancel();
            answer = searchFile(search, useKwivo, context);
            const std::lock_guard lock(m_searchesLock);
            m_searches.removeOne(search);
        }
        // No answer means that the file's search was cancelled, which ends the whole run.
        if (!answer)
            break;
        // Holds only the answers since the last report, in the order of urls, while done counts
        // from the start. With 5 files and a report after the third, the handler gets 3 answers
        // with done 3, then 2 answers with done 5.
        progress.answers.append(std::move(*answer));
        ++progress.done;
        const auto now = std::chrono::steady_clock::now();
        // The last file sends no report here; its answer goes out with the final one below.
        if (progress.done < progress.total && now - lastReport >= kFilesProgressInterval) {
            report(files, progress, handler);
            progress.answers.clear();
            lastReport = now;
        }
    }
    {
        const std::lock_guard lock(m_searchesLock);
        m_searches.removeOne(files);
    }
    // Files left unsearched: only a cancel ends the loop early.
    if (progress.done < progress.total)
        files->cancel();
    progress.finished = true;
    report(files, progress, handler);
}

void VTRLRelatedApplicationsSearchController::report(const SearchPtr& files, const FilesProgress& progress,
                                                     const FilesProgressHandler& handler)
{
    if (!handler)
        return;
    // The progress is captured by value, because the caller clears its answers and goes on
    // counting as soon as this returns.
    platform::MainQueue::async([files, progress, handler] {
        if (!files->isCancelled()) {
            handler(progress);
        } else if (progress.finished) {
            // After a cancel, interim reports are dropped and the final one keeps its counts but
            // loses its answers. The handler therefore still learns that the search is over.
            FilesProgress cancelled;
            cancelled.done = progress.done;
            cancelled.total = progress.total;
            cancelled.finished = true;
            cancelled.cancelled = true;
            handler(cancelled);
        }
    });
}

VTRLRelatedApplicationsSearchController::RelatedApplicationPtr
VTRLRelatedApplicationsSearchController::relatedApplication(const QString& path, const Info& info) const
{
    auto application = std::make_shared<VTRLRelatedApplication>();
    const QUrl url = QUrl::fromLocalFile(path);
    application->setURL(url);
    // Without an icon cache the application is simply left without an icon.
    if (const std::shared_ptr<VTRLIconCache> cache = iconCache())
        application->setIcon(cache->iconForFileAtURL(url));
    application->setSource(info.sources);
    application->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(QUrl()));
    application->setIdentifier(platform::Bundle::atURL(url).bundleIdentifier());
    application->setDisplayName(VTRLLanguageAuxiliaries::displayNameForBundleAtURL(url));
    if (const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor())
        application->setPathProtection(revisor->checkPathProtectionForURL(url, true));
    application->setAccessDate(URLAdditions::accessDate(url).value_or(QDateTime()));
    application->setRating(ratingOf(info));
    return application;
}

double VTRLRelatedApplicationsSearchController::ratingOf(const Info& info)
{
    // A community rating stands alone: matches from the other sources neither raise nor lower it.
    if ((info.sources & kSourceCommunity) && info.rating)
        return *info.rating;
    double rating = 0;
    if (info.sources & kSourceDaemon)
        rating += kStrongMatchRating;
    // An identifier match counts as a strong and a weak one together. With the daemon's bit as
    // well, the sum is two strong and one weak, which the limit below keeps from passing 1.0.
    if (info.sources & kSourceBundleIdentifier) {
        rating += kStrongMatchRating;
        rating += kWeakMatchRating;
    }
    if (info.sources & kSourceName)
        rating += kWeakMatchRating;
    return std::min(rating, 1.0);
}

VTRLRelatedApplicationsSearchController::Info&
VTRLRelatedApplicationsSearchController::infoForURL(const QString& path, RelatedApps& relatedApps)
{
    // The first mention of a path creates a blank entry, so callers need not test whether it is
    // there.
    return relatedApps[path];
}

void VTRLRelatedApplicationsSearchController::setRating(double rating, const QString& path,
                                                        RelatedApps& relatedApps)
{
    infoForURL(path, relatedApps).rating = rating;
}

void VTRLRelatedApplicationsSearchController::addSource(qint32 source, const QString& path,
                                                        RelatedApps& relatedApps)
{
    infoForURL(path, relatedApps).sources |= source;
}

// ---- The local sources -------------------------------------------------------------------

void VTRLRelatedApplicationsSearchController::searchRelatedAppByBundleIdentifier(
    const Search& search, const QString& identifier, RelatedApps& relatedApps) const
{
    if (search.isCancelled() || identifier.isEmpty())
        return;
    // The identifier has to match exactly, case included. Several copies of one application at
    // different paths each get their own entry.
    for (const VTRLApplicationBundlePtr& application : listedApplications(applicationsSearch()))
        if (application->identifier() == identifier)
            addSource(kSourceBundleIdentifier, application->url().toLocalFile(), relatedApps);
}

void VTRLRelatedApplicationsSearchController::searchRelatedAppsByName(const Search& search,
                                                                      const QString& name,
                                                                      RelatedApps& relatedApps) const
{
    if (search.isCancelled() || name.isEmpty())
        return;
    // Either name will do, the one on disk or the localized one, but it must match as a whole.
    for (const VTRLApplicationBundlePtr& application : listedApplications(applicationsSearch()))
        if (application->filename() == name || application->localizedFilename() == name)
            addSource(kSourceName, application->url().toLocalFile(), relatedApps);
}

void VTRLRelatedApplicationsSearchController::queryRelatedAppsFromSpotlight(const Search& search, int kind,
                                                                            const QString& text,
                                                                            RelatedApps& relatedApps) const
{
    if (search.isCancelled() || text.isEmpty())
        return;
    // Kind 0 searches bundle identifiers; any other value searches file names. The source bit
    // below follows the same rule.
    const QString attribute =
        kind == 0 ? QStringLiteral("kMDItemCFBundleIdentifier") : QStringLiteral("kMDItemFSName");
    VTRLMetadataQuery query;
    // The stars match the text anywhere and the c ignores case, so "com.example.app" also finds
    // "com.example.app.helper", which the exact local lookup does not. Both texts go into one
    // arg() call, which keeps a "%1" inside the searched text from being replaced in turn.
    query.setString(
        QStringLiteral("(kMDItemContentTypeTree == 'com.apple.application-bundle') && (%1 == '*%2*'c)")
            .arg(attribute, VTRLMetadataQuery::escapeString(text)));
    query.setAttributes({QStringLiteral("kMDItemPath")});
    const qint32 bit = kind == 0 ? kSourceBundleIdentifier : kSourceName;
    query.executeWithResultHandler([&](const QVariant& result) {
        if (search.isCancelled())
            return false;
        const QString path = result.toString();
        // The index can lag behind the disk, so a path is taken only if it is absolute and
        // something is still there.
        if (path.startsWith(u'/') && somethingAt(path))
            addSource(bit, path, relatedApps);
        return true;
    });
}

void VTRLRelatedApplicationsSearchController::queryRelatedAppsFromDaemon(const Search& search,
                                                                         RelatedApps& relatedApps) const
{
    if (search.isCancelled())
        return;
    VTRLDaemonManager* daemon = VTRLDaemonManager::sharedInstance();
    if (!daemon)
        return;
    const std::optional<QStringList> paths = daemon->fetchRelatedApplicationsOfFileAtURL(search.url());
    if (!paths)
        return;
    for (const QString& path : *paths) {
        // Paths added before a cancel may stay in the map, as searchFile() throws the whole map
        // away then.
        if (search.isCancelled())
            return;
        if (path.startsWith(u'/') && somethingAt(path))
            addSource(kSourceDaemon, path, relatedApps);
    }
}

// ---- The community exchange ----------------------------------------------------------------

std::optional<VTRLURLRequest>
VTRLRelatedApplicationsSearchController::URLRequestWithFileURL(const Search& search) const
{
    if (search.isCancelled())
        return std::nullopt;
    // Every distinct identifier listed, with the distinct versions of its copies in the
    // order they were met.
    QList<QString> order;
    QHash<QString, QStringList> versions;
    for (const VTRLApplicationBundlePtr& application : listedApplications(applicationsSearch())) {
        const QString identifier = application->identifier();
        // The identifier is the key of the request, so an application without one cannot be sent.
        if (identifier.isEmpty())
            continue;
        if (!versions.contains(identifier))
            order << identifier;
        // The entry is made before the version is looked at, so an application without a version
        // is still sent, with an empty array. Copies with versions 1.0, 2.0 and 1.0 again give
        // ["1.0","2.0"].
        QStringList& list = versions[identifier];
        const QString version = application->version();
        if (!version.isEmpty() && !list.contains(version))
            list << version;
    }
    QJsonObject applications;
    for (const QString& identifier : order)
        applications.insert(identifier, QJsonArray::fromStringList(versions.value(identifier)));
    const QJsonObject body{{QStringLiteral("File"), VTRLCommunityPathText(search.url().toLocalFile())},
                           {QStringLiteral("Applications"), applications}};
    return VTRLCommunityRequest(VTRLCommunityRequestKind::RelatedApps,
                                QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void VTRLRelatedApplicationsSearchController::queryRelatedAppsFromKwivo(const SearchPtr& search,
                                                                        RelatedApps& relatedApps)
{
    const std::optional<VTRLURLRequest> request = URLRequestWithFileURL(*search);
    if (!request || search->isCancelled())
        return;
    auto exchange = std::make_shared<RelatedAppsExchange>();
    // Made known to the search before the request starts, so a cancel during the wait can reach
    // the exchange.
    search->setExchange(exchange);
    VTRLCommunityExchange::start(m_connection.get(), *request, exchange);
    // Blocks this operation's thread until the exchange is over or the time for this kind of
    // request has run out.
    const VTRLCommunityExchange::Outcome outcome =
        exchange->wait(VTRLCommunityRequestTimeout(VTRLCommunityRequestKind::RelatedApps));
    search->setExchange(nullptr);
    // Unless the exchange ended properly, nothing is taken from it, and the search goes on with
    // its other sources.
    if (outcome != VTRLCommunityExchange::Outcome::Ended || search->isCancelled())
        return;
    exchange->read([&] {
        for (auto it = exchange->found.cbegin(); it != exchange->found.cend(); ++it) {
            Info& info = infoForURL(it.key(), relatedApps);
            // Added to the bits already there, as the daemon, which is asked earlier, may have
            // named the same path.
            info.sources |= it.value().sources;
            info.rating = it.value().rating;
        }
        return 0;
    });
}

void VTRLRelatedApplicationsSearchController::URLConnectionDidReceiveData(
    VTRLURLConnection*, const std::optional<QByteArray>& data, const VTRLURLConnectionContext& context)
{
    const auto exchange =
        std::dynamic_pointer_cast<RelatedAppsExchange>(VTRLCommunityExchange::fromContext(context));
    // A context that belongs to no exchange of this kind is ignored.
    if (!exchange)
        return;
    const std::optional<QJsonObject> reply =
        exchange->replyObject(QStringLiteral("Related applications"), data);
    if (!reply)
        return;
    const QJsonObject& object = *reply;
    const QList<VTRLApplicationBundlePtr> applications = listedApplications(applicationsSearch());
    exchange->writeIfOpen([&] {
        // Each key is an identifier and each value its rating. Every listed copy of that
        // application gets the rating, so two copies at two paths make two entries; an identifier
        // that is not in the list adds nothing.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const std::optional<double> rating = VTRLCommunityRating(it.value());
            // One unusable rating or empty key costs only its own entry, not the rest of the
            // reply.
            if (!rating || it.key().isEmpty())
                continue;
            for (const VTRLApplicationBundlePtr& application : applications) {
                if (application->identifier() != it.key())
                    continue;
                const QString path = application->url().toLocalFile();
                addSource(kSourceCommunity, path, exchange->found);
                setRating(*rating, path, exchange->found);
            }
        }
    });
    // Comes after the writing, so the waiting operation finds the findings complete when it reads
    // them.
    exchange->end();
}

void VTRLRelatedApplicationsSearchController::URLConnectionDidFailWithError(
    VTRLURLConnection*, const VTRLURLConnectionError& error, const VTRLURLConnectionContext& context)
{
    VTRLCommunityExchange::logFailure(QStringLiteral("Related applications"), error);
    // Failing the exchange lets the waiting operation go on without community findings.
    if (const VTRLCommunityExchangePtr exchange = VTRLCommunityExchange::fromContext(context))
        exchange->fail();
}
