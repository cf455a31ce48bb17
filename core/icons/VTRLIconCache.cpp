#include "core/icons/VTRLIconCache.h"

#include "core/icons/VTRLIcon.h"
#include "core/support/VTRLURLConnection.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/ThreadSanitizer.h"
#include "platform/system/SystemLog.h"
#include "platform/system/WorkspaceIcons.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace {

// Loads at once; icons are small and most come from the disk.
constexpr int kLoadThreads = 4;
// Stands for the hand-over of loads to the pool.
const char kChannel = 0;

} // namespace

class VTRLIconCache::Downloads
{
public:
    // Fetches the picture at a remote address on the calling thread (a thread of the
    // pool, whose local loop serves the reply); empty when nothing usable came back, the
    // address is not allowed, or the downloads were closed.
    QByteArray fetch(const QUrl& url)
    {
        if (platform::MainQueue::isMainThread())
            return {}; // the main thread never runs a network loop
        if (!VTRLURLConnection::isAllowedURL(url)) {
            platform::systemLog(
                QStringLiteral("Icon download refused (https, or http on this machine only): %1")
                    .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
            return {};
        }
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setTransferTimeout(VTRLIconContainer::kDownloadTimeoutMs);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkReply* reply = manager.get(request);
        bool refused = false;
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, &refused](const QUrl& target) {
            if (VTRLURLConnection::isAllowedURL(target)) {
                emit reply->redirectAllowed();
            } else {
                refused = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [reply, &refused](qint64 received, qint64 total) {
                             if (received > VTRLIconContainer::kMaximumDownloadBytes ||
                                 total > VTRLIconContainer::kMaximumDownloadBytes) {
                                 refused = true;
                                 reply->abort();
                             }
                         });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (enter(reply) && !reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        leave(reply);
        QByteArray data;
        if (!refused && reply->error() == QNetworkReply::NoError)
            data = reply->read(VTRLIconContainer::kMaximumDownloadBytes + 1);
        delete reply;
        if (data.size() > VTRLIconContainer::kMaximumDownloadBytes)
            return {};
        return data;
    }

    // Aborts every download under way and refuses the ones to come. Any thread.
    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        for (QNetworkReply* reply : m_replies)
            abortLater(reply);
    }

private:
    // The abort runs on the reply's thread, in the loop that waits for it.
    static void abortLater(QNetworkReply* reply)
    {
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    bool enter(QNetworkReply* reply)
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed) {
            reply->abort();
            return false;
        }
        m_replies.push_back(reply);
        return true;
    }

    // Before the reply is deleted, so that close() never reaches a deleted one.
    void leave(QNetworkReply* reply)
    {
        const std::lock_guard lock(m_mutex);
        m_replies.erase(std::remove(m_replies.begin(), m_replies.end(), reply), m_replies.end());
    }

    std::mutex m_mutex;
    bool m_closed = false;
    std::vector<QNetworkReply*> m_replies;
};

VTRLIconCache::VTRLIconCache()
    : m_downloads(std::make_shared<Downloads>()), m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(kLoadThreads);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Quitting does not wait for the network.
        m_quitConnection = QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                                            [downloads = std::weak_ptr<Downloads>(m_downloads)] {
                                                if (const auto d = downloads.lock())
                                                    d->close();
                                            });
    }
}

VTRLIconCache::~VTRLIconCache()
{
    QObject::disconnect(m_quitConnection);
    m_downloads->close();
    m_pool->clear();
    m_pool->waitForDone();
}

bool VTRLIconCache::iconContainerScheduleLoad(std::function<void(const Fetch& fetch)> load)
{
    const Fetch fetch = iconContainerFetch();
    std::function<void()> task = [load = std::move(load), fetch] {
        platform::ThreadSanitizer::takeOver(&kChannel);
        load(fetch);
    };
    // Made whole before the hand-over is marked.
    platform::ThreadSanitizer::handOver(&kChannel);
    m_pool->start(std::move(task));
    return true;
}

VTRLIconContainerDelegate::Fetch VTRLIconCache::iconContainerFetch()
{
    // A fetch that outlives the cache finds the downloads closed, or gone.
    return [downloads = std::weak_ptr<Downloads>(m_downloads)](const QUrl& url) {
        const std::shared_ptr<Downloads> d = downloads.lock();
        return d ? d->fetch(url) : QByteArray();
    };
}

QString VTRLIconCache::keyForURL(const QUrl& url, qint32 width, qint32 height)
{
    return QStringLiteral("%1:%2x%3")
        .arg(QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)))
        .arg(width)
        .arg(height);
}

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
    for (qsizetype i = m_cache.size() - 1; i >= cut; --i) {
        m_cache[i]->invalidateImage();
        m_cache.removeAt(i);
    }
}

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
    m_cache.prepend(container);
}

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

QList<std::shared_ptr<VTRLIconContainer>> VTRLIconCache::recencyList() const
{
    std::lock_guard lock(m_listLock);
    return m_cache;
}

qsizetype VTRLIconCache::numberOfEntries() const
{
    std::lock_guard lock(m_listLock);
    return m_containers.size();
}
