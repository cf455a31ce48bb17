/*
 * Gives the base search controller two static functions, one naming the folders to list and one
 * deciding which entries count, and leaves the listing itself to the base. Lookups by URL go to
 * the base too.
 */
#include "core/search/VTRLScreenSaversSearchController.h"

#include "core/model/VTRLPath.h"

#include "platform/system/DomainFolders.h"
#include "platform/system/TypeIdentifiers.h"

VTRLScreenSaversSearchController::VTRLScreenSaversSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLItemFolderSearchController(
          std::move(operationQueue), std::move(iconCache),
          {.searchDirectoryURLs = &VTRLScreenSaversSearchController::searchDirectoryURLs,
           .accepts = &VTRLScreenSaversSearchController::acceptsEntry})
{}

std::shared_ptr<VTRLPath> VTRLScreenSaversSearchController::screenSaverWithURL(const QUrl& url) const
{
    return itemWithURL(url);
}

QList<QUrl> VTRLScreenSaversSearchController::searchDirectoryURLs()
{
    return domainFolderURLs(platform::Folder::ScreenSavers,
                            platform::UserDomain | platform::LocalDomain | platform::SystemDomain);
}

bool VTRLScreenSaversSearchController::acceptsEntry(const QUrl& entry)
{
    // Lower-casing first lets both comparisons be exact: "Flurry.SAVER" gives "saver" and is
    // accepted, while "Flurry.bundle" matches neither name and is refused.
    const QString extension = platform::TypeIdentifiers::pathExtension(entry.path()).toLower();
    return extension == QLatin1String("saver") || extension == QLatin1String("qtz");
}
