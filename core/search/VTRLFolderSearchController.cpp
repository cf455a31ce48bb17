/*
 * Keeps the set of folders under the controller lock and one atomic flag through which a long walk
 * is ended early. The flag is raised before anything is cancelled or stopped, so that a run
 * polling it can return while the caller waits.
 */
#include "core/search/VTRLFolderSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"

#include "platform/system/DomainFolders.h"

VTRLFolderSearchController::VTRLFolderSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache,
    QObject* parent)
    : VTRLPathSearchController(std::move(operationQueue), std::move(iconCache), parent),
      m_searchDirectories(defaultSearchDirectories())
{
    // startSearch() announces a new run on its own thread before it queues the run.
    connect(
        this, &VTRLPathSearchController::isRunningChanged, this,
        [this](bool running) {
            // The announcement that a run has ended leaves the flag alone.
            if (running)
                clearCancel();
        },
        Qt::DirectConnection);
}

VTRLFolderSearchController::~VTRLFolderSearchController()
{
    // The run reads this object's flag and folders: it must end before they go.
    cancelRunAndWait();
}

void VTRLFolderSearchController::cancelRunAndWait()
{
    m_cancel = true;
    cancelAllOperations(true);
}

QList<QUrl> VTRLFolderSearchController::searchDirectories() const
{
    const std::lock_guard lock(controllerLock());
    return m_searchDirectories;
}

void VTRLFolderSearchController::setSearchDirectories(const QList<QUrl>& directories)
{
    // Stored in the normal form that VTRLEmptyFoldersSearchController compares with to see whether
    // the set has changed.
    const std::lock_guard lock(controllerLock());
    m_searchDirectories = URLAdditions::sortedURLSet(directories);
}

QList<QUrl> VTRLFolderSearchController::defaultSearchDirectories()
{
    return URLAdditions::fileURLSet(platform::userContentFolders());
}

void VTRLFolderSearchController::stopSearch(bool wait)
{
    m_cancel = true;
    VTRLPathSearchController::stopSearch(wait);
    // After a stop without waiting, the run may still be polling, so the flag stays up until the
    // next start.
    if (wait)
        m_cancel = false;
}
