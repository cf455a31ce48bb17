// The query service's settings side: the excluded and the hidden applications. The
// service itself comes with the query service.
#include "VTRLController.h"

#include "daemon/VTRLDaemonPreferences.h"

#include "Classes/Additions/StringAdditions.h"

namespace {

// The last component of a stored path (a bare name is its own).
QString lastPathComponent(const QString& path)
{
    const QStringList components = StringAdditions::pathComponents(path);
    return components.isEmpty() ? path : components.last();
}

} // namespace

// The installed daemon is written as the system path it has on every machine: the list
// is data in the user's settings, and only its last components are compared.
const QStringList VTRLController::kDefaultExcludedApplications{
    QStringLiteral("/Library/Application Support/Vantrel/VantrelDaemon.app"),
    QStringLiteral("/Applications/Utilities/Disk Utility.app"),
    QStringLiteral("/Applications/SuperDuper!.app"),
    QStringLiteral("/Applications/Carbon Copy Cloner.app"),
    QStringLiteral("/System/Library/CoreServices/backupd"),
    QStringLiteral("/usr/sbin/configd"),
    QStringLiteral("/System/Library/CoreServices/backupd.bundle/Contents/Resources/backupd-helper"),
    QStringLiteral("/System/Library/CoreServices/coreservicesd"),
    QStringLiteral("/usr/sbin/cupsd"),
    QStringLiteral("/usr/sbin/DirectoryService"),
    QStringLiteral("/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/"
                   "CarbonCore.framework/Versions/A/Support/fseventsd"),
    QStringLiteral("/System/Library/CoreServices/loginwindow.app"),
    QStringLiteral("/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/"
                   "Metadata.framework/Versions/A/Support/mdworker"),
    QStringLiteral("/System/Library/Frameworks/CoreMIDIServer.framework/MIDIServer"),
    QStringLiteral("/usr/sbin/newsyslog"),
    QStringLiteral("/usr/sbin/nmbd"),
    QStringLiteral("/usr/sbin/ntpd"),
    QStringLiteral("/System/Library/Frameworks/QuickLook.framework/Versions/A/Resources/quicklookd.app"),
    QStringLiteral("/System/Library/CoreServices/ReportCrash"),
    QStringLiteral("/usr/sbin/securityd"),
    QStringLiteral("/usr/sbin/syslogd"),
    QStringLiteral("/usr/sbin/notifyd"),
    QStringLiteral(
        "/System/Library/PrivateFrameworks/DMNotification.framework/Versions/A/Resources/dmnotifyd"),
    QStringLiteral("/System/Library/CoreServices/Spotlight.app"),
    QStringLiteral("/System/Library/CoreServices/System Events.app"),
    QStringLiteral("/usr/sbin/cupsd"),
    QStringLiteral("/usr/sbin/spindump"),
    QStringLiteral("/usr/sbin/winbindd"),
    QStringLiteral("/usr/sbin/mDNSResponder"),
    QStringLiteral("/Developer/Applications/Interface Builder.app"),
    QStringLiteral("/Applications/Time Machine.app"),
    QStringLiteral("/Applications/Utilities/Keychain Access.app"),
    QStringLiteral("/usr/sbin/blued"),
    QStringLiteral("/sbin/dynamic_pager"),
    QStringLiteral("/usr/sbin/kextcache"),
    QStringLiteral("/System/Library/CoreServices/NetAuthAgent.app"),
    QStringLiteral("/usr/bin/mdimport"),
    QStringLiteral("/sbin/shutdown"),
    QStringLiteral("/System/Library/CoreServices/Software Update.app"),
    QStringLiteral("/System/Library/PrivateFrameworks/DotMacSyncManager.framework/Versions/A/Resources/"
                   "DotMacSyncHelper.app"),
    QStringLiteral("/System/Library/Frameworks/PubSub.framework/Versions/A/Resources/PubSubAgent.app"),
    QStringLiteral("/System/Library/Frameworks/ApplicationServices.framework/Versions/A/Frameworks/"
                   "ATS.framework/Versions/A/Support/ATSServer"),
    QStringLiteral("/System/Library/PrivateFrameworks/DiskImages.framework/Versions/A/Resources/hdiejectd"),
    QStringLiteral(
        "/System/Library/Frameworks/CalendarStore.framework/Versions/A/Resources/iCalExternalSync"),
    QStringLiteral("/System/Library/PrivateFrameworks/DotMacSyncManager.framework/Versions/A/Resources/"
                   "dotmacsyncui.app"),
    QStringLiteral("/System/Library/PrivateFrameworks/Admin.framework/Versions/A/Resources/activateSettings"),
    QStringLiteral("/usr/libexec/dirhelper"),
    QStringLiteral("/usr/libexec/firmwaresyncd"),
    QStringLiteral(
        "/System/Library/PrivateFrameworks/FamilyControls.framework/Versions/A/Resources/parentalcontrolsd"),
    QStringLiteral("/System/Library/Frameworks/ApplicationServices.framework/Versions/A/Frameworks/"
                   "CoreGraphics.framework/Versions/A/Resources/WindowServer"),
    QStringLiteral("/System/Library/Frameworks/SyncServices.framework/Versions/A/Resources/SyncServer.app"),
    QStringLiteral("/System/Library/PrivateFrameworks/SyncServicesUI.framework/Versions/A/Resources/Conflict "
                   "Resolver.app"),
    QStringLiteral("/System/Library/PrivateFrameworks/Install.framework/Versions/A/Resources/installdb"),
    QStringLiteral(
        "/System/Library/PrivateFrameworks/DiskImages.framework/Versions/A/Resources/diskimages-helper"),
    QStringLiteral("/System/Library/CoreServices/SystemUIServer.app"),
    QStringLiteral("/usr/libexec/kextd"),
    QStringLiteral("/usr/libexec/airportd"),
    QStringLiteral("/usr/libexec/service_helper"),
    QStringLiteral("/usr/libexec/samba/synchronize-preferences"),
    QStringLiteral("/usr/bin/update_dyld_shared_cache"),
    QStringLiteral("/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/"
                   "Metadata.framework/Versions/A/Support/mds"),
    QStringLiteral("/usr/sbin/aslmanager"),
    QStringLiteral("/usr/sbin/UserEventAgent"),
    QStringLiteral("trustevaluationagent"),
};

const QStringList VTRLController::kHiddenApplications{
    QStringLiteral("AppleFileServer"),
    QStringLiteral("AddressBookManager.app"),
    QStringLiteral("AddressBookSync.app"),
    QStringLiteral("Archive Utility.app"),
    QStringLiteral("StuffIt Expander.app"),
    QStringLiteral("PreferenceSyncClient.app"),
    QStringLiteral("LaunchCFMApp"),
    QStringLiteral("dotmacsyncclient"),
    QStringLiteral("Finder.app"),
    QStringLiteral("Dock.app"),
    QStringLiteral("usbmuxd"),
    QStringLiteral("smbd"),
    QStringLiteral("Terminal.app"),
    QStringLiteral("Terminal"),
    QStringLiteral("Vantrel.app"),
    QStringLiteral("Locum"),
    QStringLiteral("pbs"),
    QStringLiteral("sh"),
    QStringLiteral("tcsh"),
    QStringLiteral("launchctl"),
    QStringLiteral("SystemStarter"),
    QStringLiteral("DiskImages UI Agent.app"),
    QStringLiteral("diskarbitrationd"),
    QStringLiteral("screencapture"),
    QStringLiteral("iCal Helper.app"),
    QStringLiteral("iChatAgent.app"),
    QStringLiteral("coreaudiod"),
    QStringLiteral("gssd"),
    QStringLiteral("Image Capture Extension.app"),
    QStringLiteral("PTPCamera.app"),
    QStringLiteral("kerberosautoconfig"),
    QStringLiteral("pvsnatd"),
    QStringLiteral("ssh-agent"),
    QStringLiteral("CoreServiceUIAgent.app"),
    QStringLiteral("FileSyncAgent.app"),
    QStringLiteral("Xcode.app"),
    QStringLiteral("Front Row.app"),
    QStringLiteral("Installer.app"),
    QStringLiteral("installer"),
    QStringLiteral("ScreenSaverEngine.app"),
    QStringLiteral("SCHelper"),
    QStringLiteral("UserNotificationCenter.app"),
    QStringLiteral("Jar Launcher.app"),
    QStringLiteral("JavaApplicationStub"),
    QStringLiteral("Keychain Scripting.app"),
    QStringLiteral("AirPort Base Station Agent.app"),
    QStringLiteral("bash"),
    QStringLiteral("DiskImageMounter.app"),
    QStringLiteral("Help Viewer.app"),
    QStringLiteral("docsetinstalld"),
    QStringLiteral("dynamic_pager"),
    QStringLiteral("ibtool"),
    QStringLiteral("kextcache"),
    QStringLiteral("SpeechFeedbackWindow.app"),
    QStringLiteral("SpeechRecognitionServer.app"),
    QStringLiteral("SystemUIServer.app"),
    QStringLiteral("Problem Reporter.app"),
    QStringLiteral("AppleFileServer.app"),
    QStringLiteral("SecurityAgent.app"),
    QStringLiteral("powerpc-apple-darwin8-gcc-4.0.1"),
    QStringLiteral("powerpc-apple-darwin9-gcc-4.0.1"),
    QStringLiteral("SyndicationAgent.app"),
    QStringLiteral("LAServer.app"),
    QStringLiteral("AppleMobileDeviceHelper.app"),
    QStringLiteral("CCacheServer.app"),
    QStringLiteral("Alert.app"),
    QStringLiteral("AppleMobileSync.app"),
    QStringLiteral("ARDAgent.app"),
    QStringLiteral("System Profiler.app"),
    QStringLiteral("System Preferences.app"),
};

void VTRLController::loadExcludedApplications()
{
    const QString key = QString::fromLatin1(VTRLDaemonPreferences::kExcludedApplicationsKey);
    const QVariant stored = VTRLDaemonPreferences::objectForKey(key);
    QStringList applications;
    if (!stored.isValid()) {
        applications = kDefaultExcludedApplications;
        // Stored for the clients to show and change; when that fails the daemon still
        // keeps its own defaults, so its own writes stay unrecorded.
        VTRLDaemonPreferences::setObject(applications, key);
    } else if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList) {
        for (const QVariant& application : stored.toList()) {
            if (application.typeId() == QMetaType::QString)
                applications.append(application.toString());
        }
    } else {
        // Something else is stored under the key: kept as it is, the defaults serve.
        applications = kDefaultExcludedApplications;
    }
    const std::lock_guard lock(excludedApplicationsLock);
    excludedApplications.clear();
    for (const QString& application : applications)
        excludedApplications.insert(lastPathComponent(application));
}

void VTRLController::loadHiddenApplications()
{
    hiddenApplications = QSet<QString>(kHiddenApplications.cbegin(), kHiddenApplications.cend());
}

QSet<QString> VTRLController::excludedApplicationNames()
{
    const std::lock_guard lock(excludedApplicationsLock);
    return excludedApplications;
}

void VTRLController::establishConnection()
{
    // The service is registered here.
}

void VTRLController::closeConnection()
{
    // The service is closed here.
}
