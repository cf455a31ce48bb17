#pragma once

#include <QHash>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class SVGData;

// The documents read so far, under their resource names or URLs, so that each icon file
// is read once. A document is handed out itself while the cache is its only holder, else
// as a copy, so that every holder may recolour its own. The cache trims itself by the
// time each entry was stored: 10 seconds after it has grown beyond 16 entries, and at once
// when it reaches 50; an entry that someone holds is never removed. Main thread only.
class SVGCache
{
public:
    // Milliseconds from any fixed start; later calls never answer less.
    using Clock = std::function<qint64()>;

    static constexpr qsizetype minObjects = 4;
    static constexpr qsizetype avgObjects = 16;
    static constexpr qsizetype maxObjects = 50;
    static constexpr std::chrono::milliseconds cleanCacheTime{10000};

    // The one cache of the application, made at the first call.
    static SVGCache& sharedSVGCache();

    // A cache that tells time by the clock (a steady clock when none is given).
    explicit SVGCache(Clock clock = {});
    ~SVGCache();
    SVGCache(const SVGCache&) = delete;
    SVGCache& operator=(const SVGCache&) = delete;

    // The document of the file with that name (and extension) in the main bundle's
    // resources; null for an empty name, a name without a file, or a file without an
    // "svg" element. Nothing is stored then, so the next request tries again.
    std::shared_ptr<SVGData> svgNamed(const QString& name);
    // The same for a file's URL.
    std::shared_ptr<SVGData> svgAtURL(const QUrl& url);

    // Trims the cache towards 17 entries: when it holds more, the 5 newest entries stay,
    // unheld ones older than the 17th newest go, and of those in between, walking from
    // newer to older (equal times by key), each held one makes the next unheld one go.
    void cleanCacheNormal();
    // Removes every entry that nobody else holds.
    void cleanCacheHardcore();
    void startCleanCacheTimer();
    void invalidateCleanCacheTimer();

    qsizetype count() const { return m_entries.size(); }
    bool holdsName(const QString& name) const { return m_entries.contains(keyForName(name)); }
    // The single-shot timer of the pending clean, and when (by the clock) it was started;
    // nothing when none is pending.
    const QTimer& cleanCacheTimer() const { return m_cleanCacheTimer; }
    std::optional<qint64> cleanCacheTimerStart() const;
    // How long the clean timer waits (tests shorten it).
    void setCleanCacheTime(std::chrono::milliseconds delay) { m_cleanCacheTimer.setInterval(delay); }

private:
    struct Entry
    {
        std::shared_ptr<SVGData> document;
        qint64 stored = 0;
    };

    static QString keyForName(const QString& name);
    static QString keyForURL(const QUrl& url);
    std::shared_ptr<SVGData> lookup(const QString& key, const std::function<QUrl()>& fileForMiss);
    void removeCacheObjectForKey(const QString& key);

    Clock m_clock;
    QHash<QString, Entry> m_entries;
    QTimer m_cleanCacheTimer;
    qint64 m_cleanCacheTimerStart = 0;
};
