/*
 * Configures the item-folder search for internet plug-ins and browser extensions by supplying its
 * folders; with no accepts hook, the base lists each entry except ".DS_Store".
 */
#include "core/search/VTRLInternetPluginsSearchController.h"

#include "core/model/VTRLPath.h"

#include "platform/system/DomainFolders.h"

VTRLInternetPluginsSearchController::VTRLInternetPluginsSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLItemFolderSearchController(
          std::move(operationQueue), std::move(iconCache),
          {.searchDirectoryURLs = &VTRLInternetPluginsSearchController::searchDirectoryURLs})
{}

std::shared_ptr<VTRLPath> VTRLInternetPluginsSearchController::internetPluginWithURL(const QUrl& url) const
{
    return itemWithURL(url);
}

QList<QUrl> VTRLInternetPluginsSearchController::searchDirectoryURLs()
{
    // The order of this list does not matter to the results, because the base sorts the folders by
    // path before it watches or lists them.
    QList<QUrl> urls = domainFolderURLs(platform::Folder::InternetPlugIns, platform::UserDomain);
    urls.append(userFolderURL(platform::Folder::Library, QStringLiteral("Safari/Extensions")));
    urls.append(domainFolderURLs(platform::Folder::InternetPlugIns, platform::LocalDomain));
    return urls;
}
