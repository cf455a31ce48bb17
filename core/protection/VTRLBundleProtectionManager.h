#pragma once

#include <QUrl>

// Tells signed applications, and among them store-installed ones, apart; both are
// protected from removal when a search asks about bundle contents.
//
// On this system an application bundle counts as signed when its "Contents" folder
// holds a signature folder ("CodeSignature" or "_CodeSignature"), and as installed from
// the store when "Contents" also holds a receipt ("MASReceipt" or "_MASReceipt"). Only
// their presence is looked at; no signature is verified. No state; safe on any thread.
class VTRLBundleProtectionManager
{
public:
    // True when the URL is an application package whose "Contents" holds a signature
    // folder. *isAppStoreApp (may be null) tells whether it also holds a receipt; it is
    // set only when the answer is true.
    bool isCodeSignedBundleAtURL(const QUrl& url, bool* isAppStoreApp = nullptr) const;

    // True when the URL is an application of a Linux desktop (a desktop entry, an
    // AppImage, a Flatpak deployment, an /opt tree; platform::Bundle) that a package
    // manager installed: a Debian package or a Flatpak installation owns it. Such an
    // application came from the system's store of software.
    bool isPackageInstalledApplicationAtURL(const QUrl& url) const;
};
