/*
 * Feeds the item-folder base with three folders of the user's Library, a test on the file
 * extension and a factory for VTRLFile items, to which the completion hook adds a creation date.
 * The folder list is a static function so that the base can take it while it is being constructed;
 * the public member just forwards to it.
 */
#include "core/search/VTRLMobileDeviceFirmwareSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/model/VTRLFile.h"

#include "platform/system/DomainFolders.h"
#include "platform/system/TypeIdentifiers.h"

VTRLMobileDeviceFirmwareSearchController::VTRLMobileDeviceFirmwareSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLItemFolderSearchController(
          std::move(operationQueue), std::move(iconCache),
          {.searchDirectoryURLs = &VTRLMobileDeviceFirmwareSearchController::folderURLs,
           .accepts = &VTRLMobileDeviceFirmwareSearchController::acceptsEntry,
           .newItem = [] { return std::make_shared<VTRLFile>(); },
           .completeItem =
               [](VTRLPath& item) {
                   item.setCreationDate(URLAdditions::creationDate(item.url()).value_or(QDateTime()));
               }})
{}

std::shared_ptr<VTRLFile>
VTRLMobileDeviceFirmwareSearchController::mobileDeviceFirmwareWithURL(const QUrl& url) const
{
    // The unchecked downcast depends on newItem above making a VTRLFile; change both together.
    return std::static_pointer_cast<VTRLFile>(itemWithURL(url));
}

QList<QUrl> VTRLMobileDeviceFirmwareSearchController::searchDirectoryURLs() const
{
    return folderURLs();
}

QList<QUrl> VTRLMobileDeviceFirmwareSearchController::folderURLs()
{
    return {userFolderURL(platform::Folder::Library, QStringLiteral("MobileDevice/Software Images")),
            userFolderURL(platform::Folder::Library, QStringLiteral("iTunes/iPad Software Updates")),
            userFolderURL(platform::Folder::Library, QStringLiteral("iTunes/iPhone Software Updates"))};
}

bool VTRLMobileDeviceFirmwareSearchController::acceptsEntry(const QUrl& entry)
{
    // Looks at the name alone, so "Restore.IPSW" passes whatever the file contains.
    return platform::TypeIdentifiers::pathExtension(entry.path()).toLower() == QLatin1String("ipsw");
}
