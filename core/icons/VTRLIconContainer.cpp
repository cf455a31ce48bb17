#include "core/icons/VTRLIconContainer.h"

#include "core/files/VTRLFileManager.h"
#include "platform/proc/MainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

namespace {

bool isWebURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QImage readImageFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > VTRLIconContainer::kMaximumDownloadBytes)
        return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// Writes the data to a new file of a unique name in the temporary folder, readable by
// the user only; answers its path, or empty.
QString writeTemporaryFile(const QByteArray& data)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    for (int attempt = 0; attempt < 16; ++attempt) {
        QFile file(folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces));
        // NewOnly: a name that exists is never reused (another attempt picks another).
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            continue;
        if (file.write(data) != data.size()) {
            file.remove();
            return {};
        }
        file.close();
        return file.fileName();
    }
    return {};
}

} // namespace

VTRLIconContainer::VTRLIconContainer() = default;

VTRLIconContainer::VTRLIconContainer(const QImage& image, const QSizeF& size, const QUrl& url)
    : m_image(image), m_url(url), m_imageSize(size)
{
    calculateOccupiedMemory();
}

VTRLIconContainer::~VTRLIconContainer()
{
    std::lock_guard lock(m_lock);
    removeTemporaryFileLocked();
}

void VTRLIconContainer::removeTemporaryFileLocked()
{
    if (m_tempURL && m_url.isLocalFile())
        QFile::remove(m_url.toLocalFile());
    m_tempURL = false;
}

void VTRLIconContainer::invalidateImage()
{
    std::lock_guard lock(m_lock);
    m_image = QImage();
    m_accessDate = QDateTime();
    m_occupiedMemory = 0;
}

bool VTRLIconContainer::cachedImageAvailable() const
{
    std::lock_guard lock(m_lock);
    return !m_image.isNull();
}

quint64 VTRLIconContainer::memoryOfImage(const QImage& image)
{
    if (image.isNull())
        return 0;
    // Bits of one sample: the bits of a pixel over the channels it holds.
    const int channels = image.pixelFormat().channelCount();
    int bitsPerSample = channels > 0 ? image.depth() / channels : 8;
    if (bitsPerSample <= 0)
        bitsPerSample = 8;
    return quint64(image.height()) * quint64(image.width()) * quint64(bitsPerSample / 8) * 4;
}

void VTRLIconContainer::calculateOccupiedMemory()
{
    std::lock_guard lock(m_lock);
    m_occupiedMemory += memoryOfImage(m_image);
}

void VTRLIconContainer::loadImage()
{
    bool elsewhere = false;
    bool remote = false;
    std::shared_ptr<VTRLIconContainerDelegate> delegate;
    {
        std::lock_guard lock(m_lock);
        if (!m_image.isNull() || m_loading)
            return;
        m_loading = true;
        remote = isWebURL(m_url);
        // The main thread never waits for the network.
        elsewhere = bool(m_loadHandler) || (remote && platform::MainQueue::isMainThread());
        delegate = m_delegate.lock();
    }
    // A load on the pool keeps its container alive; one not shared loads here.
    if (elsewhere) {
        const std::shared_ptr<VTRLIconContainer> self = weak_from_this().lock();
        if (self && delegate &&
            delegate->iconContainerScheduleLoad(
                [self](const VTRLIconContainerDelegate::Fetch& fetch) { self->performLoad(fetch); }))
            return;
        if (remote && platform::MainQueue::isMainThread()) {
            std::lock_guard lock(m_lock);
            m_loading = false; // nobody to fetch it: the next read asks again
            return;
        }
    }
    performLoad(delegate ? delegate->iconContainerFetch() : VTRLIconContainerDelegate::Fetch());
}

VTRLIconContainer::LoadResult VTRLIconContainer::makeImage(const QUrl& url, const QSizeF& size,
                                                           bool temporaryFile,
                                                           const VTRLIconContainerDelegate::Fetch& fetch)
{
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // A downloaded picture that was dropped is read again from its file.
        if (temporaryFile)
            return {readImageFile(path), {}, false};
        // The file manager's icon is the bundle's own icon where a bundle names one.
        const QSize pixels(int(size.width()), int(size.height()));
        QImage image;
        if (VTRLFileManager* fileManager = VTRLFileManager::sharedInstance())
            image = fileManager->iconForFileAtURL(url, pixels);
        return {image, {}, true};
    }
    if (!isWebURL(url) || !fetch)
        return {};
    const QByteArray data = fetch(url);
    if (data.isEmpty())
        return {};
    const QString file = writeTemporaryFile(data);
    if (file.isEmpty())
        return {};
    const QImage image = readImageFile(file);
    if (image.isNull()) {
        // Not a picture: the entry keeps its address and the next read asks again.
        QFile::remove(file);
        return {};
    }
    // A downloaded picture is not measured: it counts nothing toward the cache's cap.
    return {image, file, false};
}

void VTRLIconContainer::performLoad(const VTRLIconContainerDelegate::Fetch& fetch)
{
    QUrl url;
    QSizeF size;
    bool temporaryFile = false;
    {
        std::lock_guard lock(m_lock);
        url = m_url;
        size = m_imageSize;
        temporaryFile = m_tempURL;
    }
    const LoadResult result = makeImage(url, size, temporaryFile, fetch);
    // Only a weak hold here: a load on the cache's pool must never be what keeps the
    // cache alive, or the cache would end on its own pool's thread.
    std::weak_ptr<VTRLIconContainerDelegate> delegate;
    {
        std::lock_guard lock(m_lock);
        if (m_url == url) {
            if (!result.downloadedFile.isEmpty()) {
                removeTemporaryFileLocked();
                m_url = QUrl::fromLocalFile(result.downloadedFile);
                m_tempURL = true;
            }
            m_image = result.image;
            if (result.measure)
                calculateOccupiedMemory();
        } else if (!result.downloadedFile.isEmpty()) {
            // The entry was given another URL meanwhile: this result is for nobody.
            QFile::remove(result.downloadedFile);
        }
        m_loading = false;
        delegate = m_delegate;
    }
    if (const std::shared_ptr<VTRLIconContainer> self = weak_from_this().lock();
        !delegate.expired() && self) {
        platform::MainQueue::async([delegate, self] {
            if (const auto d = delegate.lock())
                d->iconContainerDidLoadImage(self);
        });
    }
}

QImage VTRLIconContainer::image()
{
    {
        std::lock_guard lock(m_lock);
        m_accessDate = QDateTime::currentDateTimeUtc();
    }
    loadImage();
    std::lock_guard lock(m_lock);
    return m_image;
}

std::function<void()> VTRLIconContainer::loadHandler() const
{
    std::lock_guard lock(m_lock);
    return m_loadHandler;
}

void VTRLIconContainer::setLoadHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_lock);
    m_loadHandler = std::move(handler);
}

QUrl VTRLIconContainer::url() const
{
    std::lock_guard lock(m_lock);
    return m_url;
}

void VTRLIconContainer::setUrl(const QUrl& url)
{
    std::lock_guard lock(m_lock);
    removeTemporaryFileLocked();
    m_url = url;
    m_image = QImage();
    m_occupiedMemory = 0;
}

std::shared_ptr<VTRLIconContainerDelegate> VTRLIconContainer::delegate() const
{
    std::lock_guard lock(m_lock);
    return m_delegate.lock();
}

void VTRLIconContainer::setDelegate(const std::weak_ptr<VTRLIconContainerDelegate>& delegate)
{
    std::lock_guard lock(m_lock);
    m_delegate = delegate;
}

QSizeF VTRLIconContainer::imageSize() const
{
    std::lock_guard lock(m_lock);
    return m_imageSize;
}

void VTRLIconContainer::setImageSize(const QSizeF& size)
{
    std::lock_guard lock(m_lock);
    m_imageSize = size;
}

QDateTime VTRLIconContainer::accessDate() const
{
    std::lock_guard lock(m_lock);
    return m_accessDate;
}

void VTRLIconContainer::setAccessDate(const QDateTime& date)
{
    std::lock_guard lock(m_lock);
    m_accessDate = date;
}

quint64 VTRLIconContainer::occupiedMemory() const
{
    std::lock_guard lock(m_lock);
    return m_occupiedMemory;
}

bool VTRLIconContainer::isLoading() const
{
    std::lock_guard lock(m_lock);
    return m_loading;
}

bool VTRLIconContainer::hasTemporaryURL() const
{
    std::lock_guard lock(m_lock);
    return m_tempURL;
}
