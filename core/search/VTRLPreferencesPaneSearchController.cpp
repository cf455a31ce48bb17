/*
 * Turns the general item-folder search into one for preference panes by giving it two static
 * functions: one names the folders to look in, the other decides which entries count. Lookup by
 * URL is passed on to the base class.
 */
#include "core/search/VTRLPreferencesPaneSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/model/VTRLPath.h"

#include "platform/system/DomainFolders.h"

namespace {
constexpr char kPreferencePaneType[] = "com.apple.systempreference.prefpane";
} // namespace

VTRLPreferencesPaneSearchController::VTRLPreferencesPaneSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLItemFolderSearchController(
          std::move(operationQueue), std::move(iconCache),
          {.searchDirectoryURLs = &VTRLPreferencesPaneSearchController::searchDirectoryURLs,
           .accepts = &VTRLPreferencesPaneSearchController::acceptsEntry})
{}

std::shared_ptr<VTRLPath> VTRLPreferencesPaneSearchController::preferencePaneWithURL(const QUrl& url) const
{
    return itemWithURL(url);
}

QList<QUrl> VTRLPreferencesPaneSearchController::searchDirectoryURLs()
{
    return domainFolderURLs(platform::Folder::PreferencePanes,
                            platform::UserDomain | platform::LocalDomain | platform::SystemDomain);
}

bool VTRLPreferencesPaneSearchController::acceptsEntry(const QUrl& entry)
{
    // The identifiers are compared as equal strings, so an entry with a type merely derived from
    // this one is refused.
    return URLAdditions::typeIdentifier(entry) == QLatin1String(kPreferencePaneType);
}
