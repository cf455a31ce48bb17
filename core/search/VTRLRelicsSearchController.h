#pragma once

#include "core/model/VTRLApplicationBundle.h"
#include "core/model/VTRLRelic.h"
#include "core/search/VTRLPathSearchController.h"
#include "core/support/VTRLURLConnection.h"
#include "core/support/community/VTRLCommunityExchange.h"
#include "core/volumes/VTRLVolume.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

// Preference files left behind by applications that are gone ("relics"). A run collects
// the user's preference files (and the linked ones in sandbox containers) whose
// application is not installed on the running system, asks the community service which
// applications own them, in batches of at most 50, tests whether any copy of those
// applications is still on this machine, and publishes each file no present application
// owns as a VTRLRelic. A file whose only owning copies lie on another volume with a
// system of its own is published as a possible relic.
//
// Where applications are looked for: the applications search's list (the run waits until
// it is complete, and looks for nothing when it cannot be), one metadata query for
// applications over the default scopes, and on every volume of the run its Applications
// folder, plus, on the running system's volume, the folders the applications search scans
// whole. The run gathers each source once and answers every lookup from what it gathered.
//
// Without the service this machine answers for the folders it can tell: a folder in the
// desktop's base folders ($XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME,
// $XDG_STATE_HOME) or a hidden folder of the home whose name is, letter case and the
// separators "-", "_", " " and "." aside, the name of a package dpkg keeps in
// "config-files" (removed, not purged) or one of the names of an application the register
// of earlier runs knows and that is gone now (VTRLApplicationRegistry), and the name of no
// installed application. Such a folder is a candidate like a preference file: with a
// service, its answer comes first; what it does not answer is judged with this machine's
// answer, by the same tests.
//
// Nothing is deleted here: the Relics pane only shows the files, and the applications'
// own related-files search refuses excluded and protected paths when one is inspected.
//
// Threads: the run (search()) on the serial queue, where it sleeps while the community
// answers a batch on the main thread; stopSearch() and validate() on the main thread.
class VTRLRelicsSearchController : public VTRLPathSearchController, public VTRLURLConnectionDelegate
{
    Q_OBJECT
public:
    // Sources of installed applications.
    enum ApplicationSource : int
    {
        kSourceSpotlight = 1,
        kSourceFolderScan = 2,
    };
    // Candidates go to the service in batches of at most this many paths.
    static constexpr qsizetype kBatchSize = 50;
    // How long a run waits for the applications search's list to be complete.
    static constexpr std::chrono::milliseconds kApplicationsListTimeout{300'000};

    // The owning applications of one candidate, as the service named them, by local path.
    using RelicReplies = QMap<QString, QJsonArray>;

    VTRLRelicsSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                               std::shared_ptr<VTRLIconCache> iconCache, QObject* parent = nullptr);
    // Wakes a waiting run, then the base cancels the operations and waits for them.
    ~VTRLRelicsSearchController() override;

    // The run (serial queue).
    void search() override;
    // Marks the run cancelled and wakes a community wait, then the base's stop.
    using VTRLPathSearchController::stopSearch;
    void stopSearch(bool wait) override;
    // Always: relics are shown whatever the protection rules say (nothing is removed here).
    bool shouldPublishResult(const VTRLModelObjectPtr& result) override;
    // Withdraws every published relic whose file is gone. Any thread.
    void validate();

    // ---- Pieces of a run (serial queue), public for tests ------------------------------

    // The applications search's listed applications (not relic records), once its list is
    // complete: started here when it neither runs nor ran; empty, and *complete false,
    // when the list could not be completed (the run was stopped, the search is queued
    // behind this run, or the time ran out).
    QList<VTRLApplicationBundlePtr> queryApplicationList(bool* complete = nullptr);

    // The item lies in a Trash (platform/fs/Trash).
    static bool isTrashedApplicationAtURL(const QUrl& url);
    // False when the URL lies on a volume of the run, other than the running system's, that
    // carries a system; true otherwise (and always with at most one volume).
    bool isURLOnActiveSystemVolume(const QUrl& url) const;
    // Whether to ask the community about the file: the name less a ".plist" is taken as a
    // bundle identifier; no when an application with it exists on the running system
    // (or on a volume without a system), outside a Trash.
    bool shouldRequestFileAtURL(const QUrl& url) const;
    // The candidate files; empty when the run was stopped meanwhile.
    QSet<QUrl> searchPossbileRelics();
    // The applications with that identifier that the lookups know (the gathered sources);
    // empty once cancelled or for an empty identifier.
    QList<QUrl> queryApplicationsWithIdentifierFromLaunchServices(const QString& identifier) const;
    // The item is an application bundle.
    static bool isApplicationAtURL(const QUrl& url);
    // Every application below the default metadata scopes (the same for every volume).
    QSet<QUrl> queryApplicationsAtVolumeFromSpotlight(const VTRLVolumePtr& volume);
    // The applications below the folders (not entering applications or packages); what was
    // found so far when the run is stopped.
    QSet<QUrl> scanForApplicationsAtDirectoryURLs(const QList<QUrl>& urls) const;
    // <volume>/Applications, and on the running system's volume the folders the
    // applications search scans whole (the applications folders and Downloads).
    QList<QUrl> urlsForVolume(const VTRLVolumePtr& volume) const;
    QSet<QUrl> scanForApplicationsAtVolume(const VTRLVolumePtr& volume) const;
    // What a source found on a volume, gathered once per run.
    QSet<QUrl> applicationURLsAtVolume(const VTRLVolumePtr& volume, int source);
    // The verdict of application copies: a copy on the running system or on a volume
    // without a system clears `relic`; one on another system volume sets `possibleRelic`.
    void checkStateWithApplicationsAtURLs(const QList<QUrl>& urls, bool& relic, bool& possibleRelic) const;
    QList<QUrl> applicationURLs(const QSet<QUrl>& urls, const QString& identifier) const;
    void anaylzeApplicationWithIdentifier(const QString& identifier, int source,
                                          const QList<VTRLVolumePtr>& volumes, bool& relic,
                                          bool& possibleRelic);
    // Every test for one owning application of a reply.
    void analyseApplication(const QJsonObject& application, bool& relic, bool& possibleRelic);
    // Judges the replies of one batch and publishes the relics.
    void analyseResults(const RelicReplies& results);

    // The display name of an owning application: its name in the first preferred language
    // it has (a full code, then its first two letters), else in English, else the
    // identifier.
    static QString displayNameForNames(const QVariantMap& names, const QString& identifier,
                                       const QStringList& preferredLanguages);
    // The relic application record for an owning application of a reply.
    static VTRLApplicationBundlePtr relicApplication(const QJsonObject& application,
                                                     const QStringList& preferredLanguages);

    // Sets up the volumes of a run and their groups (search() does this first).
    void prepareVolumes();

    // ---- This machine's answer -----------------------------------------------------------

    // An application that is no longer installed, as this machine knows it: a package in
    // dpkg's "config-files" state, or a gone application of the register of earlier runs
    // (the package it came from counted in).
    struct RemovedApplication
    {
        QString identifier;
        QString displayName;
        QStringList names; // what its folders may be called
    };
    // The removed applications, given the installed ones: the register's first (earliest
    // recorded first), then the packages none of them names, by name. A recorded
    // application is gone when it is not listed (by its place or its identifier) and
    // nothing is at its place.
    static QList<RemovedApplication> removedApplications(const QList<VTRLApplicationBundlePtr>& listed);
    // A name as folders spell it: lower case, without "-", "_", " " and ".".
    static QString nameKey(const QString& name);
    // The folders named after removed applications and after no installed one, each with
    // its owners as the service would name them; nothing once the run is stopped.
    RelicReplies searchLocalRelics(const QList<VTRLApplicationBundlePtr>& listed);

    // ---- The community exchange --------------------------------------------------------

    // The request for a batch: a JSON array of the files' path texts.
    static VTRLURLRequest URLRequestWithPossibleRelics(const QList<QUrl>& urls);
    // Sends the files in batches and judges each batch's reply before the next is sent.
    void queryRelicApps(const QSet<QUrl>& urls);

    void URLConnectionDidReceiveData(VTRLURLConnection* connection, const std::optional<QByteArray>& data,
                                     const VTRLURLConnectionContext& context) override;
    void URLConnectionDidFailWithError(VTRLURLConnection* connection, const VTRLURLConnectionError& error,
                                       const VTRLURLConnectionContext& context) override;

private:
    // The run is being stopped (or a stop came for it before it began).
    bool isCancelled() const;
    // The lookups' applications: every source of every volume and the applications list.
    void gatherApplications(const QList<VTRLApplicationBundlePtr>& listed);
    void setExchange(const VTRLCommunityExchangePtr& exchange);

    // The run's state, touched only by the run (serial queue).
    QList<VTRLVolumePtr> m_volumes; // the running system's volume last
    QList<VTRLVolumePtr> m_activeSystemVolumes, m_nonBlessedVolumes, m_inactiveSystemVolumes;
    QHash<QPair<VTRLVolume*, int>, QSet<QUrl>> m_applicationURLs; // per volume and source
    QHash<QUrl, QString> m_applicationBundleIdentifiers;
    QHash<VTRLVolume*, int> m_searchedDirectories; // per volume: the sources gathered
    std::optional<QSet<QUrl>> m_spotlightApplications;
    QHash<QString, QList<QUrl>> m_listedApplications; // identifier -> the applications search's
    QHash<QString, QList<QUrl>> m_knownApplications;  // identifier -> every source's, for the lookups

    QSet<QString> m_answeredPaths; // the paths the service named owners for in this run

    std::atomic<bool> m_cancel{false};
    std::mutex m_exchangeLock;
    VTRLCommunityExchangePtr m_exchange;             // the batch waited for, under m_exchangeLock
    std::unique_ptr<VTRLURLConnection> m_connection; // main thread
};
