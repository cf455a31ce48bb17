#pragma once

#include "model/VTRLApplicationBundle.h"
#include "search/VTRLPathSearchController.h"
#include "volumes/VTRLVolume.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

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
class VTRLApplicationsSearchController : public VTRLPathSearchController
{
    Q_OBJECT
public:
    // Volume uuid -> folders on that volume; an empty list stands for the whole volume.
    using SearchVolumes = QMap<QString, QList<QUrl>>;

    // Applications: folders named "*.app" (the type rule of TypeIdentifiers.h). The name
    // is tested first, so that walking a whole volume costs no type test for anything else.
    static constexpr char kApplicationsQuery[] =
        "(kMDItemFSName == '*.app'c && kMDItemContentTypeTree == 'com.apple.application')";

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
    // listed already (which stays the listed one). Without force, nothing (null) for an
    // application kept in the mail folder (~/Library/Mail). Any thread.
    VTRLApplicationBundlePtr addApplicationWithURL(const QUrl& url, bool force);

    // The query and the scans; on the serial queue.
    void search() override;

    // A live query exists and its first pass has not been handled yet.
    bool isGatheringApplications() const { return m_gathering.load(); }

protected:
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
    VTRLObjectSet<VTRLApplicationBundle> m_priorizedApplications; // under controllerLock()

    std::recursive_mutex m_queryLock;
    platform::LiveMetadataQuery* m_query = nullptr; // lives on m_queryThread; under m_queryLock
    std::atomic<bool> m_gathering{false};
    QThread m_queryThread;
    std::unique_ptr<QObject> m_queryRunner; // lives on m_queryThread: runs what is handed there

    // Closed when the controller goes: size calculations still queued then report to nobody.
    std::shared_ptr<platform::CallbackGate> m_sizeReports;
};
