#pragma once

#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

class VTRLIconContainer;

// Told when a container has finished a load (whether or not an image came of it), and
// the place where a container's loads run and fetch remote pictures (the cache's own
// thread pool and downloads).
class VTRLIconContainerDelegate
{
public:
    // Fetches a remote picture and waits for it, on the calling thread (never the main
    // thread); empty when nothing usable came back.
    using Fetch = std::function<QByteArray(const QUrl& url)>;

    virtual ~VTRLIconContainerDelegate() = default;
    // Always called on the main thread.
    virtual void iconContainerDidLoadImage(const std::shared_ptr<VTRLIconContainer>& container) = 0;
    // Runs the load later on a thread of the delegate's, handing it the fetch to use;
    // false when it cannot (the load then does not run). By default it cannot.
    virtual bool iconContainerScheduleLoad(std::function<void(const Fetch& fetch)> load)
    {
        (void)load;
        return false;
    }
    // The fetch of a load that runs on the caller's thread; by default none (remote
    // pictures are then not fetched).
    virtual Fetch iconContainerFetch() { return {}; }
};

// One entry of the icon cache: knows how to make the image for its URL (the icon file a
// bundle names, else the workspace icon of the item at the requested size, or for a
// remote URL the downloaded picture) and holds it until it is invalidated.
//
// Containers are shared objects (std::make_shared): a load on a worker thread keeps its
// container alive. Every field is guarded by the container's own lock; a load does its
// reading and downloading without that lock and stores its result under it, and only
// when the container's URL is still the one it loaded.
//
// Threads: a load with a handler runs on the delegate's pool (the cache's). A remote
// picture is never fetched on the main thread: read there without a handler, it too is
// fetched on the delegate's pool, and the read answers no image until it came. The
// delegate's iconContainerDidLoadImage() arrives on the main thread.
class VTRLIconContainer : public std::enable_shared_from_this<VTRLIconContainer>
{
public:
    // A download larger than this is abandoned (icons are small; the sender is remote).
    static constexpr qint64 kMaximumDownloadBytes = 16 * 1024 * 1024;
    // How long a download may go without progress, in milliseconds.
    static constexpr int kDownloadTimeoutMs = 60 * 1000;

    // No image, no URL, zero size, no date, memory 0, no delegate, no handler.
    VTRLIconContainer();
    // An entry that already has its image; its memory is measured at once.
    VTRLIconContainer(const QImage& image, const QSizeF& size, const QUrl& url);
    // Deletes the temporary file of a download.
    ~VTRLIconContainer();
    VTRLIconContainer(const VTRLIconContainer&) = delete;
    VTRLIconContainer& operator=(const VTRLIconContainer&) = delete;

    // Drops the image, clears the access date and sets the memory to 0.
    void invalidateImage();
    // Whether an image is loaded.
    bool cachedImageAvailable() const;
    // Adds the loaded image's size to occupiedMemory(): pixels high times pixels wide
    // times whole bytes per sample times four.
    void calculateOccupiedMemory();

    // Starts a load unless an image is there or a load is under way. With a load handler
    // the load runs on the delegate's pool; without one it runs here, before this returns
    // (a remote picture read on the main thread excepted, see above).
    void loadImage();
    // Sets the access date, starts a load when needed and answers the image: null while
    // a load on a worker thread is under way.
    QImage image();

    std::function<void()> loadHandler() const;
    void setLoadHandler(std::function<void()> handler);
    QUrl url() const;
    // Deletes the temporary file of a download first, then replaces the URL and drops
    // the image.
    void setUrl(const QUrl& url);
    std::shared_ptr<VTRLIconContainerDelegate> delegate() const;
    // The delegate is not owned.
    void setDelegate(const std::weak_ptr<VTRLIconContainerDelegate>& delegate);
    QSizeF imageSize() const;
    void setImageSize(const QSizeF& size);
    QDateTime accessDate() const;
    void setAccessDate(const QDateTime& date);
    quint64 occupiedMemory() const;

    // Whether a load is under way; whether url() is a temporary file of a download.
    bool isLoading() const;
    bool hasTemporaryURL() const;

    // The memory an image is counted for (the measure of calculateOccupiedMemory()).
    static quint64 memoryOfImage(const QImage& image);

private:
    struct LoadResult
    {
        QImage image;
        QString downloadedFile; // a new temporary file holding the download
        bool measure = false;
    };
    static LoadResult makeImage(const QUrl& url, const QSizeF& size, bool temporaryFile,
                                const VTRLIconContainerDelegate::Fetch& fetch);
    void performLoad(const VTRLIconContainerDelegate::Fetch& fetch);
    void removeTemporaryFileLocked();

    mutable std::recursive_mutex m_lock;
    std::weak_ptr<VTRLIconContainerDelegate> m_delegate;
    QImage m_image;
    QUrl m_url;
    QSizeF m_imageSize;
    QDateTime m_accessDate;
    quint64 m_occupiedMemory = 0;
    std::function<void()> m_loadHandler;
    bool m_loading = false;
    bool m_tempURL = false;
};
