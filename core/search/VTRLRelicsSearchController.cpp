/*
 * Looks for preference and lock files in the user's library whose applications are gone, and adds
 * each one found to the results. search() drives a run: it sorts the volumes, collects the
 * installed applications, picks candidate files, puts them to the community service and judges
 * locally what stayed unanswered. Judging starts from the assumption that a file is a relic and
 * looks for an installed owner to disprove it. The steps share per-run members that search()
 * empties first, so they depend on its order. A stop is polled throughout, and a cut-short step
 * yields nothing that counts as proof.
 */
#include "core/search/VTRLRelicsSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/icons/VTRLIcon.h"
#include "core/icons/VTRLIconCache.h"
#include "core/protection/VTRLBlacklistManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/search/VTRLApplicationRegistry.h"
#include "core/search/VTRLApplicationsSearchController.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "core/support/community/CommunityService.h"
#include "core/volumes/VTRLVolumeManager.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/Trash.h"
#include "platform/plist/Bundle.h"
#include "platform/query/MetadataPredicate.h"
#include "platform/query/MetadataSearch.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/Languages.h"
#include "platform/system/OwnFolders.h"
#include "platform/system/PackageOwnership.h"
#include "platform/system/SystemLog.h"
#include "platform/system/TypeIdentifiers.h"
#include "platform/system/XdgFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace {

// The system's own preference files are never anybody's leftovers.
const QStringList kOwnPreferenceFiles{QStringLiteral("com.orbecksoftware.Vantrel.plist"),
                                      QStringLiteral("com.orbecksoftware.VantrelDaemon.plist")};
// Owners the service names for server components, which are never installed as
// applications of their own.
const QString kServerIdentifierPrefix = QStringLiteral("com.apple.Server");
// How long one look at the applications list waits before the run checks for a stop.
constexpr std::chrono::milliseconds kListPoll{100};

// Uses lstat, which does not follow links, so a link whose target is gone still counts as
// something there. An empty path answers false.
bool somethingAt(const QString& path)
{
    struct stat status;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Only the last extension counts, in any case: "com.example.App.plist.lockfile" passes as a
// lockfile, "com.example.App.plist.bak" does not pass.
bool hasCandidateExtension(const QString& name)
{
    const QString extension = QFileInfo(name).suffix().toLower();
    return extension == QLatin1String("plist") || extension == QLatin1String("lockfile");
}

// Without a revisor or a blacklist manager nothing counts as blacklisted, and the file stays a
// candidate.
bool isBlacklisted(const QUrl& url)
{
    const VTRLPathProtectionRevisor* revisor = VTRLPathProtectionRevisor::revisor();
    const std::shared_ptr<VTRLBlacklistManager> blacklist = revisor ? revisor->blacklistManager() : nullptr;
    return blacklist && blacklist->isBlacklistedFileAtURL(url);
}

// The entries of a folder as absolute paths, by name; none when it cannot be listed.
QStringList entriesOf(const QString& folder, bool hidden)
{
    // QDir::System is needed for links whose target is missing; Qt leaves them out of the listing
    // otherwise.
    QDir::Filters filters = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    if (hidden)
        filters |= QDir::Hidden;
    QStringList paths;
    for (const QString& name : QDir(folder).entryList(filters, QDir::Name))
        paths << folder + u'/' + name;
    return paths;
}

} // namespace

VTRLRelicsSearchController::VTRLRelicsSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache,
    QObject* parent)
    : VTRLPathSearchController(std::move(operationQueue), std::move(iconCache), parent),
      m_connection(std::make_unique<VTRLURLConnection>(this))
{}

VTRLRelicsSearchController::~VTRLRelicsSearchController()
{
    // The run still queued or running uses this object's members: it ends first.
    m_cancel = true;
    // Clearing the exchange also cancels it, so a run waiting for the community's reply wakes up
    // before the next line waits for that run to end.
    setExchange(nullptr);
    cancelAllOperations(true);
    m_connection.reset();
}

bool VTRLRelicsSearchController::isCancelled() const
{
    // A stop clears isRunning at once, even when it came just before the run began.
    return m_cancel.load() || !isRunning();
}

void VTRLRelicsSearchController::setExchange(const VTRLCommunityExchangePtr& exchange)
{
    VTRLCommunityExchangePtr previous;
    {
        const std::lock_guard lock(m_exchangeLock);
        // Swapped under the lock but cancelled after it is released, so the exchange's cancel()
        // never runs with m_exchangeLock held by this method.
        previous = std::exchange(m_exchange, exchange);
    }
    // Clearing the exchange (a stop, the end of a wait) ends the one waited for.
    if (!exchange && previous)
        previous->cancel();
}

void VTRLRelicsSearchController::stopSearch(bool wait)
{
    // The flag goes up and the exchange ends before the base is called: with `wait` set, the base
    // would otherwise wait for a run that is itself still waiting for the community.
    m_cancel = true;
    VTRLCommunityExchangePtr exchange;
    {
        const std::lock_guard lock(m_exchangeLock);
        exchange = m_exchange;
    }
    if (exchange)
        exchange->cancel();
    VTRLPathSearchController::stopSearch(wait);
}

bool VTRLRelicsSearchController::shouldPublishResult(const VTRLModelObjectPtr&)
{
    return true;
}

// Drops the relics whose file has disappeared since the search found them. Results of another type
// stay.
void VTRLRelicsSearchController::validate()
{
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(results())) {
        const auto relic = std::dynamic_pointer_cast<VTRLRelic>(result);
        if (relic && !somethingAt(relic->url().toLocalFile()))
            removeResult(result);
    }
}

// ---- The run -----------------------------------------------------------------------------

void VTRLRelicsSearchController::search()
{
    // A stop that came while this run was still queued must not stop the next one.
    m_cancel = false;
    // These caches go together. m_searchedDirectories says which sources were searched and
    // m_applicationURLs holds their answers; marks left over without the answers would make
    // applicationURLsAtVolume() report no applications. Their keys are also bare volume pointers,
    // which mean nothing once prepareVolumes() has replaced the volumes.
    m_applicationBundleIdentifiers.clear();
    m_applicationURLs.clear();
    m_searchedDirectories.clear();
    m_spotlightApplications.reset();
    m_listedApplications.clear();
    m_knownApplications.clear();

    // Comes before the applications are gathered, because the scans and every later judgement go
    // by m_volumes and the groups made from it.
    prepareVolumes();
    bool complete = false;
    const QList<VTRLApplicationBundlePtr> listed = queryApplicationList(&complete);
    if (!complete) {
        // Without the whole list an installed application could pass for a removed one.
        if (!isCancelled())
            platform::systemLog(
                QStringLiteral("Relics: the applications list is not complete; no files were looked at"));
        return;
    }
    // Must precede searchPossbileRelics(), whose shouldRequestFileAtURL() reads
    // m_knownApplications. With that map still empty, the files of installed applications would
    // all become candidates.
    gatherApplications(listed);
    // Judged against what the register knew before this run, which it then learns.
    const RelicReplies local = searchLocalRelics(listed);
    VTRLApplicationRegistry::recordListedApplications(listed);
    QSet<QUrl> candidates = searchPossbileRelics();
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        candidates.insert(QUrl::fromLocalFile(it.key()));
    // Emptied even when the service is not asked, so that paths answered in an earlier run do not
    // hold back a local reply below.
    m_answeredPaths.clear();
    if (!candidates.isEmpty() && !isCancelled() && !VTRLCommunityServiceBaseURL().isEmpty())
        queryRelicApps(candidates);
    // What the service did not answer, this machine does.
    RelicReplies unanswered;
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        if (!m_answeredPaths.contains(it.key()))
            unanswered.insert(it.key(), it.value());
    if (!unanswered.isEmpty() && !isCancelled())
        analyseResults(unanswered);
}

// Takes the volumes anew for this run and groups them for the judging. A property the volume
// cannot tell counts as false throughout, so a volume of unknown state is grouped as neither
// active nor blessed.
void VTRLRelicsSearchController::prepareVolumes()
{
    QList<VTRLVolumePtr> volumes = VTRLVolumeManager::volumeManager()->volumes();
    VTRLVolumePtr active;
    for (const VTRLVolumePtr& volume : std::as_const(volumes))
        if (volume->activeSystemVolume().value_or(false))
            active = volume;
    // The active system volume goes to the end, because isURLOnActiveSystemVolume() leaves the
    // last entry out of its loop.
    if (active) {
        volumes.removeAll(active);
        volumes.append(active);
    }
    volumes.removeIf([](const VTRLVolumePtr& volume) { return volume->networkVolume().value_or(false); });
    m_volumes = volumes;

    m_activeSystemVolumes.clear();
    m_nonBlessedVolumes.clear();
    m_inactiveSystemVolumes.clear();
    for (const VTRLVolumePtr& volume : std::as_const(m_volumes)) {
        // A blessed active volume is only in the active group, a plain data disk only in the
        // non-blessed one, and a second system only in the inactive one. An active volume that is
        // not blessed is in two groups. A blessed, inactive Time Machine volume is in none, though
        // it stays in m_volumes and its applications folder is still scanned.
        const bool isActive = volume->activeSystemVolume().value_or(false);
        const bool blessed = volume->blessed().value_or(false);
        if (isActive)
            m_activeSystemVolumes << volume;
        if (!blessed)
            m_nonBlessedVolumes << volume;
        else if (!isActive && !volume->timeMachineVolume().value_or(false))
            m_inactiveSystemVolumes << volume;
    }
}

// Returns the installed applications the applications search lists. `complete` is what tells an
// empty list from a failed one: it turns true only at the end, so a stop or a timeout leaves it
// false and search() gives up.
QList<VTRLApplicationBundlePtr> VTRLRelicsSearchController::queryApplicationList(bool* complete)
{
    if (complete)
        *complete = false;
    auto* applications = VTRLBasePathSearchController::controller<VTRLApplicationsSearchController>();
    // Neither running nor current: the search runs here and now, on this thread.
    applications->startSearch();
    // Still running means its run waits on the serial queue behind this one, where it could
    // never begin while this run waits for it; its work is done here instead, and its own
    // run then finds its query alive and ends at once.
    if (applications->isRunning() && !applications->isGatheringApplications())
        applications->search();
    // Waits in short turns of kListPoll rather than once for the whole timeout, so that a stop is
    // noticed between two turns.
    QElapsedTimer clock;
    clock.start();
    while (!applications->waitUntilApplicationsGathered(kListPoll)) {
        if (isCancelled() || clock.elapsed() >= kApplicationsListTimeout.count())
            return {};
    }
    // A stop may arrive during the very turn in which the list became complete.
    if (isCancelled())
        return {};
    // Relic records are left out because they stand for removed applications; counted as
    // installed, they would clear the very files they left behind.
    QList<VTRLApplicationBundlePtr> listed;
    for (const VTRLModelObjectPtr& result : VTRLSortedMembers(applications->results()))
        if (const auto application = std::dynamic_pointer_cast<VTRLApplicationBundle>(result))
            if (!application->isRelic() && application->url().isLocalFile())
                listed << application;
    if (complete)
        *complete = true;
    return listed;
}

// Fills m_knownApplications, from bundle identifier to URLs, out of the volume searches and the
// given list. It also triggers both searches of every volume, so the later calls of
// applicationURLsAtVolume() in the same run answer from what is stored here.
void VTRLRelicsSearchController::gatherApplications(const QList<VTRLApplicationBundlePtr>& listed)
{
    for (const VTRLVolumePtr& volume : std::as_const(m_volumes)) {
        applicationURLsAtVolume(volume, kSourceSpotlight);
        applicationURLsAtVolume(volume, kSourceFolderScan);
    }
    // Turns the map from URL to identifier around: two copies of one application become one
    // identifier with two URLs.
    for (auto it = m_applicationBundleIdentifiers.cbegin(); it != m_applicationBundleIdentifiers.cend(); ++it)
        m_knownApplications[it.value()] << it.key();
    for (const VTRLApplicationBundlePtr& application : listed) {
        const QString identifier = application->identifier();
        if (identifier.isEmpty())
            continue;
        // The list's own URLs are kept apart too, because analyseApplication() tests them without
        // the file type check that the known ones pass through.
        m_listedApplications[identifier] << application->url();
        QList<QUrl>& urls = m_knownApplications[identifier];
        if (!urls.contains(application->url()))
            urls << application->url();
    }
    // Sorted so that the order does not depend on which source named a URL first.
    for (QList<QUrl>& urls : m_knownApplications)
        std::sort(urls.begin(), urls.end());
}

// ---- Candidates --------------------------------------------------------------------------

bool VTRLRelicsSearchController::isTrashedApplicationAtURL(const QUrl& url)
{
    return platform::trashContaining(QFile::encodeName(url.toLocalFile())).has_value();
}

// Works by exclusion: the answer is false only for a URL on a blessed volume that is not the
// active one. With the volumes Data, OldSystem and the active one last, the loop looks at the
// first two; an application on OldSystem gives false, one on Data gives true.
bool VTRLRelicsSearchController::isURLOnActiveSystemVolume(const QUrl& url) const
{
    if (m_volumes.size() <= 1)
        return true;
    for (qsizetype i = 0; i + 1 < m_volumes.size(); ++i) {
        const VTRLVolumePtr& volume = m_volumes[i];
        if (URLAdditions::isParentDirectoryOfURL(volume->url(), url) && volume->blessed().value_or(false) &&
            !volume->activeSystemVolume().value_or(false))
            return false;
    }
    return true;
}

// Takes the file name without ".plist" for a bundle identifier and asks whether such an
// application is still installed. For "com.example.App.plist" it looks up "com.example.App". A
// lockfile keeps its whole name, so "com.example.App.plist.lockfile" is looked up as it stands.
bool VTRLRelicsSearchController::shouldRequestFileAtURL(const QUrl& url) const
{
    QString identifier = QFileInfo(url.toLocalFile()).fileName();
    if (QFileInfo(identifier).suffix().toLower() == QLatin1String("plist"))
        identifier.chop(int(QStringLiteral(".plist").size()));
    // A file named just ".plist" leaves no identifier to look up, so nothing speaks against
    // requesting it.
    if (identifier.isEmpty())
        return true;
    // One usable copy is enough to drop the file. Copies that are gone, in the trash or on another
    // system volume do not count, so a file whose application has only such copies is still
    // requested.
    for (const QUrl& application : m_knownApplications.value(identifier))
        if (somethingAt(application.toLocalFile()) && isURLOnActiveSystemVolume(application) &&
            !isTrashedApplicationAtURL(application))
            return false;
    return true;
}

// Collects the files worth asking about, from the sandbox containers and then from the Preferences
// folder. A stop returns an empty set instead of the part collected so far.
QSet<QUrl> VTRLRelicsSearchController::searchPossbileRelics()
{
    QSet<QUrl> candidates;
    const QString library = platform::folderPath(platform::Folder::Library, platform::UserDomain);
    const auto ownOrBlacklisted = [](const QString& path, const QUrl& url) {
        return kOwnPreferenceFiles.contains(QFileInfo(path).fileName()) || isBlacklisted(url);
    };

    // Sandbox containers keep links to the preference files they share with the system.
    for (const QString& container : entriesOf(library + QStringLiteral("/Containers"), true)) {
        if (isCancelled())
            return {};
        const QString preferences = container + QStringLiteral("/Data/Library/Preferences");
        if (!QFileInfo(preferences).isDir())
            continue;
        for (const QString& path : entriesOf(preferences, true)) {
            if (isCancelled())
                return {};
            const QUrl url = QUrl::fromLocalFile(path);
            // Inside a container only links are taken; a regular preference file there is passed
            // over.
            if (!ownOrBlacklisted(path, url) && URLAdditions::isLink(url) && hasCandidateExtension(path) &&
                shouldRequestFileAtURL(url))
                candidates.insert(url);
        }
    }
    for (const QString& path : entriesOf(library + QStringLiteral("/Preferences"), false)) {
        if (isCancelled())
            return {};
        const QUrl url = QUrl::fromLocalFile(path);
        if (!ownOrBlacklisted(path, url) && !QFileInfo(path).isDir() && hasCandidateExtension(path) &&
            shouldRequestFileAtURL(url))
            candidates.insert(url);
    }
    // Checked once more, since a stop may come after the last entry was looked at.
    return isCancelled() ? QSet<QUrl>() : candidates;
}

// ---- Installed applications --------------------------------------------------------------

bool VTRLRelicsSearchController::isApplicationAtURL(const QUrl& url)
{
    namespace Types = platform::TypeIdentifiers;
    return Types::conformsTo(Types::typeOfFileAtPath(url.toLocalFile(), true),
                             QLatin1String(Types::kApplicationBundle));
}

// Answers from m_knownApplications, so gatherApplications() must have run. Each URL is tested
// again here, and one that is no longer an application bundle drops out.
QList<QUrl>
VTRLRelicsSearchController::queryApplicationsWithIdentifierFromLaunchServices(const QString& identifier) const
{
    QList<QUrl> urls;
    if (identifier.isEmpty() || isCancelled())
        return urls;
    for (const QUrl& url : m_knownApplications.value(identifier))
        if (isApplicationAtURL(url))
            urls << url;
    return urls;
}

QSet<QUrl> VTRLRelicsSearchController::queryApplicationsAtVolumeFromSpotlight(const VTRLVolumePtr&)
{
    if (isCancelled())
        return {};
    // Without a scope the answer is the same for every volume: one walk serves the run.
    if (m_spotlightApplications)
        return *m_spotlightApplications;
    // Parsed once for the program's life. If the query cannot be parsed, the set stays empty and
    // only the folder scans and the applications list name applications.
    static const std::optional<platform::MetadataPredicate> predicate = platform::MetadataPredicate::parse(
        QLatin1String(VTRLApplicationsSearchController::kApplicationsQuery));
    QSet<QUrl> found;
    bool cancelled = false;
    if (predicate) {
        platform::MetadataSearchOptions options;
        // The walk polls m_cancel itself and not isCancelled(), which is why stopSearch() has to
        // raise that flag.
        options.cancel = &m_cancel;
        for (const QString& path : platform::searchMetadata(*predicate, options, &cancelled))
            found.insert(QUrl::fromLocalFile(path));
    }
    // A walk cut short is not kept, or the next call would take its partial answer for the whole
    // one.
    if (!cancelled)
        m_spotlightApplications = found;
    return found;
}

// Walks each folder for application bundles. Hidden entries are skipped, and packages are not
// entered, so helper applications inside another application's bundle are not reported.
QSet<QUrl> VTRLRelicsSearchController::scanForApplicationsAtDirectoryURLs(const QList<QUrl>& urls) const
{
    QSet<QUrl> found;
    platform::DirectoryWalker::Options options;
    options.includeHidden = false;
    options.descendIntoPackages = false;
    options.cancel = &m_cancel;
    for (const QUrl& url : urls) {
        if (isCancelled())
            break;
        const QString folder = url.toLocalFile();
        // A starting folder that is itself a symbolic link is not scanned; its target is covered
        // only when it is listed in its own right.
        if (folder.isEmpty() || URLAdditions::isSymlink(url) || !QFileInfo(folder).isDir())
            continue;
        platform::DirectoryWalker::walk(folder, options, [&](const platform::WalkEntry& entry) {
            if (!entry.isDirectory())
                return platform::WalkAction::Continue;
            const QUrl item = QUrl::fromLocalFile(entry.path());
            if (isApplicationAtURL(item)) {
                found.insert(item);
                return platform::WalkAction::SkipChildren;
            }
            return entry.isPackage() ? platform::WalkAction::SkipChildren : platform::WalkAction::Continue;
        });
    }
    return found;
}

// A volume that is not the active system contributes only its top-level Applications folder. The
// active one adds the user's and the machine's application folders and Downloads, as far as they
// exist.
QList<QUrl> VTRLRelicsSearchController::urlsForVolume(const VTRLVolumePtr& volume) const
{
    // cleanPath matters for the duplicate test below: for the root volume the joined path is
    // "//Applications", which would not equal the "/Applications" of the search paths, and the
    // folder would be walked twice.
    QStringList folders{QDir::cleanPath(volume->url().toLocalFile() + QStringLiteral("/Applications"))};
    if (volume->activeSystemVolume().value_or(false)) {
        QStringList deep = platform::allApplicationsSearchPaths(platform::UserDomain | platform::LocalDomain);
        deep << platform::folderPath(platform::Folder::Downloads, platform::UserDomain);
        for (const QString& folder : std::as_const(deep))
            if (QFileInfo(folder).isDir() && !folders.contains(QDir::cleanPath(folder)))
                folders << QDir::cleanPath(folder);
    }
    QList<QUrl> urls;
    for (const QString& folder : std::as_const(folders))
        urls << QUrl::fromLocalFile(folder);
    return urls;
}

QSet<QUrl> VTRLRelicsSearchController::scanForApplicationsAtVolume(const VTRLVolumePtr& volume) const
{
    return scanForApplicationsAtDirectoryURLs(urlsForVolume(volume));
}

// Returns the applications one source finds on a volume, searching at most once per volume and
// source in a run, and records the bundle identifiers of those found. Null volumes and cancelled
// runs give an empty set and leave no mark.
QSet<QUrl> VTRLRelicsSearchController::applicationURLsAtVolume(const VTRLVolumePtr& volume, int source)
{
    if (isCancelled() || !volume)
        return {};
    const QPair<VTRLVolume*, int> key(volume.get(), source);
    int& searched = m_searchedDirectories[volume.get()];
    if (searched & source)
        return m_applicationURLs.value(key);
    // Marked before the search, so whatever it yields, even nothing, is the answer for the rest of
    // the run. search() clears the marks for the next one.
    searched |= source;
    QSet<QUrl> urls;
    if (source == kSourceSpotlight)
        urls = queryApplicationsAtVolumeFromSpotlight(volume);
    else if (source == kSourceFolderScan)
        urls = scanForApplicationsAtVolume(volume);
    for (const QUrl& url : std::as_const(urls)) {
        // Trashed applications stay in the returned set but get no identifier recorded. Bundles
        // whose identifier is known already are not read again, which counts because the metadata
        // search gives the same URLs for every volume.
        if (isTrashedApplicationAtURL(url) || m_applicationBundleIdentifiers.contains(url))
            continue;
        const QString identifier = platform::Bundle::atURL(url).bundleIdentifier();
        if (!identifier.isEmpty())
            m_applicationBundleIdentifiers.insert(url, identifier);
    }
    m_applicationURLs.insert(key, urls);
    return urls;
}

// ---- Judging -----------------------------------------------------------------------------

void VTRLRelicsSearchController::checkStateWithApplicationsAtURLs(const QList<QUrl>& urls, bool& relic,
                                                                  bool& possibleRelic) const
{
    for (const QUrl& application : urls) {
        if (!relic)
            break;
        for (const VTRLVolumePtr& volume : m_volumes) {
            // A copy inside the volume's Time Machine backup, in the trash or no longer on disk
            // does not show that the application is installed, so it changes neither flag.
            if (!URLAdditions::isParentDirectoryOfURL(volume->url(), application) ||
                URLAdditions::isParentDirectoryOfURL(volume->timeMachineBackupDirectoryURL(), application) ||
                !somethingAt(application.toLocalFile()) || isTrashedApplicationAtURL(application))
                continue;
            // A copy on the active system or on a plain data disk can be used now, so the file is
            // in use. A copy on another bootable system may still need the file there, which makes
            // it only a possible relic.
            if (volume->activeSystemVolume().value_or(false) || !volume->blessed().value_or(false))
                relic = false;
            else
                possibleRelic = true;
        }
    }
}

QList<QUrl> VTRLRelicsSearchController::applicationURLs(const QSet<QUrl>& urls,
                                                        const QString& identifier) const
{
    QList<QUrl> matching;
    for (const QUrl& url : urls)
        if (m_applicationBundleIdentifiers.value(url) == identifier)
            matching << url;
    std::sort(matching.begin(), matching.end());
    return matching;
}

// Does nothing once an earlier source has shown the application to be installed, so the sources
// can be called one after another without checks in between.
void VTRLRelicsSearchController::anaylzeApplicationWithIdentifier(const QString& identifier, int source,
                                                                  const QList<VTRLVolumePtr>& volumes,
                                                                  bool& relic, bool& possibleRelic)
{
    if (!relic)
        return;
    for (const VTRLVolumePtr& volume : volumes)
        checkStateWithApplicationsAtURLs(applicationURLs(applicationURLsAtVolume(volume, source), identifier),
                                         relic, possibleRelic);
}

// Tests one owner against each source in turn: the known applications, the applications list, the
// metadata index by volume group, then the folder scans. A stop returns with the flags half
// settled, so the caller has to check for it before using them.
void VTRLRelicsSearchController::analyseApplication(const QJsonObject& application, bool& relic,
                                                    bool& possibleRelic)
{
    const QString identifier = application.value(QLatin1String("BundleIdentifier")).toString();
    checkStateWithApplicationsAtURLs(queryApplicationsWithIdentifierFromLaunchServices(identifier), relic,
                                     possibleRelic);
    if (relic && !identifier.isEmpty())
        checkStateWithApplicationsAtURLs(m_listedApplications.value(identifier), relic, possibleRelic);
    const QList<QList<VTRLVolumePtr>> spotlightGroups{m_activeSystemVolumes, m_nonBlessedVolumes,
                                                      m_inactiveSystemVolumes};
    for (const QList<VTRLVolumePtr>& group : spotlightGroups) {
        if (isCancelled())
            return;
        anaylzeApplicationWithIdentifier(identifier, kSourceSpotlight, group, relic, possibleRelic);
    }
    if (!isCancelled())
        anaylzeApplicationWithIdentifier(identifier, kSourceFolderScan, m_volumes, relic, possibleRelic);
}

// Picks the name for the first preferred language that has one, trying the full code and then its
// first two letters. With names for "pt" and "en" and the preference "pt-BR", "pt-BR" finds
// nothing and "pt" gives the name. English is only remembered on the way: with "de" and "fr"
// preferred and names for "en" and "fr", the French one wins. The identifier is the last resort.
QString VTRLRelicsSearchController::displayNameForNames(const QVariantMap& names, const QString& identifier,
                                                        const QStringList& preferredLanguages)
{
    const auto nameFor = [&names](const QString& code) { return names.value(code).toString(); };
    QString english;
    for (const QString& language : preferredLanguages) {
        if (const QString name = nameFor(language); !name.isEmpty())
            return name;
        if (language.size() > 2)
            if (const QString name = nameFor(language.left(2)); !name.isEmpty())
                return name;
        if (english.isEmpty())
            english = nameFor(QStringLiteral("en"));
    }
    return english.isEmpty() ? identifier : english;
}

// Builds the record of an owner from the reply alone and sets no URL on it. Names that are not
// strings or have no language code are dropped.
VTRLApplicationBundlePtr VTRLRelicsSearchController::relicApplication(const QJsonObject& application,
                                                                      const QStringList& preferredLanguages)
{
    auto record = std::make_shared<VTRLApplicationBundle>();
    const QString identifier = application.value(QLatin1String("BundleIdentifier")).toString();
    QVariantMap names;
    const QJsonObject nameObject = application.value(QLatin1String("Name")).toObject();
    for (auto it = nameObject.constBegin(); it != nameObject.constEnd(); ++it)
        if (it.value().isString() && !it.key().isEmpty())
            names.insert(it.key(), it.value().toString());
    record->setIsRelic(true);
    record->setIdentifier(identifier);
    record->setDisplayNames(names);
    const QJsonValue icon = application.value(QLatin1String("IconURL"));
    if (icon.isString() && !icon.toString().isEmpty())
        record->setIconDownloadURL(VTRLCommunityServiceURL(icon.toString())); // empty when refused
    record->setDisplayName(displayNameForNames(names, identifier, preferredLanguages));
    return record;
}

// Judges each file of the replies, a map from path to the JSON array of its owners, and adds those
// that pass as relics. Both the local replies and any others must have this form.
void VTRLRelicsSearchController::analyseResults(const RelicReplies& results)
{
    const QStringList languages = platform::preferredLanguages();
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        if (isCancelled())
            return;
        const QString path = it.key();
        // The file may have been removed since it was picked as a candidate.
        if (!somethingAt(path))
            continue;
        QList<QJsonObject> owners;
        for (const QJsonValue& value : it.value()) {
            if (!value.isObject())
                continue;
            const QString identifier = value.toObject().value(QLatin1String("BundleIdentifier")).toString();
            if (!identifier.isEmpty() && identifier.startsWith(kServerIdentifierPrefix))
                continue;
            owners << value.toObject();
        }
        // Without a usable owner there is no application to look for, and its absence would
        // wrongly pass for a removed one.
        if (owners.isEmpty())
            continue;
        // The owners share both flags, so one installed owner is enough. If A is removed and B is
        // on the active system, A leaves `relic` true, B lowers it, and the file is left out.
        bool relic = true;
        bool possibleRelic = false;
        for (const QJsonObject& owner : std::as_const(owners))
            analyseApplication(owner, relic, possibleRelic);
        // A stop cuts the tests short: what they left unset proves nothing.
        if (isCancelled())
            return;
        // Skipped only when an installed copy was found and none on another system. A file with
        // neither finding becomes a plain relic, and one with `possibleRelic` raised is marked as
        // possible below.
        if (!relic && !possibleRelic)
            continue;

        auto found = std::make_shared<VTRLRelic>();
        const QUrl url = QUrl::fromLocalFile(path);
        found->setURL(url);
        found->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(QUrl()));
        // The icon is optional: without a cache or an icon the relic is still added.
        if (const std::shared_ptr<VTRLIconCache> cache = iconCache())
            if (const std::shared_ptr<VTRLIcon> icon = cache->iconForFileAtURL(url)) {
                icon->load();
                found->setIcon(icon);
            }
        found->setIsPossibleRelic(possibleRelic);
        VTRLRelic::Applications applications;
        for (const QJsonObject& owner : std::as_const(owners))
            applications.insert(relicApplication(owner, languages));
        found->setApplications(applications);
        addResult(found);
    }
}
