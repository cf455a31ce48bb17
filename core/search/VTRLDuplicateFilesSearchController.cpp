#include "core/search/VTRLDuplicateFilesSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/files/VTRLFileManager.h"
#include "core/search/engine/PrefixDigestReaders.h"
#include "core/search/engine/VTRLDuplicateFilesEvaluator.h"
#include "core/search/engine/VTRLDuplicatesGroup.h"
#include "core/search/engine/VTRLPackageInfo.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/ItemStatus.h"
#include "platform/proc/MainQueue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// Room made at the start of a run, so that a walk of many files does not keep growing
// its tables.
constexpr size_t kExpectedItems = 16384;

// An item of the file system, whatever path reached it.
struct ItemIdentity
{
    dev_t device;
    ino_t inode;
    bool operator==(const ItemIdentity&) const = default;
};

// Cheap and noexcept, so that the table does not keep each entry's hash beside it.
struct ItemIdentityHash
{
    size_t operator()(const ItemIdentity& item) const noexcept
    {
        return std::hash<dev_t>()(item.device) * 31 + std::hash<ino_t>()(item.inode);
    }
};

// Threads that read the first bytes of files ahead of the comparing thread: an open and a
// short read each, so a few keep one comparing thread fed without crowding a disk.
constexpr int kPrefixReaders = 3;

// A plain file the walk met for the first time, on its way to the comparing thread.
struct WalkedFile
{
    std::string path; // native
    quint64 size;
};

// The walk hands its files to the comparing thread in batches of this many, and waits
// while this many batches wait; the member thread's tasks wait up to their own bound.
// What waits is held twice, as a path on its way and as the digest read ahead for it,
// so a walk further ahead only costs memory: a few thousand files keep the comparing
// thread fed.
constexpr size_t kWalkedBatch = 256;
constexpr size_t kMostWalkedBatches = 16;
constexpr size_t kMostMemberTasks = 4096;

// A thread that does what it is given one task after another, in the order given: the
// walk's files are compared on one, in the walk's order; the members of groups are made on
// another (typing a file can mean reading it), and a group is published there only after
// the members found with it. Giving waits while `mostWaiting` tasks wait.
class OrderedWork
{
public:
    explicit OrderedWork(size_t mostWaiting) : m_mostWaiting(mostWaiting), m_thread([this] { run(); }) {}
    ~OrderedWork() { finish(); }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    void add(std::function<void()> task)
    {
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [this] { return m_tasks.size() < m_mostWaiting; });
            m_tasks.push_back(std::move(task));
        }
        m_changed.notify_all();
    }
    // Does what is left, then stops.
    void finish()
    {
        {
            const std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] { return m_finished || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            m_changed.notify_all();
            task();
            lock.lock();
        }
    }

    const size_t m_mostWaiting;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    bool m_finished = false;
    std::thread m_thread; // last: it starts once the rest is in place
};

} // namespace

VTRLDuplicateFilesSearchController::~VTRLDuplicateFilesSearchController()
{
    cancelRunAndWait();
}

bool VTRLDuplicateFilesSearchController::shouldPublishResult(const VTRLModelObjectPtr&)
{
    return true;
}

void VTRLDuplicateFilesSearchController::search()
{
    using platform::WalkAction;
    removeAllResults();
    auto context = std::make_shared<VTRLDuplicateFilesSearchContext>();
    context->setCanceled(cancelFlag());
    context->setIconCache(iconCache());
    VTRLDuplicateFilesEvaluator evaluator(context);
    const VTRLFileManager* fileManager = VTRLFileManager::sharedInstance();

    // The walk goes on while its files are compared on a thread of their own, in the order
    // the walk met them; the first bytes of files are read ahead by the readers, and the
    // members of the groups found are made on a thread of their own, in the order found.
    PrefixDigestReaders readers(kPrefixReaders, cancelFlag());
    context->setPrefixDigestSource(
        [&readers](std::string_view path, quint64 size) { return readers.take(path, size); });
    OrderedWork members(kMostMemberTasks);
    context->setDuplicateSink([&members](const std::shared_ptr<VTRLDuplicatesGroup>& group, const QUrl& url) {
        members.add([group, url] { group->addDuplicateWithURL(url); });
    });
    const auto publish = [this, &members](const QList<std::shared_ptr<VTRLDuplicatesGroup>>& groups) {
        if (groups.isEmpty())
            return;
        members.add([this, groups] {
            for (const std::shared_ptr<VTRLDuplicatesGroup>& group : groups)
                addResult(group);
        });
    };
    OrderedWork comparing(kMostWalkedBatches);
    std::vector<WalkedFile> walked;
    const auto compareWalked = [&] {
        if (walked.empty())
            return;
        comparing.add([&evaluator, &publish, batch = std::move(walked)] {
            for (const WalkedFile& file : batch)
                publish(evaluator.evaluateFileWithPath(file.path, file.size));
        });
        walked = {};
        walked.reserve(kWalkedBatch);
    };
    // The walk's own account of sizes, to know which files the comparing thread will need
    // the first bytes of (those of a size another file has): the path of the one file of a
    // size met so far, and the sizes met more than once.
    std::unordered_map<quint64, std::string> loneSizes;
    std::unordered_set<quint64> sharedSizes;
    loneSizes.reserve(kExpectedItems);
    const auto readAheadIfShared = [&](std::string_view path, quint64 size) {
        if (sharedSizes.contains(size)) {
            readers.readAhead(path, size);
            return;
        }
        const auto first = loneSizes.find(size);
        if (first == loneSizes.end()) {
            loneSizes.emplace(size, path);
            return;
        }
        readers.readAhead(first->second, size);
        readers.readAhead(path, size);
        loneSizes.erase(first);
        sharedSizes.insert(size);
    };
    // The items met so far that a second path can lead to: every folder (a search folder
    // inside another, a link given as a search folder, a folder mounted twice) and every
    // file with more than one name. A file with one name lies in one folder, walked once,
    // so it is met once: the table grows with the folders, not with the files.
    std::unordered_set<ItemIdentity, ItemIdentityHash> seen;
    context->loneSizes().reserve(kExpectedItems);
    // Whether this is the first path of the item in this run.
    const auto firstTime = [&seen](const platform::WalkEntry& entry) {
        return entry.hasStatus() && seen.insert({entry.device(), entry.inode()}).second;
    };
    QList<QUrl> packages;

    platform::DirectoryWalker::Options options;
    options.includeHidden = false;
    options.descendIntoPackages = false;
    options.cancel = cancelFlag();
    const auto visit = [&](const platform::WalkEntry& entry) {
        if (entry.isSymlink())
            return WalkAction::SkipChildren;
        const bool folder = entry.isDirectory();
        const bool regular = entry.isRegularFile();
        if (!folder && !regular)
            return WalkAction::SkipChildren; // pipes, sockets, devices: nothing to compare
        // Only a package or a file with an execute bit can be an application.
        const bool mayBeApplication = folder ? entry.isPackage() : (entry.status().st_mode & 0111) != 0;
        if (mayBeApplication && fileManager->isApplicationAtURL(QUrl::fromLocalFile(entry.path())))
            return WalkAction::SkipChildren;
        if (folder) {
            if (entry.isPackage()) {
                if (firstTime(entry))
                    packages.append(QUrl::fromLocalFile(entry.path()));
                return WalkAction::SkipChildren;
            }
            return !entry.hasStatus() || firstTime(entry) ? WalkAction::Continue : WalkAction::SkipChildren;
        }
        const quint64 size = quint64(entry.status().st_size);
        if (size == 0 || !entry.hasStatus() || (entry.status().st_nlink > 1 && !firstTime(entry)))
            return WalkAction::Continue;
        readAheadIfShared(entry.nativePath(), size);
        walked.push_back({std::string(entry.nativePath()), size});
        if (walked.size() >= kWalkedBatch)
            compareWalked();
        return WalkAction::Continue;
    };
    for (const QUrl& folder : searchDirectories()) {
        if (isCancelled())
            break;
        // A search folder met before, as a search folder or inside one, is walked no more.
        const QString path = folder.toLocalFile();
        const std::optional<struct stat> status = platform::itemStatus(path, true);
        if (status && !seen.insert({status->st_dev, status->st_ino}).second)
            continue;
        platform::DirectoryWalker::walk(path, options, visit);
    }
    compareWalked();
    comparing.finish();
    context->setPrefixDigestSource(nullptr);
    context->releaseFileStages();
    for (const QUrl& package : std::as_const(packages)) {
        if (isCancelled())
            break;
        publish(evaluator.evaluateInfo(std::make_shared<VTRLPackageInfo>(package, context)));
    }
    members.finish();
    context->setDuplicateSink(nullptr);
    context->clear();
    if (isCancelled())
        removeAllResults();
}

void VTRLDuplicateFilesSearchController::notePathsWereDeleted(const QList<VTRLModelObjectPtr>& results)
{
    QList<std::shared_ptr<VTRLDuplicatesGroup>> groups;
    {
        const std::lock_guard lock(controllerLock());
        for (const VTRLModelObjectPtr& raw : VTRLSortedMembers(rawResults()))
            if (auto group = std::dynamic_pointer_cast<VTRLDuplicatesGroup>(raw))
                groups.append(std::move(group));
    }
    // The member lists change on the main thread only.
    platform::MainQueue::sync([&] {
        for (const VTRLModelObjectPtr& deleted : results) {
            for (const std::shared_ptr<VTRLDuplicatesGroup>& group : std::as_const(groups)) {
                for (const std::shared_ptr<VTRLDuplicate>& member : group->duplicates())
                    if (member->isEqual(deleted))
                        group->removeDuplicate(member);
            }
        }
    });
}
