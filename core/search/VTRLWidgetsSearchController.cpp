/*
 * Hands its folder list to the shared item-folder search as a function pointer and leaves listing,
 * caching and lookup to that base class, so the base can ask for the folders anew whenever it
 * needs them.
 */
#include "core/search/VTRLWidgetsSearchController.h"

#include "core/model/VTRLPath.h"

#include "platform/system/DomainFolders.h"

VTRLWidgetsSearchController::VTRLWidgetsSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLItemFolderSearchController(
          std::move(operationQueue), std::move(iconCache),
          {.searchDirectoryURLs = &VTRLWidgetsSearchController::searchDirectoryURLs,
           .listsSystemItems = true})
{}

std::shared_ptr<VTRLPath> VTRLWidgetsSearchController::widgetWithURL(const QUrl& url) const
{
    return itemWithURL(url);
}

QList<QUrl> VTRLWidgetsSearchController::searchDirectoryURLs()
{
    return domainFolderURLs(platform::Folder::Widgets, platform::UserDomain | platform::LocalDomain);
}
