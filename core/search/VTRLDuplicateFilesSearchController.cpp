#include "core/search/VTRLDuplicateFilesSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/files/VTRLFileManager.h"
#include "core/search/engine/VTRLDuplicateFilesEvaluator.h"
#include "core/search/engine/VTRLDuplicatesGroup.h"
#include "core/search/engine/VTRLPackageInfo.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/proc/MainQueue.h"

#include <functional>
#include <unordered_set>
#include <utility>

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

    const auto publish = [this](const QList<std::shared_ptr<VTRLDuplicatesGroup>>& groups) {
        for (const std::shared_ptr<VTRLDuplicatesGroup>& group : groups)
            addResult(group);
    };
    std::unordered_set<ItemIdentity, ItemIdentityHash> seen;
    seen.reserve(kExpectedItems);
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
            return WalkAction::Continue;
        }
        const quint64 size = quint64(entry.status().st_size);
        if (size == 0 || !firstTime(entry))
            return WalkAction::Continue;
        publish(evaluator.evaluateFileWithPath(entry.nativePath(), size));
        return WalkAction::Continue;
    };
    for (const QUrl& folder : searchDirectories()) {
        if (isCancelled())
            break;
        platform::DirectoryWalker::walk(folder.toLocalFile(), options, visit);
    }
    for (const QUrl& package : std::as_const(packages)) {
        if (isCancelled())
            break;
        publish(evaluator.evaluateInfo(std::make_shared<VTRLPackageInfo>(package, context)));
    }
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
