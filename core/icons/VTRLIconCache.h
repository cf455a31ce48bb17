#pragma once

#include "core/icons/VTRLIconContainer.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;
class VTRLIcon;

// The table of icon entries and the list of recently shown ones. Entries are made on
// the first request for their URL and size and live as long as the cache; their images
// are made on demand and dropped from the least recently used end once the measured
// total passes the cap.
//
// A cache is a shared object (std::make_shared): every icon it hands out holds it.
// Locks: the table's lock, then the recency list's lock, then a container's own lock;
// never the other way round.
//
// Threads: the cache runs its entries' loads on a thread pool of its own, and their
// downloads there (never on the main thread), under the one rule for web requests
// (https, or http to this machine only; TLS errors never ignored; bounded bodies;
// redirects only to such addresses). Load handlers and trimming after a load run on the
// main thread. When the cache goes, and when the application is about to quit, every
// download is aborted at once and no further load starts; the destructor waits for the
// loads under way (so it must not run on the cache's own pool, which the cache makes
// sure of).
class VTRLIconCache : public VTRLIconContainerDelegate, public std::enable_shared_from_this<VTRLIconCache>
{
public:
    static constexpr quint64 kDefaultMaximumCacheSize = 50; // megabytes
    static constexpr quint64 kMegabyte = 1048576;
    static constexpr qint32 kDefaultIconSize = 64;

    // An empty cache: cap 50 megabytes, lazy loading off.
    VTRLIconCache();
    ~VTRLIconCache() override;

    // The key of an entry: the URL's absolute text, ":", width, "x", height.
    static QString keyForURL(const QUrl& url, qint32 width, qint32 height);

    // Drops the images of the least recently used entries that take the total past the
    // cap; the entries themselves stay.
    void updateCache();
    // Sets the cap (megabytes) and trims at once; zero is ignored.
    void setMaxNumberOfCachedIcons(quint64 megabytes);

    // Trims, then runs the container's load handler. Called on the main thread.
    void iconContainerDidLoadImage(const std::shared_ptr<VTRLIconContainer>& container) override;
    // The cache's pool and downloads, for its containers' loads.
    bool iconContainerScheduleLoad(std::function<void(const Fetch& fetch)> load) override;
    Fetch iconContainerFetch() override;

    // A handle for the icon of the item at `url` drawn at width by height, making the
    // entry when it is missing (and loading it at once unless lazy loading is on). Only
    // the handler of the request that made the entry ever runs, on the main thread.
    std::shared_ptr<VTRLIcon> iconForFileAtURL(const QUrl& url, qint32 width, qint32 height,
                                               std::function<void()> loadHandler);
    // The same at 64 by 64.
    std::shared_ptr<VTRLIcon> iconForFileAtURL(const QUrl& url, std::function<void()> loadHandler);
    std::shared_ptr<VTRLIcon> iconForFileAtURL(const QUrl& url);

    // The icon's image, loading it when needed; marks the entry most recently used. Null
    // for an unknown icon and while a load with a handler is under way.
    QImage imageForIcon(const VTRLIcon& icon);
    // Starts loading the icon's image and marks the entry most recently used.
    void loadIcon(const VTRLIcon& icon);

    // Stores a given image as the 64-by-64 entry of `url` (redrawn when it has another
    // size), replacing any earlier entry of that key.
    std::shared_ptr<VTRLIcon> iconWithImage(const QImage& image, const QUrl& url);

    // The cap in megabytes; setting it does not trim.
    quint64 maximumCacheSize() const { return m_maximumCacheSize; }
    void setMaximumCacheSize(quint64 megabytes) { m_maximumCacheSize = megabytes; }
    // When on, a new entry loads nothing until it is first needed.
    bool lazyLoading() const { return m_lazyLoading; }
    void setLazyLoading(bool lazy) { m_lazyLoading = lazy; }

    // The entry of an icon identifier, or null; the recency list, most recent first (an
    // entry may stand in it twice for a while); the number of entries.
    std::shared_ptr<VTRLIconContainer> containerForIdentifier(const QString& identifier) const;
    QList<std::shared_ptr<VTRLIconContainer>> recencyList() const;
    qsizetype numberOfEntries() const;

private:
    // The downloads under way, shared with the loads on the pool.
    class Downloads;

    mutable std::recursive_mutex m_tableLock;
    mutable std::recursive_mutex m_listLock;
    QHash<QString, std::shared_ptr<VTRLIconContainer>> m_containers;
    QList<std::shared_ptr<VTRLIconContainer>> m_cache;
    std::atomic<quint64> m_maximumCacheSize{kDefaultMaximumCacheSize};
    std::atomic<bool> m_lazyLoading{false};
    std::shared_ptr<Downloads> m_downloads;
    std::unique_ptr<QThreadPool> m_pool;
    QMetaObject::Connection m_quitConnection;
};
