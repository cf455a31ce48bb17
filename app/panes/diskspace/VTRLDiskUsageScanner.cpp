#include "app/panes/diskspace/VTRLDiskUsageScanner.h"

#include "app/panes/diskspace/VTRLDiskUsageNodeLayout.h"
#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/PathResolver.h"
#include "platform/proc/MainQueue.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Seconds from 1900-01-01 00:00:00 UTC to 1970-01-01 00:00:00 UTC.
constexpr double kSeconds1900To1970 = 2208988800.0;
// Entries a walking thread counts before it hands its counts and last URLs on: a report
// per entry would cost more than the entry, and the texts change only four times a second.
constexpr quint64 kEntriesPerHandOver = 512;
// Threads beyond this find the walk bound by the file system, not by themselves.
constexpr unsigned kMostWalkThreads = 8;

// Seconds from 1900 to the time, in whole milliseconds as the node's own dates are.
double secondsSince1900(const struct timespec& t)
{
    return double(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000) / 1000.0 + kSeconds1900To1970;
}

bool isDropped(const VTRLDiskUsageNode& node, const VTRLDiskUsageNodeDrawingOptions* options)
{
    if (!options)
        return false;
    return (options->segmentationMode == DiskUsageSegmentation::CreationDate && node.creationDate < 0) ||
           (options->segmentationMode == DiskUsageSegmentation::ModificationDate &&
            node.modificationDate < 0);
}

// The bytes an entry takes on disk (its blocks, as du counts them) and its length.
quint64 allocatedSize(const struct stat& status)
{
    return quint64(status.st_blocks) * 512;
}

// A path of a file with several hard links, and where its bytes were counted: its own leaf,
// or the package that holds it.
struct HardLink
{
    dev_t device;
    ino_t inode;
    std::string path;
    VTRLDiskUsageNode* countedIn;
    quint64 size;
    quint64 apparentSize;
};

// What one walking thread has counted since it last handed its counts on, and the hard
// links it met.
struct Tally
{
    quint64 directories = 0;
    quint64 files = 0;
    std::string directory;
    std::string file;
    std::vector<HardLink> hardLinks;
};

// Remembers the entry when it is a file with other hard links (a folder has none).
void noteHardLink(Tally& tally, const platform::WalkEntry& e, VTRLDiskUsageNode* countedIn, quint64 size,
                  quint64 apparentSize)
{
    const struct stat& status = e.status();
    if (status.st_nlink < 2 || S_ISDIR(status.st_mode))
        return;
    tally.hardLinks.push_back(
        HardLink{status.st_dev, status.st_ino, std::string(e.nativePath()), countedIn, size, apparentSize});
}

// A folder whose node is made and whose contents another thread walks: its open
// descriptor and path.
struct Job
{
    VTRLDiskUsageNode* node;
    platform::FileDescriptor folder;
    std::string path;
};

// The folders waiting for a walking thread. A walk hands a folder over instead of entering
// it only while fewer are waiting than there are threads, so every thread finds work and
// few descriptors stay open.
class JobQueue
{
public:
    explicit JobQueue(unsigned threads) : m_threads(threads) {}

    bool hungry() const { return m_waiting.load(std::memory_order_relaxed) < m_threads; }

    void push(Job job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            m_waiting.store(m_jobs.size(), std::memory_order_relaxed);
        }
        m_cond.notify_one();
    }

    // The next job, waiting while others still walk (they may hand some over); none when
    // every job is done, or at once after a cancel (what waits is dropped). The caller
    // calls done() after each job.
    std::optional<Job> pop(const std::atomic<bool>& cancel)
    {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [&] { return !m_jobs.empty() || m_active == 0; });
        if (cancel.load()) {
            m_jobs.clear();
            m_waiting.store(0, std::memory_order_relaxed);
            // The last walk may have ended while jobs still waited, so it woke nobody: with
            // them dropped, a thread still waiting may now be free to go.
            if (m_active == 0)
                m_cond.notify_all();
            return std::nullopt;
        }
        if (m_jobs.empty())
            return std::nullopt;
        Job job = std::move(m_jobs.back());
        m_jobs.pop_back();
        m_waiting.store(m_jobs.size(), std::memory_order_relaxed);
        ++m_active;
        return job;
    }

    void begin()
    {
        const std::lock_guard lock(m_mutex);
        ++m_active;
    }

    void done()
    {
        bool last;
        {
            const std::lock_guard lock(m_mutex);
            last = --m_active == 0 && m_jobs.empty();
        }
        if (last)
            m_cond.notify_all();
    }

private:
    const std::size_t m_threads;
    std::atomic<std::size_t> m_waiting{0};
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Job> m_jobs;
    unsigned m_active = 0;
};

struct Scan
{
    VTRLDiskUsageScanner& scanner;
    const VTRLDiskUsageNodeDrawingOptions* options;
    const std::atomic<bool>& cancel;
    // The depth of the scanned folder's node.
    quint64 rootDepth;
    // None for a single walk.
    JobQueue* queue;

    void handOver(Tally& tally) const
    {
        if (!tally.directory.empty())
            scanner.provideDirectoryScanURL(QString::fromStdString(tally.directory));
        if (!tally.file.empty())
            scanner.provideFileScanURL(QString::fromStdString(tally.file));
        if (tally.directories)
            scanner.provideAndIncreaseDirectoryScanCount(tally.directories);
        if (tally.files)
            scanner.provideAndIncreaseFileScanCount(tally.files);
        tally.directories = tally.files = 0;
    }

    void counted(Tally& tally) const
    {
        if (tally.directories + tally.files >= kEntriesPerHandOver)
            handOver(tally);
    }

    // Walks beneath the open folder into its node `top`, making the nodes in `storage`. A
    // folder beneath it goes to the queue instead of being entered while the queue is
    // hungry. Adds the sizes found to `total`.
    void walk(int folder, const std::string& path, VTRLDiskUsageNode* top, Tally& tally, quint64& total,
              VTRLDiskUsageNodeStorage& storage) const
    {
        platform::DirectoryWalker::Options walkOptions;
        walkOptions.wantCreationDate = true;
        walkOptions.cancel = &cancel;
        // A folder walked on its own starts further down: it stops where a single walk would.
        walkOptions.maxDepth = platform::DirectoryWalker::kMaxDepth - int(top->depth - rootDepth);

        // The folders being walked, by walker depth, and the children met so far in each:
        // a folder's children go into the storage as one array once the walk leaves it.
        std::vector<VTRLDiskUsageNode*> parents{top};
        std::vector<std::vector<VTRLDiskUsageNode*>> pending(1);
        const auto leaveFrom = [&](std::size_t depth) {
            for (std::size_t k = parents.size(); k-- > depth;) {
                storage.setChildren(parents[k], pending[k]);
                pending[k].clear();
            }
            parents.resize(depth);
        };
        VTRLDiskUsageNode* summing = nullptr; // the package whose contents come
        int summingDepth = 0;                 // at walker depths beyond this

        const auto visit = [&](const platform::WalkEntry& e) {
            const int depth = e.depth();
            if (summing) {
                if (depth > summingDepth) {
                    // Everything inside takes space, its folders too; only files are content.
                    if (e.hasStatus()) {
                        const quint64 size = allocatedSize(e.status());
                        const quint64 apparentSize = e.isDirectory() ? 0 : quint64(e.status().st_size);
                        summing->size += size;
                        summing->apparentSize += apparentSize;
                        total += size;
                        noteHardLink(tally, e, summing, size, apparentSize);
                    }
                    return platform::WalkAction::Continue;
                }
                summing = nullptr;
            }
            if (std::size_t(depth) < parents.size())
                leaveFrom(std::size_t(depth));
            VTRLDiskUsageItemFacts facts;
            quint64 size = 0;
            quint64 apparentSize = 0;
            if (e.hasStatus()) {
                facts.modificationDate = secondsSince1900(e.status().st_mtim);
                facts.creationDate = secondsSince1900(e.creationTime());
                size = allocatedSize(e.status());
                apparentSize = quint64(e.status().st_size);
            }
            std::vector<VTRLDiskUsageNode*>& siblings = pending[std::size_t(depth - 1)];
            const quint64 nodeDepth = top->depth + quint64(depth);
            auto action = platform::WalkAction::Continue;
            if (!e.isSymlink() && e.isDirectory()) {
                facts.isDirectory = true;
                facts.isPackage = e.isPackage();
                VTRLDiskUsageNode* made =
                    diskUsageNodeCreateIn(storage, e.nativeName(), nodeDepth, options, facts);
                // A folder's own blocks: the whole size of an empty one, a part of any other's.
                made->size = size;
                if (!facts.isPackage)
                    made->ownSize = size;
                total += size;
                siblings.push_back(made);
                if (facts.isPackage) {
                    ++tally.files;
                    tally.file = e.nativePath();
                    summing = made;
                    summingDepth = depth;
                } else {
                    ++tally.directories;
                    tally.directory = e.nativePath();
                    if (queue && queue->hungry()) {
                        // Opened as the walker would enter it: never through a link. One
                        // that cannot be opened stays empty, as the walker leaves it.
                        platform::FileDescriptor child(
                            ::openat(e.parentFd(), e.nativeName().data(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                        if (child)
                            queue->push(Job{made, std::move(child), std::string(e.nativePath())});
                        action = platform::WalkAction::SkipChildren;
                    } else {
                        parents.push_back(made);
                        if (pending.size() < parents.size())
                            pending.resize(parents.size());
                    }
                }
            } else {
                // A link (its own size, never entered) or anything else.
                VTRLDiskUsageNode* made =
                    diskUsageNodeCreateIn(storage, e.nativeName(), nodeDepth, options, facts);
                made->size = size;
                made->apparentSize = apparentSize;
                total += size;
                if (e.hasStatus())
                    noteHardLink(tally, e, made, size, apparentSize);
                siblings.push_back(made);
                ++tally.files;
                tally.file = e.nativePath();
            }
            counted(tally);
            return action;
        };
        platform::DirectoryWalker::walkAt(folder, QByteArray::fromStdString(path), walkOptions, visit);
        leaveFrom(0);
    }

    // Walks the open folder into its node on `threads` threads, this one among them, and
    // joins them. Adds the sizes found to `total` and the hard links met to `hardLinks`; the
    // nodes made go to `storage`.
    void run(int folder, const std::string& path, VTRLDiskUsageNode* top, unsigned threads, quint64& total,
             std::vector<HardLink>& hardLinks, VTRLDiskUsageNodeStorage& storage) const
    {
        JobQueue& jobs = *queue;
        std::vector<quint64> totals(threads, 0);
        std::vector<std::vector<HardLink>> links(threads);
        std::vector<VTRLDiskUsageNodeStorage> storages(threads);
        const auto work = [&](unsigned index, bool first) {
            Tally tally;
            if (first) {
                walk(folder, path, top, tally, totals[index], storages[index]);
                jobs.done();
            }
            while (std::optional<Job> job = jobs.pop(cancel)) {
                walk(job->folder.get(), job->path, job->node, tally, totals[index], storages[index]);
                job.reset(); // closes the folder before waiting for the next
                jobs.done();
            }
            handOver(tally);
            links[index] = std::move(tally.hardLinks);
        };
        jobs.begin(); // the first walk
        std::vector<std::thread> helpers;
        for (unsigned k = 1; k < threads; ++k)
            helpers.emplace_back(work, k, false);
        work(0, true);
        for (std::thread& helper : helpers)
            helper.join();
        for (VTRLDiskUsageNodeStorage& some : storages)
            storage.adopt(std::move(some));
        for (const quint64 t : totals)
            total += t;
        for (std::vector<HardLink>& some : links)
            hardLinks.insert(hardLinks.end(), std::make_move_iterator(some.begin()),
                             std::make_move_iterator(some.end()));
    }
};

// Counts the bytes of each file with several hard links once in the scan, as du does: at its
// first path in byte order among those met in this folder, or at none when an earlier folder
// of the scan counted it already (`counted` holds those). Every other path keeps no bytes.
// Returns the bytes taken off.
quint64 countHardLinksOnce(std::vector<HardLink>& links, std::set<std::pair<quint64, quint64>>& counted)
{
    std::sort(links.begin(), links.end(), [](const HardLink& a, const HardLink& b) {
        return std::tie(a.device, a.inode, a.path) < std::tie(b.device, b.inode, b.path);
    });
    quint64 removed = 0;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const HardLink& link = links[i];
        const bool first = i == 0 || links[i - 1].device != link.device || links[i - 1].inode != link.inode;
        if (first && counted.insert({quint64(link.device), quint64(link.inode)}).second)
            continue;
        link.countedIn->size -= link.size;
        link.countedIn->apparentSize -= link.apparentSize;
        removed += link.size;
    }
    return removed;
}

} // namespace

struct VTRLDiskUsageScanner::Progress
{
    std::atomic<VTRLDiskUsageScannerDelegate*> delegate{nullptr};
    VTRLDiskUsageScanner* scanner = nullptr;
    std::atomic<quint64> directories{0};
    std::atomic<quint64> files{0};
    // A report is posted and has not begun yet.
    std::atomic<bool> pending{false};
    std::mutex urlLock;
    QString directory;
    QString file;

    // On the main thread.
    void report()
    {
        pending.store(false);
        VTRLDiskUsageScannerDelegate* to = delegate.load();
        if (!to)
            return;
        to->diskUsageScannerDirectoryScanCountFileScanCount(scanner, directories.load(), files.load());
        QString lastDirectory;
        QString lastFile;
        {
            const std::lock_guard lock(urlLock);
            lastDirectory = directory;
            lastFile = file;
        }
        // The delegate may have gone in its first call.
        if (delegate.load() != to)
            return;
        to->diskUsageScannerDidStartScanOfDirectoryAtURL(
            scanner, lastDirectory.isEmpty() ? QUrl() : QUrl::fromLocalFile(lastDirectory));
        if (delegate.load() != to)
            return;
        to->diskUsageScannerDidStartScanOfFileAtURL(
            scanner, lastFile.isEmpty() ? QUrl() : QUrl::fromLocalFile(lastFile));
    }
};

VTRLDiskUsageScanner::VTRLDiskUsageScanner()
    : m_progress(std::make_shared<Progress>()),
      m_maximumWalkThreads(std::clamp(std::thread::hardware_concurrency(), 1u, kMostWalkThreads))
{
    m_progress->scanner = this;
}

VTRLDiskUsageScanner::~VTRLDiskUsageScanner()
{
    cancel();
    m_progress->delegate.store(nullptr);
}

VTRLDiskUsageScannerDelegate* VTRLDiskUsageScanner::delegate() const
{
    return m_progress->delegate.load();
}

void VTRLDiskUsageScanner::setDelegate(VTRLDiskUsageScannerDelegate* delegate)
{
    m_progress->delegate.store(delegate);
}

quint64 VTRLDiskUsageScanner::directoryScanCount() const
{
    return m_progress->directories.load();
}

quint64 VTRLDiskUsageScanner::fileScanCount() const
{
    return m_progress->files.load();
}

void VTRLDiskUsageScanner::postReport()
{
    if (!m_progress->delegate.load() || m_progress->pending.exchange(true))
        return;
    platform::MainQueue::async([progress = m_progress] { progress->report(); });
}

void VTRLDiskUsageScanner::provideAndIncreaseDirectoryScanCount(quint64 count)
{
    m_progress->directories.fetch_add(count);
    postReport();
}

void VTRLDiskUsageScanner::provideAndIncreaseFileScanCount(quint64 count)
{
    m_progress->files.fetch_add(count);
    postReport();
}

void VTRLDiskUsageScanner::provideDirectoryScanURL(const QString& path)
{
    const std::lock_guard lock(m_progress->urlLock);
    m_progress->directory = path;
}

void VTRLDiskUsageScanner::provideFileScanURL(const QString& path)
{
    const std::lock_guard lock(m_progress->urlLock);
    m_progress->file = path;
}

void VTRLDiskUsageScanner::setMaximumWalkThreads(unsigned threads)
{
    m_maximumWalkThreads = std::max(threads, 1u);
}

void VTRLDiskUsageScanner::setFolderFactsForTesting(
    std::function<VTRLDiskUsageItemFacts(const QString& folder)> facts)
{
    m_folderFacts = std::move(facts);
}

void VTRLDiskUsageScanner::beginScan()
{
    m_countedHardLinks.clear();
    m_cancel.store(false);
    m_running.store(true);
    m_progress->directories.store(0);
    m_progress->files.store(0);
}

void VTRLDiskUsageScanner::endScan()
{
    const std::lock_guard lock(m_mutex);
    m_running.store(false);
    m_cond.notify_all();
}

void VTRLDiskUsageScanner::cancel()
{
    if (!m_running.load())
        return;
    m_cancel.store(true);
    std::unique_lock lock(m_mutex);
    m_cond.wait(lock, [this] { return !m_running.load(); });
}

std::unique_ptr<VTRLDiskUsageNode>
VTRLDiskUsageScanner::newNodeWithURL(const QString& folder, quint64 depth,
                                     const VTRLDiskUsageNodeDrawingOptions* options, quint64* fileSize)
{
    auto node = diskUsageNodeCreate(folder, depth, options,
                                    m_folderFacts ? m_folderFacts(folder) : diskUsageItemFacts(folder));
    if (isDropped(*node, options))
        return {};
    quint64 total = 0;
    const QByteArray path = QFile::encodeName(folder);
    platform::FileDescriptor open;
    if (platform::PathResolver::openFolder(path, open) == 0) {
        // The folder's own blocks, as du counts them.
        struct stat status = {};
        if (::fstat(open.get(), &status) == 0) {
            node->ownSize = allocatedSize(status);
            total += node->ownSize;
        }
        std::string start = path.toStdString();
        while (start.size() > 1 && start.back() == '/')
            start.pop_back();
        std::vector<HardLink> hardLinks;
        if (m_maximumWalkThreads > 1) {
            JobQueue queue(m_maximumWalkThreads);
            const Scan scan{*this, options, m_cancel, depth, &queue};
            scan.run(open.get(), start, node.get(), m_maximumWalkThreads, total, hardLinks,
                     node->extra->storage);
        } else {
            const Scan scan{*this, options, m_cancel, depth, nullptr};
            Tally tally;
            scan.walk(open.get(), start, node.get(), tally, total, node->extra->storage);
            scan.handOver(tally);
            hardLinks = std::move(tally.hardLinks);
        }
        total -= countHardLinksOnce(hardLinks, m_countedHardLinks);
    }
    if (m_cancel.load())
        return {};
    if (fileSize)
        *fileSize += total;
    node->size = total;
    return node;
}

std::unique_ptr<VTRLDiskUsageNode>
VTRLDiskUsageScanner::newRootNodeWithURL(const QString& folder,
                                         const VTRLDiskUsageNodeDrawingOptions* options)
{
    beginScan();
    quint64 total = 0;
    auto root = newNodeWithURL(folder, 0, options, &total);
    if (root) {
        root->size = total;
        diskUsageNodeUpdateTree(root.get());
        diskUsageNodeLayoutRoot(root.get());
    }
    const bool cancelled = m_cancel.load();
    endScan();
    if (cancelled)
        return {};
    return root;
}

std::unique_ptr<VTRLDiskUsageNode>
VTRLDiskUsageScanner::newRootNodeWithURLs(const QStringList& folders,
                                          const VTRLDiskUsageNodeDrawingOptions* options)
{
    if (folders.size() == 1)
        return newRootNodeWithURL(folders.last(), options);
    beginScan();
    if (folders.isEmpty()) {
        endScan();
        return {};
    }
    auto root = diskUsageNodeCreate(QString(), 0, options);
    quint64 total = 0;
    for (const QString& folder : folders) {
        if (m_cancel.load())
            break;
        quint64 folderTotal = 0;
        if (auto subtree = newNodeWithURL(folder, 1, options, &folderTotal)) {
            diskUsageNodeAddChild(root.get(), std::move(subtree));
            total += folderTotal;
        }
    }
    root->size = total;
    diskUsageNodeUpdateTree(root.get());
    diskUsageNodeLayoutRoot(root.get());
    endScan();
    return root;
}
