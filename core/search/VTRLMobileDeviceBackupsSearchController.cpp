/*
 * Supplies the item-folder base with the hooks that turn backup folders into items. The base gets
 * the folder to scan, a test that lets directories through, a factory for the item type and
 * readInformation(), which fills the new item from its property list and then derives the name to
 * show. The public lookup goes through the base's itemWithURL() and casts back to the type the
 * factory makes, so factory, completion hook and lookup must agree on that type.
 */
#include "core/search/VTRLMobileDeviceBackupsSearchController.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/model/VTRLMobileDeviceBackup.h"

#include "platform/plist/PropertyList.h"
#include "platform/system/DomainFolders.h"

#include <QVariantMap>

namespace {

constexpr char kInformationFileName[] = "Info.plist";

// The value under `key` when it is of the type asked for; null otherwise.
template <class T> T valueOfType(const QVariantMap& information, const char* key)
{
    // The types must match exactly, without QVariant's conversions: a number 17 under "Product
    // Version" gives a null string, not "17".
    const QVariant value = information.value(QLatin1String(key));
    return value.metaType() == QMetaType::fromType<T>() ? value.value<T>() : T();
}

void readInformation(VTRLPath& item)
{
    // Relies on newItem making a VTRLMobileDeviceBackup, since static_cast checks nothing at run
    // time.
    auto& backup = static_cast<VTRLMobileDeviceBackup&>(item);
    bool parsed = false;
    const QVariant information = platform::PropertyList::readFile(
        item.url().toLocalFile() + u'/' + QLatin1String(kInformationFileName), &parsed);
    if (parsed && information.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap fields = information.toMap();
        backup.setDeviceName(valueOfType<QString>(fields, "Device Name"));
        backup.setDeviceDisplayName(valueOfType<QString>(fields, "Display Name"));
        backup.setOsVersion(valueOfType<QString>(fields, "Product Version"));
        backup.setDate(valueOfType<QDateTime>(fields, "Last Backup Date"));
    }
    // Works with or without the file: "Phone" and "17.2" give "Phone (17.2)". Both values go into
    // one arg() call, so a device name that itself contains "%2" is left as it is.
    QString displayName = backup.deviceDisplayName();
    if (displayName.isEmpty())
        displayName = !backup.localizedFilename().isEmpty() ? backup.localizedFilename() : backup.filename();
    else if (!backup.osVersion().isEmpty())
        displayName = QStringLiteral("%1 (%2)").arg(displayName, backup.osVersion());
    backup.setDisplayName(displayName);
}

} // namespace

VTRLMobileDeviceBackupsSearchController::VTRLMobileDeviceBackupsSearchController(
    std::shared_ptr<platform::OperationQueue> operationQueue, std::shared_ptr<VTRLIconCache> iconCache)
    : VTRLItemFolderSearchController(std::move(operationQueue), std::move(iconCache),
                                     {.searchDirectoryURLs = [] { return QList<QUrl>{searchDirectoryURL()}; },
                                      .accepts = &VTRLMobileDeviceBackupsSearchController::acceptsEntry,
                                      .newItem = [] { return std::make_shared<VTRLMobileDeviceBackup>(); },
                                      .completeItem = &readInformation,
                                      .setsModificationDate = false})
{}

std::shared_ptr<VTRLMobileDeviceBackup>
VTRLMobileDeviceBackupsSearchController::mobileDeviceBackupWithURL(const QUrl& url) const
{
    return std::static_pointer_cast<VTRLMobileDeviceBackup>(itemWithURL(url));
}

QUrl VTRLMobileDeviceBackupsSearchController::searchDirectoryURL()
{
    return userFolderURL(platform::Folder::ApplicationSupport, QStringLiteral("MobileSync/Backup"));
}

bool VTRLMobileDeviceBackupsSearchController::acceptsEntry(const QUrl& entry)
{
    return URLAdditions::isDirectory(entry);
}
