/*
 * Points the general item-folder search at the QuickTime folders of the three domains and passes
 * lookups by URL on to it.
 */
#include "core/search/VTRLQuickTimeComponentsSearchController.h"

#include "core/model/VTRLPath.h"

#include "platform/system/DomainFolders.h"

// Only the folder function is set; the accepts member keeps its default, so this class adds no
// type test of its own.
VTRLQuickTimeComponentsSearchController::VTRLQuickTimeComponentsSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLItemFolderSearchController(
          std::move(operationQueue), std::move(iconCache),
          {.searchDirectoryURLs = &VTRLQuickTimeComponentsSearchController::searchDirectoryURLs})
{}

std::shared_ptr<VTRLPath>
VTRLQuickTimeComponentsSearchController::quickTimeComponentWithURL(const QUrl& url) const
{
    return itemWithURL(url);
}

QList<QUrl> VTRLQuickTimeComponentsSearchController::searchDirectoryURLs()
{
    return domainFolderURLs(platform::Folder::QuickTime,
                            platform::UserDomain | platform::LocalDomain | platform::SystemDomain);
}
