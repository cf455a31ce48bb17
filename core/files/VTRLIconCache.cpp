/*
 * Keeps icon images by address and size and drops the least recently used ones when their memory
 * passes a cap. m_containers holds an entry for each key, while m_cache orders the entries that
 * were read or loaded, most recent first. Callers get VTRLIcon handles that carry only the key,
 * and each read comes back through imageForIcon(), which updates the order. When a container
 * reports a finished load, the cache is trimmed and then the entry's handler runs.
 */
#include "files/VTRLIconCache.h"

#include "files/VTRLIcon.h"
#include "platform/WorkspaceIcons.h"

VTRLIconCache::VTRLIconCache() = default;

VTRLIconCache::~VTRLIconCache() = default;

QString VTRLIconCache::keyForURL(const QUrl& url, qint32 width, qint32 height)
{
    return QStringLiteral("%1:%2x%3")
        .arg(QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)))
        .arg(width)
        .arg(height);
}

// With a cap of 30 and sizes 10, 10 and 20 from the front, the third brings the total to 40, so
// the cut is at index 1 and only the first stays. A total equal to the cap removes nothing.
// Dropped entries stay in m_containers, so their handles remain valid.
void VTRLIconCache::updateCache()
{
    std::lock_guard lock(m_listLock);
    const quint64 cap = m_maximumCacheSize * kMegabyte;
    quint64 total = 0;
    qsizetype cut = -1;
    for (qsizetype i = 0; i < m_cache.size(); ++i) {
        total += m_cache[i]->occupiedMemory();
        if (total > cap) {
            // The cut lies one place nearer the most recently used end, so the image
            // that pushed the total over goes and so does the one before it.
            cut = i > 0 ? i - 1 : 0;
            break;
        }
    }
    if (cut < 0)
        return;
    // Runs from the end so that removals don't shift the indices still to be visited.
    for (qsizetype i = m_cache.size() - 1; i >= cut; --i) {
        m_cache[i]->invalidateImage();
        m_cache.removeAt(i);
    }
}

// The limit is in megabytes, not a count of icons; 0 is ignored and keeps the earlier limit.
void VTRLIconCache::setMaxNumberOfCachedIcons(quint64 megabytes)
{
    if (megabytes == 0)
        return;
    m_maximumCacheSize = megabytes;
    updateCache();
}

void VTRLIconCache::iconContainerDidLoadImage(const std::shared_ptr<VTRLIconContainer>& container)
{
    updateCache();
    if (!container)
        return;
    if (const std::function<void()> handler = container->loadHandler())
        handler();
}

// For a key already in the table the new loadHandler is dropped and the first one stays. The cache
// has to be owned by a shared_ptr, or shared_from_this() throws.
std::shared_ptr<VTRLIcon> VTRLIconCache::iconForFileAtURL(const QUrl& url, qint32 width, qint32 height,
                                                          std::function<void()> loadHandler)
{
    const QString key = keyForURL(url, width, height);
    std::lock_guard tableLock(m_tableLock);
    // The table is changed under the list's lock too (iconWithImage takes only that
    // one), so it is also read under it.
    std::lock_guard listLock(m_listLock);
    if (!m_containers.contains(key)) {
        auto container = std::make_shared<VTRLIconContainer>();
        container->setUrl(url);
        container->setImageSize(QSizeF(width, height));
        // A weak reference, since the cache owns the container and a strong one would keep both
        // alive for good.
        container->setDelegate(weak_from_this());
        container->setLoadHandler(std::move(loadHandler));
        m_containers.insert(key, container);
        if (!m_lazyLoading)
            container->loadImage();
    }
    return VTRLIcon::iconWithIdentifier(key, shared_from_this());
}

std::shared_ptr<VTRLIcon> VTRLIconCache::iconForFileAtURL(const QUrl& url, std::function<void()> loadHandler)
{
    return iconForFileAtURL(url, kDefaultIconSize, kDefaultIconSize, std::move(loadHandler));
}

std::shared_ptr<VTRLIcon> VTRLIconCache::iconForFileAtURL(const QUrl& url)
{
    return iconForFileAtURL(url, kDefaultIconSize, kDefaultIconSize, {});
}

QImage VTRLIconCache::imageForIcon(const VTRLIcon& icon)
{
    std::lock_guard lock(m_listLock);
    const std::shared_ptr<VTRLIconContainer> container = m_containers.value(icon.identifier());
    if (!container)
        return {};
    // A loaded entry moves to the front; one still without image is put there once
    // more and stands twice until it is read again after its load.
    if (container->cachedImageAvailable())
        m_cache.removeAll(container);
    m_cache.prepend(container);
    return container->image();
}

void VTRLIconCache::loadIcon(const VTRLIcon& icon)
{
    std::lock_guard lock(m_listLock);
    const std::shared_ptr<VTRLIconContainer> container = m_containers.value(icon.identifier());
    if (!container)
        return;
    container->loadImage();
    // Added without removing an earlier place; imageForIcon() clears the duplicates once the image
    // is there.
    m_cache.prepend(container);
}

// Replaces any entry under the default-size key, so handles already given out for it show the new
// image too. The entry joins the recency order, and counts towards the cap, only when it is read
// or loaded.
std::shared_ptr<VTRLIcon> VTRLIconCache::iconWithImage(const QImage& image, const QUrl& url)
{
    std::lock_guard lock(m_listLock);
    const QString key = keyForURL(url, kDefaultIconSize, kDefaultIconSize);
    const QSize size(kDefaultIconSize, kDefaultIconSize);
    const QImage stored = image.size() == size ? image : platform::WorkspaceIcons::redrawn(image, size);
    auto container = std::make_shared<VTRLIconContainer>(stored, QSizeF(size), url);
    container->setDelegate(weak_from_this());
    m_containers.insert(key, container);
    return VTRLIcon::iconWithIdentifier(key, shared_from_this());
}

std::shared_ptr<VTRLIconContainer> VTRLIconCache::containerForIdentifier(const QString& identifier) const
{
    std::lock_guard lock(m_listLock);
    return m_containers.value(identifier);
}

// A copy, most recently used first, in which a container can appear twice.
QList<std::shared_ptr<VTRLIconContainer>> VTRLIconCache::recencyList() const
{
    std::lock_guard lock(m_listLock);
    return m_cache;
}

// Counts the table, including entries whose image was dropped or never loaded.
qsizetype VTRLIconCache::numberOfEntries() const
{
    std::lock_guard lock(m_listLock);
    return m_containers.size();
}
