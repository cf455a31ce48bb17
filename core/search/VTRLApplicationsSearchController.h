#pragma once

#include "core/model/VTRLApplicationBundle.h"
#include "core/search/VTRLPathSearchController.h"
#include "core/search/VTRLRelatedFilesSearchContext.h"
#include "core/support/VTRLURLConnection.h"
#include "core/volumes/VTRLVolume.h"

#include "platform/plist/Bundle.h"
#include "platform/system/DomainFolders.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VTRLMetadataQuery;

namespace platform {
class CallbackGate;
class LiveMetadataQuery;
class MetadataPredicate;
} // namespace platform

// The list of installed applications on the volumes and folders the user chose, kept
// current while the program runs, each with its size computed afterwards at low
// priority. The Applications pane shows it; other searches look applications up in it
// (VTRLApplicationRegistry).
//
// Sources: a live metadata query for applications over the chosen folders and volumes,
// which after its first pass keeps reporting additions and removals; and, on the system
// volume, a scan of the applications folders and Downloads (deep, each whole) and of the
// top level of the Desktop when the user listed it (shallow).
//
// A whole volume is too large to watch folder by folder: the query walks it once, and
// follows afterwards only the deep-scan folders (whole) and the folders that hold the
// applications found (each by itself). An application that appears anywhere else on
// such a volume is listed by the next run. Listed folders are watched whole.
//
// A run (search(), on the serial queue) ends when the scans end, usually before the
// query's first pass has been handled; applications keep arriving after DidStop. The
// query lives until stopSearch(), so a later startSearch() of a search that was not
// stopped does nothing.
//
// Threads: the query's reports are handled on a thread of the controller's own (under
// the query lock, which stopSearch() takes to tear the query down); additions come from
// there and from the serial queue at once. The removal of applications that are gone
// runs on the main thread, after the query lock was released, so that a stop waiting
// for that lock on the main thread never waits for a handler that waits for it.
// Settings (search volumes, prioritised applications) are changed on the main thread.
//
// The same controller finds the files that belong to one application, rated and arranged
// in a tree (VTRLApplicationsSearchController_RelatedFiles.cpp, with the filter, the types
// and the ratings in VTRLApplicationsSearchController_RelatedFileRules.cpp).
class VTRLApplicationsSearchController : public VTRLPathSearchController, public VTRLURLConnectionDelegate
{
    Q_OBJECT
public:
    // Volume uuid -> folders on that volume; an empty list stands for the whole volume.
    using SearchVolumes = QMap<QString, QList<QUrl>>;

    // Applications (the type rule of TypeIdentifiers.h): bundles named "*.app" and the items
    // of the Linux kinds, each taken by its kind's query clause (LinuxApplicationKinds.h:
    // desktop entries, AppImages, and Flatpak deployments, the folders directly in an "app"
    // folder that lies directly in a "flatpak" folder). Names and paths are tested first,
    // so that walking a whole volume costs no type test for anything else. Made from the
    // kinds' table when the core is loaded.
    static const char* const kApplicationsQuery;

    VTRLApplicationsSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                     std::shared_ptr<VTRLIconCache> iconCache, QObject* parent = nullptr);
    // Tears the query down, and waits for its handlers and for a size report under way.
    ~VTRLApplicationsSearchController() override;

    // The applications whose sizes are wanted first (the rows the pane shows); empty for
    // none. Setting them raises their recorded size calculations to Low and puts every
    // other one back to VeryLow.
    VTRLObjectSet<VTRLApplicationBundle> priorizedApplications() const;
    void setPriorizedApplications(const VTRLObjectSet<VTRLApplicationBundle>& applications);

    // Every application is listed; the protection mask tells the pane what is protected.
    bool shouldPublishResult(const VTRLModelObjectPtr& result) override;
    // Tears the live query down under the query lock, then the base's stop.
    void stopSearch(bool wait) override;
    using VTRLPathSearchController::stopSearch;
    // Tears the live query down for good: a later run starts none, and a removal pass
    // of an update that is waiting for the main thread removes nothing.
    void stopEventSources() override;
    // False for size calculations: stopping the search leaves them to finish.
    bool shouldCancelOperation(const std::shared_ptr<platform::Operation>& operation) const override;

    // The mounted volume with that uuid; null for an empty uuid or none mounted.
    static VTRLVolumePtr volumeWithUUID(const QString& uuid);

    // Folder sets derived from the search volumes at each call, as sorted lists without
    // repeats: the query's scope (the listed folders, and each whole volume's source
    // URL), the folders scanned whole (the existing applications folders and Downloads
    // on the system volume, all of them for the whole volume, else those at or beneath a
    // listed folder), and the folders scanned one level deep (the Desktop, when the
    // system volume's entry lists exactly it). Volumes that are not mounted count for
    // nothing.
    QList<QUrl> spotlightApplicationSearchDirectories() const;
    QList<QUrl> deepApplicationSearchDirectories() const;
    QList<QUrl> shallowApplicationSearchDirectories() const;

    // Nullopt until set: no folder is scanned and the query has the default scopes.
    std::optional<SearchVolumes> searchVolumes() const;
    // Nothing when equal to the stored ones. Otherwise stops the search (waiting), stores
    // them, drops the applications outside the new folders (invalidate()) and starts
    // again when a run was in progress or had finished.
    void setSearchVolumes(const std::optional<SearchVolumes>& searchVolumes);
    // Removes the applications that lie beneath none of the query's and deep-scan folders
    // and not directly in a shallow-scan folder; the next startSearch() runs again. Keeps
    // the others (unlike the base's).
    void invalidate() override;

    // A value's text for placing between apostrophes in a query (VTRLMetadataQuery).
    static QString escapeString(const QString& string);

    // Makes, publishes and returns a record for the application at the URL (stored without
    // a trailing "/") and starts its size calculation, also when an equal record is
    // listed already (which stays the listed one). The record of a Linux application is
    // stored under the application's own item (platform::Bundle::bundlePath()): an
    // AppImage's integration entry makes the AppImage's record, a user's copy of a
    // package's entry the package entry's, so that each application is listed once.
    // Without force, nothing (null) for an application kept in the mail folder
    // (~/Library/Mail), for a file that is no application (an entry the desktop does not
    // list), nor for one whose bundle is no longer there (lstat fails) when the record is
    // listed: a run that found it before a batch delete removed it does not list it
    // again. Any thread.
    VTRLApplicationBundlePtr addApplicationWithURL(const QUrl& url, bool force);
    // Tests: called with the URL of each record made without force, on the thread that
    // made it, right before the look at its bundle that decides whether it is listed.
    void setWillListApplicationHookForTesting(std::function<void(const QUrl&)> hook);

    // The query and the scans; on the serial queue.
    void search() override;

    // A live query exists and its first pass has not been handled yet.
    bool isGatheringApplications() const { return m_gathering.load(); }
    // Waits until no first pass is pending (isGatheringApplications() false) or the time
    // is up; answers whether none is. The pass is handled on the query's own thread, so
    // any thread may wait for it.
    bool waitUntilApplicationsGathered(std::chrono::milliseconds timeout) const;

    // ---- Related files ---------------------------------------------------------------------
    //
    // One search per request, queued on the serial queue. The sources each add their bit
    // to the one record of a path; then every record is filtered, typed, rated and
    // measured, the records are arranged in a tree by folder, and the top-level records
    // become the application's relatedFiles. A cancelled search still calls its blocks,
    // but builds no tree and leaves relatedFiles as it was.

    // Bits of a related file's source.
    enum RelatedFileSource : qint64
    {
        kSourceApplication = 1,
        kSourceBundleIdentifier = 2,
        kSourceName = 4,
        kSourceDaemon = 8,
        kSourceCommunity = 16,
        kSourceContainer = 32,
        kSourceParentDirectory = 64, // a grouping record of the tree
    };
    // Bits of a related file's type; 0 is miscellaneous.
    enum RelatedFileType : qint64
    {
        kTypeApplication = 1,
        kTypeDocuments = 2,
        kTypePreferences = 4,
        kTypeCaches = 8,
        kTypeApplicationSupport = 16,
        kTypeSavedApplicationState = 32,
        kTypeDesktop = 64,
        kTypeDownloads = 128,
        kTypeContainer = 256,
        kTypeHoldsApplication = 512, // the top-level record that holds the application
    };
    // The amounts of the rating, single-precision values summed in double precision.
    static constexpr double kStrongMatchRating = double(0.8f);
    static constexpr double kWeakMatchRating = double(0.1f);
    // Community records rated below this (as single-precision values) are dropped.
    static constexpr float kCommunityRatingThreshold = 0.3f;

    // The working collection of one search: path -> its one record, in path order.
    using RelatedFileMap = QMap<QString, VTRLRelatedFilePtr>;
    using RelatedFileSet = VTRLApplicationBundle::RelatedFiles;
    using StartBlock = std::function<void()>;
    using CompletionBlock = std::function<void()>;
    using ApplicationCompletionBlock = std::function<void(const VTRLApplicationBundlePtr&)>;

    // Lists the application at the URL (addApplicationWithURL(url, true)) and searches its
    // related files; the completion block gets the application record, on the main queue.
    // Main thread.
    // Virtual, as the two below, so that the panes' tests can answer for the search.
    virtual void searchRelatedFilesForApplicationAtURL(const QUrl& url, bool useKwivo, StartBlock startBlock,
                                                       ApplicationCompletionBlock completionBlock);
    // Queues a search of the application when its relatedFiles are absent; each request
    // queues its own and calls its own blocks: the start block synchronously on the main
    // thread when the run begins, the completion block later on the main queue. An
    // application that has related files (or none given) is not searched: the completion
    // block comes at once, asynchronously. Main thread.
    virtual void searchRelatedFilesForApplication(const VTRLApplicationBundlePtr& application, bool useKwivo,
                                                  StartBlock startBlock, CompletionBlock completionBlock);
    // Cancels every queued and running related-files search (they still call their
    // blocks) and ends a running metadata query early. Any thread.
    virtual void cancelRelatedFileSearch();
    // The searches queued or running, oldest first.
    QList<VTRLRelatedFilesSearchContextPtr> relatedFilesSearches() const;

    // The record for the URL in the collection, made and stored when missing and something
    // (a dangling link too) is there; null when nothing is.
    VTRLRelatedFilePtr relatedFileWithURL(const QUrl& url, RelatedFileMap& relatedFiles) const;

    // The sources, on the serial queue, inside a search (they end early once it is
    // cancelled, but for the application itself and the daemon). addApplication() records
    // the application and each of its parts (platform::Bundle::parts(): an AppImage's
    // integration entries and icons, ...) that exists, all with kSourceApplication.
    void addApplication(const VTRLApplicationBundlePtr& application, RelatedFileMap& relatedFiles) const;
    virtual void fetchRelatedFilesFromSpotlight(const VTRLApplicationBundlePtr& application,
                                                RelatedFileMap& relatedFiles);
    // The Library folders listed one level deep, the home's hidden entries, the Logs
    // folders walked whole, and the containers.
    void searchRelatedFilesInLibraries(const VTRLApplicationBundlePtr& application,
                                       RelatedFileMap& relatedFiles) const;
    void searchShallowInLibraryDirectories(const QList<QUrl>& directories,
                                           const VTRLApplicationBundlePtr& application,
                                           RelatedFileMap& relatedFiles) const;
    void searchDeepInLibraryDirectories(const QList<QUrl>& directories,
                                        const VTRLApplicationBundlePtr& application,
                                        RelatedFileMap& relatedFiles) const;
    // The entries of the home whose names begin with "." ("~/.<name>"), one level deep.
    void searchHiddenEntriesOfHome(const VTRLApplicationBundlePtr& application,
                                   RelatedFileMap& relatedFiles) const;
    // The kinds' folders of the application's container in each containers root, one
    // level deep.
    void searchInContainerDirectories(const VTRLApplicationBundlePtr& application,
                                      RelatedFileMap& relatedFiles) const;
    // The logging daemon's record, when it runs (VTRLDaemonManager::running()).
    void fetchRelatedFilesFromDaemon(const VTRLApplicationBundlePtr& application,
                                     RelatedFileMap& relatedFiles) const;
    // The community service's list: reports the files the daemon recorded, posts the
    // application's icon when the service asks for it, and adds the service's files that
    // exist here. Waits (never on the main thread) until the exchange is over, failed, was
    // cancelled or ran past its deadline; then adds nothing but what a finished exchange
    // brought.
    virtual void fetchRelatedFilesFromKwivo(const VTRLApplicationBundlePtr& application,
                                            RelatedFileMap& relatedFiles);

    // ---- The community exchange of related files -----------------------------------------
    // A community record that no local source named (none of the application, identifier,
    // daemon and container bits) is rated at most this, so it is never taken as surely the
    // application's on the community's word alone.
    static constexpr double kCommunityOnlyRatingCap = 0.79;

    // The token request (this user's community id is made and stored first when missing).
    static VTRLURLRequest accessTokenURLRequest();
    // The upload body as the service reads it.
    static QByteArray encryptData(const QByteArray& data);
    // The upload request of an installed application; none when its identifier or the
    // token is empty. Only the given files the daemon recorded are named, never one in a
    // Trash or one the blacklist names.
    static std::optional<VTRLURLRequest>
    URLRequestWithApplication(const VTRLApplicationBundle& application,
                              const QList<VTRLRelatedFilePtr>& relatedFiles, const QString& accessToken,
                              const QString& iconHash);
    // The upload request of an application that is no longer installed.
    static std::optional<VTRLURLRequest>
    URLRequestWithRelicApplication(const VTRLApplicationBundle& application, const QString& accessToken);

    void URLConnectionDidReceiveData(VTRLURLConnection* connection, const std::optional<QByteArray>& data,
                                     const VTRLURLConnectionContext& context) override;
    void URLConnectionDidFailWithError(VTRLURLConnection* connection, const VTRLURLConnectionError& error,
                                       const VTRLURLConnectionContext& context) override;

    // The sandbox container of the application: the system's own containers folder with
    // its identifier appended; empty when the identifier is not exactly one path component.
    QString containerPathOfApplication(const VTRLApplicationBundle& application) const;
    // Its container in each containers root (platform::containerRoots()), in that order;
    // empty when the identifier is not exactly one path component.
    struct ContainerOfApplication
    {
        QString path;
        platform::ContainerLayout layout;
    };
    QList<ContainerOfApplication> containersOfApplication(const VTRLApplicationBundle& application) const;

    // The filter, the type and the rating of a candidate, in that order, on the serial
    // queue. A refused path is remembered and refused at once for the controller's life.
    // A desktop entry that is not one of the application's parts is refused, for this
    // application alone, unless it belongs to it (RelatedFileNames::desktopEntryBelongsTo()).
    // The application and its parts (kSourceApplication) are of kTypeApplication.
    bool shouldIgnoreRelateFile(const VTRLRelatedFilePtr& relatedFile,
                                const VTRLApplicationBundlePtr& application);
    void updateRelatedFileType(const VTRLRelatedFilePtr& relatedFile,
                               const VTRLApplicationBundlePtr& application) const;
    // The identifier's bit counts as a strong match also for a leftover of an application of
    // the desktop's kinds named exactly like it (RelatedFileNames::isOwnNameLeftover()).
    static void updateRelatedFileRating(const VTRLRelatedFilePtr& relatedFile,
                                        const VTRLApplicationBundlePtr& application);
    // A file in the user's own folders (Desktop, Documents, Downloads, Movies, Music,
    // Pictures, Public) is the user's work before it is any application's: it is marked
    // (VTRLRelatedFile::isUsersOwnFile(), which keeps every group's tick off it) and rated
    // kWeakMatchRating at most. The application and its parts (kSourceApplication) are
    // left as they are. After the rating and the community's cut.
    void holdBackUsersOwnFile(const VTRLRelatedFilePtr& relatedFile) const;

    // The tree. The smallest rating below a record (1 without children), as a
    // single-precision value.
    static double smallestChildRating(const VTRLRelatedFile& relatedFile);
    // Arranges the records (without parents or children) in a tree by folder and leaves
    // the top-level records in the set. Folders below a record that hold records but are
    // none themselves become grouping records (source kSourceParentDirectory, rated as
    // their smallest child), each a child of the nearest record or grouping record above it.
    void buildRelatedFilesHierarchie(RelatedFileSet& relatedFiles) const;
    // The first record, depth first, whose type has kTypeApplication; null when none.
    static VTRLRelatedFilePtr searchAppInRelatedFiles(const QList<VTRLRelatedFilePtr>& relatedFiles);
    // Every record below the record (children, theirs, and so on), depth first.
    static QList<VTRLRelatedFilePtr> childrenOfRelatedFile(const VTRLRelatedFile& relatedFile);
    // Marks the top-level record that holds the application (kTypeHoldsApplication), and
    // lowers a cache or application-support folder's rating to its weakest content's, or
    // shows it collapsed when nothing below rates lower. The application is the record at
    // applicationURL when there is one (its parts carry kTypeApplication too), else the
    // first record with kTypeApplication.
    static void correctRatingsAndUpdateAppContainerType(const RelatedFileSet& relatedFiles,
                                                        const QUrl& applicationURL = {});

protected:
    // The context of the related-files search that runs; null between runs.
    VTRLRelatedFilesSearchContextPtr currentContext() const;

    // The removal pass of a query update, on the main thread: removes each of the
    // candidates (listed applications whose path is gone) whose related files were never
    // found or are empty.
    virtual void removeVanishedApplications(const QList<VTRLApplicationBundlePtr>& candidates);

private:
    struct Folders
    {
        QList<QUrl> listed;       // folders listed for a volume
        QList<QUrl> wholeVolumes; // source URLs of volumes searched whole
        QList<QUrl> deep;
        QList<QUrl> shallow;
    };
    Folders searchFolders() const;

    // The first pass and the updates of the live query, on the query thread.
    void queryDidFinish(const platform::LiveMetadataQuery* query, const QStringList& paths);
    void queryDidUpdate(const platform::LiveMetadataQuery* query, const QStringList& added,
                        const QStringList& removed);
    // Lists the record (addResult()) when its bundle is still there; answers whether it is.
    bool listIfBundleExists(const VTRLApplicationBundlePtr& application);
    // Makes and starts the live query; false when it could not be started.
    bool startQuery(const Folders& folders);
    void tearDownQuery();
    // Scans the folders (whole, or one level deep) for applications; false once cancelled.
    bool scanFolders(const QList<QUrl>& folders, bool whole, quint64 stops);
    // A stop came since the run that counted `stops` began.
    bool isCancelled(quint64 stops) const;

    std::unique_ptr<platform::MetadataPredicate> m_predicate;

    // Set while a stop is under way; the stops counted, so that a scan of a run that a
    // stop without waiting left running still ends.
    std::atomic<bool> m_cancel{false};
    std::atomic<quint64> m_stops{0};

    std::optional<SearchVolumes> m_searchVolumes;                 // under controllerLock()
    std::function<void(const QUrl&)> m_willListHook;              // under controllerLock()
    VTRLObjectSet<VTRLApplicationBundle> m_priorizedApplications; // under controllerLock()

    std::recursive_mutex m_queryLock;
    platform::LiveMetadataQuery* m_query = nullptr; // lives on m_queryThread; under m_queryLock
    // What the run that started the query read of bundles, for its first pass; under m_queryLock.
    std::shared_ptr<platform::Bundle::Cache> m_firstPassBundles;
    void setGatheringFinished();
    // Keeps the listed applications in the register of earlier runs (VTRLApplicationRegistry).
    void recordListedApplications();
    std::atomic<bool> m_gathering{false};
    mutable std::mutex m_gatheredMutex;
    mutable std::condition_variable m_gathered;
    QThread m_queryThread;
    std::unique_ptr<QObject> m_queryRunner; // lives on m_queryThread: runs what is handed there

    // Closed when the controller goes: size calculations still queued then report to nobody.
    std::shared_ptr<platform::CallbackGate> m_sizeReports;

    // ---- Related files ----
    struct RelatedFileRules; // the filter's, the types' and the container's paths
    static std::shared_ptr<const RelatedFileRules> makeRelatedFileRules();
    // The run of one related-files search, on the serial queue.
    void runRelatedFilesSearch(const VTRLRelatedFilesSearchContextPtr& context, bool useKwivo,
                               const StartBlock& startBlock, const CompletionBlock& completionBlock);
    // Forgets the search's context and hands its completion block to the main queue.
    void finishRelatedFilesSearch(const VTRLRelatedFilesSearchContextPtr& context,
                                  const CompletionBlock& completionBlock);
    // The Library folders, walked to that depth (1: one level); items named after the
    // application are recorded.
    void searchLibraryDirectories(const QList<QUrl>& directories, const VTRLApplicationBundlePtr& application,
                                  RelatedFileMap& relatedFiles, int depth) const;
    // What an item's name is matched against: the identifier, and the application's
    // names: its file name without the extension (when it has at least three characters),
    // then, for an application of the desktop's kinds, the spellings of its name its files
    // may carry (platform::Bundle::extraNames()). No two names differ only in case.
    // For an application of the desktop's kinds, an item's name holds the identifier or a
    // name only as a word of its own (RelatedFileNames::containsWord()), and a leftover
    // named exactly like the application (RelatedFileNames::isOwnNameLeftover()) earns the
    // identifier's bit, which rates it as a match of the identifier.
    struct NameTests
    {
        QString identifier;     // in lower case
        QStringList names;      // as written, for the metadata query
        QStringList lowerNames; // the same in lower case, for sourceFor()
        bool desktopKind = false;
        QStringList foldedOwnNames; // the desktop kinds' (RelatedFileNames::foldedOwnNames())
        // The source bits the item at the path earns by its name (0 for none): every name
        // matches for the same bit.
        qint64 sourceFor(const QString& path) const;
    };
    static NameTests nameTestsFor(const VTRLApplicationBundle& application);

    std::shared_ptr<const RelatedFileRules> m_relatedFileRules;
    std::mutex m_invalidURLsLock;
    QSet<QString> m_invalidURLs; // paths refused by the filter

    mutable std::mutex m_relatedFilesSearchesLock;
    QList<VTRLRelatedFilesSearchContextPtr> m_relatedFilesSearches;
    // The running search's context and metadata query, read and cleared under one lock,
    // so that a late cancel never reaches a freed one.
    mutable std::mutex m_currentLock;
    VTRLRelatedFilesSearchContextPtr m_currentContext;
    std::shared_ptr<VTRLMetadataQuery> m_metadataQuery;
    // The community connection; started, answered and ended on the main thread.
    std::unique_ptr<VTRLURLConnection> m_connection = std::make_unique<VTRLURLConnection>(this);
};
