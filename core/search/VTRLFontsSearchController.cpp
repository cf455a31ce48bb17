/*
 * Configures the item-folder search for fonts: it supplies the three Library font folders and a
 * test by extension and file status, while the base class does the listing, watching and
 * publishing.
 */
#include "core/search/VTRLFontsSearchController.h"

#include "core/model/VTRLPath.h"

#include "platform/fs/ItemStatus.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/TypeIdentifiers.h"

// With listsSystemItems set, the base gives each item its system-path protection and lets system
// items through its publish filter.
VTRLFontsSearchController::VTRLFontsSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                                     std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLItemFolderSearchController(std::move(operationQueue), std::move(iconCache),
                                     {.searchDirectoryURLs = &VTRLFontsSearchController::searchDirectoryURLs,
                                      .accepts = &VTRLFontsSearchController::acceptsEntry,
                                      .listsSystemItems = true})
{}

std::shared_ptr<VTRLPath> VTRLFontsSearchController::widgetWithURL(const QUrl& url) const
{
    return itemWithURL(url);
}

QList<QUrl> VTRLFontsSearchController::searchDirectoryURLs()
{
    return domainFolderURLs(platform::Folder::Fonts,
                            platform::UserDomain | platform::LocalDomain | platform::SystemDomain);
}

const QSet<QString>& VTRLFontsSearchController::fontExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("ttc"), QStringLiteral("ttf"),
                                          QStringLiteral("otf")};
    return extensions;
}

bool VTRLFontsSearchController::acceptsEntry(const QUrl& entry)
{
    // The name is tested first, which spares a status call for the other entries. "Arial.TTF" is
    // lowered to "ttf" and passes.
    if (!fontExtensions().contains(platform::TypeIdentifiers::pathExtension(entry.path()).toLower()))
        return false;
    const std::optional<struct stat> status = platform::itemStatus(entry.toLocalFile(), true);
    // A folder named "Old.ttf" passes the extension test and is refused here.
    return status && !S_ISDIR(status->st_mode);
}
