/*
 * Hands the item-folder base the log folders of the user and local domains and adds no filter or
 * item type of its own; folderURLs() is static because the base takes it as a function before this
 * object is constructed.
 */
#include "core/search/VTRLLogFilesSearchController.h"

#include "core/model/VTRLPath.h"

#include "platform/system/DomainFolders.h"

VTRLLogFilesSearchController::VTRLLogFilesSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLItemFolderSearchController(std::move(operationQueue), std::move(iconCache),
                                     {.searchDirectoryURLs = &VTRLLogFilesSearchController::folderURLs})
{}

std::shared_ptr<VTRLPath> VTRLLogFilesSearchController::logfileWithURL(const QUrl& url) const
{
    return itemWithURL(url);
}

QList<QUrl> VTRLLogFilesSearchController::searchDirectoryURLs() const
{
    return folderURLs();
}

QList<QUrl> VTRLLogFilesSearchController::folderURLs()
{
    return domainFolderURLs(platform::Folder::Logs, platform::UserDomain | platform::LocalDomain);
}
