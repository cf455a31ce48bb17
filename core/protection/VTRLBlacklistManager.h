#pragma once

#include "core/support/VTRLURLConnection.h"

#include <QDateTime>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

// Files and folders that must never be offered for removal because removing them does
// harm: the community's list, started from a shipped list and cached per user in
// "Blacklist.conf" (beside the configuration files). A URL is blacklisted when it or one
// of its parent folders is on the list. The lists hold system paths ("/etc/fstab", found
// beneath the system root) and home paths ("~/.ssh").
//
// A refresh asks the community service for the list page by page ("blacklist", 500 paths
// a page, a cursor to the next). The pages are gathered aside; the list in use is
// replaced, saved and announced only once the last page arrived. A failed page, a reply
// that is not a JSON object, a cursor sent twice or too many pages end the refresh and
// keep the list in use, so a machine without network keeps the cached list.
//
// Own it through std::shared_ptr: the main-thread half of a refresh reaches it through a
// weak reference. Tests run on any thread; the list is replaced whole. Requests start and
// answers arrive on the main thread.
class VTRLBlacklistManager : public VTRLURLConnectionDelegate,
                             public std::enable_shared_from_this<VTRLBlacklistManager>
{
public:
    static constexpr const char* kDidInitializeNotification = "BlacklistManagerDidInitialize";
    static constexpr const char* kDidUpdateNotification = "BlacklistManagerDidUpdate";
    static constexpr const char* kBlacklistKey = "blacklist"; // user information: the URLs, sorted
    static constexpr const char* kCacheName = "Blacklist"; // the cache: <configuration folder>/Blacklist.conf
    static constexpr int kPageLimit = 500;
    static constexpr int kMaxPages = 200; // 100,000 paths; a server that pages on is cut off here
    static constexpr std::chrono::seconds kRefreshInterval{604'800};
    static constexpr std::chrono::milliseconds kRequestTimeout{60'000};
    static constexpr qsizetype kMaxPathLength = 4096;

    VTRLBlacklistManager();
    ~VTRLBlacklistManager() override;
    VTRLBlacklistManager(const VTRLBlacklistManager&) = delete;
    VTRLBlacklistManager& operator=(const VTRLBlacklistManager&) = delete;

    // Sends the request for one page (main thread); no cursor for the first page.
    void requestBlacklist(const std::optional<QJsonValue>& cursor);

    void URLConnectionDidFailWithError(VTRLURLConnection* connection, const VTRLURLConnectionError& error,
                                       const VTRLURLConnectionContext& context) override;
    void URLConnectionDidReceiveData(VTRLURLConnection* connection, const std::optional<QByteArray>& data,
                                     const VTRLURLConnectionContext& context) override;

    // The cache file: "Blacklist.conf" in the user's configuration folder.
    static QUrl blacklistURL();
    static bool blacklistExists();
    // The shipped starting list ("blacklist.conf" of the main bundle, else of the core
    // framework); empty when neither has one.
    static QUrl shippedBlacklistURL();

    // True without a cache file, without any date, or once the refresh interval has
    // passed since the last refresh began (else since the cache was first written).
    bool blacklistRequiresUpdate() const;

    // Starts a refresh when forced or when one is due; does nothing without a community
    // service address. From any thread; the requests go out on the main thread.
    void updateBlacklist(bool force);

    // Loads the cached list (or, without a usable cache, the shipped list, which is saved
    // at once) and starts a refresh. Once per manager, on the search queue.
    void loadBlacklist();

    // Writes the list in use with its dates to the cache file, atomically. Nothing
    // without a list; the first save sets the creation date.
    void saveBlacklist();

    // The URLs of the list in use; empty when there is none.
    QSet<QUrl> blacklistedURLs() const;
    // True when the URL or one of its parent folders is on the list.
    bool isBlacklistedFileAtURL(const QUrl& url) const;

    std::optional<QDateTime> createDate() const;
    std::optional<QDateTime> updateDate() const;
    // True while a refresh waits for pages.
    bool isUpdating() const { return m_updating.load(); }

private:
    using PathSet = QSet<QString>;

    void startRefresh();                        // main thread
    void endRefresh(const QString& logMessage); // main thread; drops the gathered pages
    void post(const char* name, const PathSet& paths);
    // A path of a list as a real path: "~" is the home folder, other paths are system
    // paths (beneath the system root); nullopt for anything else.
    static std::optional<QString> acceptedPath(const QString& text);
    // The inverse, for the cache file.
    static QString storedPath(const QString& realPath);
    static PathSet readShippedList();

    mutable std::mutex m_mutex;                 // the list and the dates
    std::shared_ptr<const PathSet> m_blacklist; // standardized real paths; null: no list yet
    std::optional<QDateTime> m_createDate;
    std::optional<QDateTime> m_updateDate;

    // A refresh; touched on the main thread only.
    std::unique_ptr<VTRLURLConnection> m_connection;
    PathSet m_pending;
    QList<QJsonValue> m_cursorsSeen;
    int m_pagesRequested = 0;
    quint64 m_refresh = 0; // tells the replies of an abandoned refresh apart
    std::atomic<bool> m_updating{false};
};
