/*
 * Keeps parsed documents in a hash and trims it by age and by who else holds them. Both public
 * lookups form a key and go through lookup, which answers from the hash or reads the file and
 * stores the result. Handing out and removing both depend on a document's shared_ptr count, so an
 * extra shared_ptr kept here would change what they do.
 */
#include "app/svg/SVGCache.h"

#include "app/svg/SVGData.h"

#include "platform/plist/Bundle.h"
#include "platform/proc/MainQueue.h"

#include <QList>

#include <algorithm>

namespace {

// Whether the cache is the document's only holder.
bool heldByCacheAlone(const std::shared_ptr<SVGData>& document)
{
    return document.use_count() == 1;
}

} // namespace

SVGCache& SVGCache::sharedSVGCache()
{
    Q_ASSERT(platform::MainQueue::isMainThread());
    // Never destroyed: it lives as long as the application and may hold documents that
    // are drawn until the very end.
    static SVGCache* const shared = new SVGCache();
    return *shared;
}

SVGCache::SVGCache(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    m_cleanCacheTimer.setSingleShot(true);
    m_cleanCacheTimer.setInterval(cleanCacheTime);
    QObject::connect(&m_cleanCacheTimer, &QTimer::timeout, [this] { cleanCacheNormal(); });
}

SVGCache::~SVGCache()
{
    invalidateCleanCacheTimer();
}

QString SVGCache::keyForName(const QString& name)
{
    // The prefix keeps a name from meeting a URL of the same text.
    return QStringLiteral("name:") + name;
}

QString SVGCache::keyForURL(const QUrl& url)
{
    return QStringLiteral("url:") + url.toString(QUrl::FullyEncoded);
}

std::shared_ptr<SVGData> SVGCache::svgNamed(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    // The bundle is searched only when the key is not in the hash.
    return lookup(keyForName(name), [&name] {
        const QString path = platform::Bundle::main().pathForResource(name, QString());
        return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    });
}

std::shared_ptr<SVGData> SVGCache::svgAtURL(const QUrl& url)
{
    if (url.isEmpty())
        return nullptr;
    return lookup(keyForURL(url), [&url] { return url; });
}

std::shared_ptr<SVGData> SVGCache::lookup(const QString& key, const std::function<QUrl()>& fileForMiss)
{
    const auto hit = m_entries.constFind(key);
    if (hit != m_entries.constEnd()) {
        // A hit leaves the entry's time as it was.
        const std::shared_ptr<SVGData>& cached = hit->document;
        // While the first caller still holds the document, a second one gets a copy, which is not
        // stored; once the holders let go, the stored one is handed out again.
        return heldByCacheAlone(cached) ? cached : cached->copy();
    }

    const QUrl file = fileForMiss();
    if (file.isEmpty())
        return nullptr;
    auto document = std::make_shared<SVGData>(file);
    document->convertPathesFromXmlDoc();
    if (!document->svgRootGroup())
        return nullptr;

    // The size is taken before the new entry goes in, so trimming cannot remove that entry: with
    // 17 entries the timer starts, and with 50 the trim comes at once.
    if (m_entries.size() >= maxObjects)
        cleanCacheNormal();
    else if (m_entries.size() > avgObjects)
        startCleanCacheTimer();
    m_entries.insert(key, Entry{document, m_clock()});
    return document;
}

void SVGCache::removeCacheObjectForKey(const QString& key)
{
    m_entries.remove(key);
}

void SVGCache::startCleanCacheTimer()
{
    // A running timer is not restarted, so a stream of new documents cannot put the clean off.
    if (m_cleanCacheTimer.isActive())
        return;
    m_cleanCacheTimerStart = m_clock();
    m_cleanCacheTimer.start();
}

void SVGCache::invalidateCleanCacheTimer()
{
    m_cleanCacheTimer.stop();
}

std::optional<qint64> SVGCache::cleanCacheTimerStart() const
{
    return m_cleanCacheTimer.isActive() ? std::optional<qint64>(m_cleanCacheTimerStart) : std::nullopt;
}

void SVGCache::cleanCacheNormal()
{
    invalidateCleanCacheTimer();
    // At least 18 entries are present from here on, so the indexes 4 and 16 below are in range.
    if (m_entries.size() <= avgObjects + 1 || minObjects > avgObjects)
        return;

    // Newest first; equal times by key, so that the walk below is the same every time.
    QList<QPair<qint64, QString>> byAge;
    byAge.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        byAge.append({it->stored, it.key()});
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // With 20 entries of different times and no holders, positions 0 to 16 stay and 17 to 19 go.
    // If position 7 is held, position 8 goes as well.
    const qint64 minDate = byAge[minObjects].first;
    const qint64 avgDate = byAge[avgObjects].first;

    int held = 0; // held entries of the middle band not yet matched by a removal
    // The keys are copies in byAge, so removing entries from the hash does not disturb the walk.
    for (const auto& [stored, key] : std::as_const(byAge)) {
        if (stored >= minDate)
            continue;
        // (value() would hand over a copy and count as one more holder.)
        if (!heldByCacheAlone(m_entries.constFind(key)->document)) {
            if (stored >= avgDate)
                ++held;
        } else if (stored < avgDate) {
            removeCacheObjectForKey(key);
        } else if (held > 0) {
            removeCacheObjectForKey(key);
            --held;
        }
    }
}

void SVGCache::cleanCacheHardcore()
{
    invalidateCleanCacheTimer();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (heldByCacheAlone(it->document))
            it = m_entries.erase(it);
        else
            ++it;
    }
    // Assigning an empty hash also gives back the memory of its buckets, which erase keeps.
    if (m_entries.isEmpty())
        m_entries = {};
}
