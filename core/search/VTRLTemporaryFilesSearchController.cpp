/*
 * Gives the base search controller one static function that names the cache folders. It sets no
 * accepts function, so this class itself turns down no entry by its name or type. Lookups by URL
 * go to the base.
 */
#include "core/search/VTRLTemporaryFilesSearchController.h"

#include "core/model/VTRLPath.h"

#include "platform/system/DomainFolders.h"

VTRLTemporaryFilesSearchController::VTRLTemporaryFilesSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLItemFolderSearchController(
          std::move(operationQueue), std::move(iconCache),
          {.searchDirectoryURLs = &VTRLTemporaryFilesSearchController::searchDirectoryURLs})
{}

std::shared_ptr<VTRLPath> VTRLTemporaryFilesSearchController::tempFileWithURL(const QUrl& url) const
{
    return itemWithURL(url);
}

QList<QUrl> VTRLTemporaryFilesSearchController::searchDirectoryURLs()
{
    return domainFolderURLs(platform::Folder::Caches,
                            platform::UserDomain | platform::LocalDomain | platform::SystemDomain);
}
