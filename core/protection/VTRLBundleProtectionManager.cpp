/*
 * Answers two separate questions about an application from what is on disk: whether its folder
 * carries a signature, with or without a receipt, and whether a package owns it. Nothing is
 * cached, so each call looks again and follows changes on disk.
 */
#include "core/protection/VTRLBundleProtectionManager.h"

#include "core/files/VTRLFileManager.h"

#include "platform/plist/Bundle.h"

namespace {

QUrl child(const QUrl& folder, const char* name)
{
    return QUrl::fromLocalFile(folder.toLocalFile() + u'/' + QLatin1String(name));
}

} // namespace

bool VTRLBundleProtectionManager::isCodeSignedBundleAtURL(const QUrl& url, bool* isAppStoreApp) const
{
    if (!url.isLocalFile())
        return false;
    const VTRLFileManager* files = VTRLFileManager::sharedInstance();
    // The cheap test first: most items asked about are no package.
    if (!files || !files->isBundleAtURL(url) || !files->isApplicationAtURL(url))
        return false;
    const QUrl contents = child(url, "Contents");
    if (!files->fileExistsAtURL(contents))
        return false;
    // Either folder name is enough; without both, *isAppStoreApp keeps the caller's value.
    if (!files->fileExistsAtURL(child(contents, "CodeSignature")) &&
        !files->fileExistsAtURL(child(contents, "_CodeSignature")))
        return false;
    if (isAppStoreApp)
        *isAppStoreApp = files->fileExistsAtURL(child(contents, "MASReceipt")) ||
                         files->fileExistsAtURL(child(contents, "_MASReceipt"));
    return true;
}

bool VTRLBundleProtectionManager::isPackageInstalledApplicationAtURL(const QUrl& url) const
{
    if (!url.isLocalFile())
        return false;
    const platform::Bundle bundle = platform::Bundle::atURL(url);
    // A bundle of kind App answers false here even when it has an owner.
    return bundle.isValid() && bundle.kind() != platform::Bundle::Kind::App && bundle.owner().owned();
}
