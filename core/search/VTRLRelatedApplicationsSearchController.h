#pragma once

#include "core/search/VTRLBasePathSearchController.h"

#include "core/model/VTRLModelObject.h"
#include "core/model/VTRLRelatedApplication.h"
#include "core/support/VTRLURLConnection.h"
#include "core/support/community/VTRLCommunityExchange.h"

#include <QHash>
#include <QMap>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VTRLApplicationsSearchController;

// Which installed applications a file or folder belongs to, each with a rating of how
// surely it does. Four sources name them: the logging daemon's record, the applications
// search's list and the metadata index (matched by bundle identifier or by name), and,
// with the user's consent, the community service.
//
// Each request is a search of its own, queued on the serial queue; its handler is called
// on the main queue with the applications found, or with nothing when that request was
// cancelled. A search that finished uncancelled is kept per file for the program's life;
// a later request for the file answers from it (without the applications gone since).
//
// Threads: requests and cancel() on the main thread; the searches on the serial queue,
// where a search may sleep for the community reply, which is handled on the main thread.
class VTRLRelatedApplicationsSearchController : public VTRLBasePathSearchController,
                                                public VTRLURLConnectionDelegate
{
    Q_OBJECT
public:
    // Bits of a related application's source.
    enum RelatedApplicationSource : qint32
    {
        kSourceDaemon = 1,
        kSourceBundleIdentifier = 2,
        kSourceName = 4,
        kSourceCommunity = 8,
    };
    // The amounts of the rating, single-precision values summed in double precision.
    static constexpr double kStrongMatchRating = double(0.8f);
    static constexpr double kWeakMatchRating = double(0.1f);
    // A name lookup needs a name at least this long.
    static constexpr qsizetype kMinimumNameLength = 5;
    // How long a search waits for the applications list to be complete.
    static constexpr std::chrono::milliseconds kApplicationsListTimeout{60'000};

    using RelatedApplicationPtr = std::shared_ptr<VTRLRelatedApplication>;
    using RelatedApplicationSet = VTRLObjectSet<VTRLRelatedApplication>;
    using CompletionHandler = std::function<void(const std::optional<RelatedApplicationSet>&)>;

    // What a search of several files reports on the main thread: how many of its files were
    // searched, and the answers of the files searched since the report before, in the
    // files' order. Its last report is finished; when the search was cancelled, that one is
    // cancelled too and holds no answers.
    struct FilesProgress
    {
        qsizetype done = 0;
        qsizetype total = 0;
        QList<RelatedApplicationSet> answers;
        bool finished = false;
        bool cancelled = false;
    };
    using FilesProgressHandler = std::function<void(const FilesProgress&)>;
    // While files remain, a search of several files reports at most this often.
    static constexpr std::chrono::milliseconds kFilesProgressInterval{100};

    // What the sources found for one application of one search.
    struct Info
    {
        qint32 sources = 0;
        std::optional<double> rating; // the community's, once it named the application
    };
    // The working collection of one search: application path -> info.
    using RelatedApps = QMap<QString, Info>;

    // One request: its file, its cancel flag and its community exchange while one runs.
    class Search
    {
    public:
        explicit Search(QUrl url) : m_url(std::move(url)) {}
        const QUrl& url() const { return m_url; }
        bool isCancelled() const { return m_cancel.load(std::memory_order_acquire); }
        // Marks the search cancelled and ends its community exchange (waking the wait).
        void cancel();
        void setExchange(const VTRLCommunityExchangePtr& exchange);

    private:
        const QUrl m_url;
        std::atomic<bool> m_cancel{false};
        std::mutex m_lock;
        VTRLCommunityExchangePtr m_exchange;
    };
    using SearchPtr = std::shared_ptr<Search>;

    VTRLRelatedApplicationsSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                            std::shared_ptr<VTRLIconCache> iconCache,
                                            QObject* parent = nullptr);
    ~VTRLRelatedApplicationsSearchController() override;

    // The entry (main thread): answers from the cache when the file was searched, else
    // queues a search. `useKwivo` asks the community service too. Virtual, so that the
    // panes' tests can answer in its place.
    virtual void searchRelatedApplicationsForFileAtURL(const QUrl& url, bool useKwivo,
                                                       CompletionHandler handler);
    // Searches the files one after another in one operation of the serial queue, each as
    // searchRelatedApplicationsForFileAtURL does (from the cache when it was searched
    // before), and reports how far it is (FilesProgress): the main thread does nothing per
    // file, so that thousands of files handed over at once leave the windows responsive.
    // Main thread. Virtual, so that the panes' tests can answer in its place.
    virtual void searchRelatedApplicationsForFilesAtURLs(const QList<QUrl>& urls, bool useKwivo,
                                                         FilesProgressHandler handler);
    // Cancels every queued and running search and the community request in flight; their
    // handlers get nothing and nothing of theirs is cached. Main thread.
    virtual void cancel();
    // cancel(), then the base's, so that a search waiting for the community wakes first.
    using VTRLBasePathSearchController::cancelAllOperations;
    void cancelAllOperations(bool wait) override;

    // The cached answer for the file, if any (for tests and the probe).
    std::optional<RelatedApplicationSet> cachedResultsForURL(const QUrl& url) const;

    // ---- Pieces of a search (serial queue) ----------------------------------------------
    static Info& infoForURL(const QString& path, RelatedApps& relatedApps);
    static void setRating(double rating, const QString& path, RelatedApps& relatedApps);
    static void addSource(qint32 source, const QString& path, RelatedApps& relatedApps);

    // The rating of an application from its info.
    static double ratingOf(const Info& info);

    // The community exchange of a search: its request (none when the search is cancelled
    // or there is nothing to send), and the run that waits for it and adds its findings.
    std::optional<VTRLURLRequest> URLRequestWithFileURL(const Search& search) const;
    void queryRelatedAppsFromKwivo(const SearchPtr& search, RelatedApps& relatedApps);

    void URLConnectionDidReceiveData(VTRLURLConnection* connection, const std::optional<QByteArray>& data,
                                     const VTRLURLConnectionContext& context) override;
    void URLConnectionDidFailWithError(VTRLURLConnection* connection, const VTRLURLConnectionError& error,
                                       const VTRLURLConnectionContext& context) override;

    void searchRelatedAppByBundleIdentifier(const Search& search, const QString& identifier,
                                            RelatedApps& relatedApps) const;
    void searchRelatedAppsByName(const Search& search, const QString& name, RelatedApps& relatedApps) const;
    // kind 0: bundle identifier, 1: name.
    void queryRelatedAppsFromSpotlight(const Search& search, int kind, const QString& text,
                                       RelatedApps& relatedApps) const;
    void queryRelatedAppsFromDaemon(const Search& search, RelatedApps& relatedApps) const;

private:
    // What the searches of one operation share: whether the logging daemon runs, and
    // whether the applications list was made complete already.
    struct FileSearchContext
    {
        bool daemonRuns = false;
        bool applicationsGathered = false;
    };
    FileSearchContext fileSearchContext() const;
    // The cached answer for the file without the applications gone since; none when the
    // file was not searched. Any thread.
    std::optional<RelatedApplicationSet> cachedAnswer(const QUrl& url);
    // One file's search (serial queue): what the sources name, cached unless the search was
    // cancelled; none when it was.
    std::optional<RelatedApplicationSet> searchFile(const SearchPtr& search, bool useKwivo,
                                                    FileSearchContext& context);
    void runSearch(const SearchPtr& search, bool useKwivo, const CompletionHandler& handler);
    // The operation of a search of several files; `files` is its cancel flag.
    void runFilesSearch(const SearchPtr& files, const QList<QUrl>& urls, bool useKwivo,
                        const FilesProgressHandler& handler);
    // Hands a report to the main thread; there, once the search is cancelled, only the
    // last report is delivered, as cancelled.
    static void report(const SearchPtr& files, const FilesProgress& progress,
                       const FilesProgressHandler& handler);
    RelatedApplicationPtr relatedApplication(const QString& path, const Info& info) const;
    VTRLApplicationsSearchController* applicationsSearch() const;

    mutable std::mutex m_resultsLock;
    QHash<QUrl, RelatedApplicationSet> m_results;
    mutable std::mutex m_searchesLock;
    QList<SearchPtr> m_searches;                     // queued and running
    std::unique_ptr<VTRLURLConnection> m_connection; // main thread
};
