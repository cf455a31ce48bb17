#include "core/search/VTRLEmptyFoldersSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/icons/VTRLIconCache.h"
#include "core/model/VTRLDirectory.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include "platform/fs/DirectoryWalker.h"
#include "platform/fs/FileDescriptor.h"

#include <QFile>

#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether the open folder holds nothing but the ignored names, read from the folder
// itself: the walk passes over names it cannot show (not UTF-8), which are contents all
// the same. False when it cannot be read.
bool holdsOnly(int folderFd, const QSet<QString>& ignored)
{
    const int copy = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    bool onlyIgnored = true;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (!ignored.contains(QFile::decodeName(name))) {
            onlyIgnored = false;
            break;
        }
    }
    if (onlyIgnored && errno != 0)
        onlyIgnored = false;
    ::closedir(dir);
    return onlyIgnored;
}

} // namespace

VTRLEmptyFoldersSearchController::~VTRLEmptyFoldersSearchController()
{
    cancelRunAndWait();
}

void VTRLEmptyFoldersSearchController::setSearchDirectories(const QList<QUrl>& directories)
{
    const QList<QUrl> folders = URLAdditions::sortedURLSet(directories);
    if (folders == searchDirectories())
        return;
    invalidate();
    VTRLFolderSearchController::setSearchDirectories(folders);
}

std::shared_ptr<VTRLDirectory> VTRLEmptyFoldersSearchController::directoryWithURL(const QUrl& url) const
{
    auto directory = std::make_shared<VTRLDirectory>();
    directory->setURL(url);
    directory->setLocalizedURL(VTRLLanguageAuxiliaries::localizedFileURL(url).value_or(url));
    if (const std::shared_ptr<VTRLIconCache> cache = iconCache())
        directory->setIcon(cache->iconForFileAtURL(url));
    directory->setModificationDate(URLAdditions::modificationDate(url).value_or(QDateTime()));
    // What its deletion frees: nothing, or the bookkeeping files it may still hold. The
    // row shows it, and the size sort orders by it.
    directory->setFilesize(URLAdditions::filesize(url));
    directory->setPathProtection(systemPathProtection(url));
    return directory;
}

bool VTRLEmptyFoldersSearchController::shouldPublishResult(const VTRLModelObjectPtr& result)
{
    return passesProtection(result,
                            VTRLPathProtectionRevisor::Excluded | VTRLPathProtectionRevisor::Blacklisted);
}

void VTRLEmptyFoldersSearchController::search()
{
    for (const QUrl& folder : searchDirectories()) {
        if (isCancelled())
            return;
        searchEmptyFoldersInDirectory(folder);
    }
}

void VTRLEmptyFoldersSearchController::searchEmptyFoldersInDirectory(const QUrl& folder)
{
    using platform::WalkAction;
    platform::DirectoryWalker::Options options;
    options.includeHidden = true;
    options.descendIntoPackages = false;
    options.cancel = cancelFlag();

    // holdsSomething[d]: the folder being walked at depth d (0: the start) holds an entry
    // that counts.
    std::vector<char> holdsSomething(1, 0);
    bool startUnlisted = false;
    const auto visit = [&](const platform::WalkEntry& entry) {
        if (m_ignoredFilenames.contains(entry.name()))
            return WalkAction::SkipChildren;
        const int depth = entry.depth();
        holdsSomething[size_t(depth - 1)] = 1;
        if (!entry.isDirectory() || entry.isPackage())
            return WalkAction::SkipChildren; // files, links and packages are contents, never entered
        if (holdsSomething.size() <= size_t(depth))
            holdsSomething.resize(size_t(depth) + 1);
        holdsSomething[size_t(depth)] = 0;
        return WalkAction::Continue;
    };
    // A folder the walk entered and listed to its end comes here with its descriptor.
    const auto leave = [&](const platform::WalkEntry& entry) {
        if (entry.folderFd() >= 0 && !holdsSomething[size_t(entry.depth())] && !isCancelled() &&
            holdsOnly(entry.folderFd(), m_ignoredFilenames))
            addResult(directoryWithURL(QUrl::fromLocalFile(entry.path())));
    };
    // A folder that cannot be listed is dropped: it gets no leave call.
    const auto error = [&](const platform::WalkEntry& entry, int) {
        if (entry.depth() == 0)
            startUnlisted = true;
        return WalkAction::SkipChildren;
    };
    const QString path = folder.toLocalFile();
    const platform::WalkResult result = platform::DirectoryWalker::walk(path, options, visit, leave, error);
    if (result == platform::WalkResult::Unreadable || result == platform::WalkResult::Cancelled ||
        startUnlisted || holdsSomething[0])
        return;
    const platform::FileDescriptor start(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (start && holdsOnly(start.get(), m_ignoredFilenames))
        addResult(directoryWithURL(folder));
}
