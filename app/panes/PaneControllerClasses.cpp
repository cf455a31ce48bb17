/*
 * Hands VTRLPaneControllerClasses one pair for each pane: the class as a template argument and its
 * name as a string. The function is a single straight run without conditions or a result, so one
 * call registers every pane listed in it. Four of the panes also bring value transformers, which a
 * static call on the pane's class registers right after the class itself. Adding a pane takes its
 * header among the includes as well as its line in the function, because the template argument has
 * to be a declared type.
 */
#include "app/panes/PaneControllerClasses.h"

#include "app/panes/diskspace/VTRLAutoCleanUpPaneController.h"
#include "app/panes/diskspace/VTRLDiskUsagePaneController.h"
#include "app/panes/diskspace/VTRLDuplicateFilesPaneController.h"
#include "app/panes/diskspace/VTRLLanguagesPaneController.h"
#include "app/panes/lists/VTRLEmptyFoldersPaneController.h"
#include "app/panes/lists/VTRLFontsPane.h"
#include "app/panes/lists/VTRLInternetPluginsPaneController.h"
#include "app/panes/lists/VTRLKernelExtensionsPaneController.h"
#include "app/panes/lists/VTRLLogfilesPaneController.h"
#include "app/panes/lists/VTRLMobileDeviceBackupsPaneController.h"
#include "app/panes/lists/VTRLMobileDeviceFirmwarePaneController.h"
#include "app/panes/lists/VTRLOldFilesPaneController.h"
#include "app/panes/lists/VTRLPreferencePanesPaneController.h"
#include "app/panes/lists/VTRLQuickTimeComponentsPaneController.h"
#include "app/panes/lists/VTRLScreenSaversPaneController.h"
#include "app/panes/lists/VTRLTemporaryFilesPaneController.h"
#include "app/panes/lists/VTRLUniversalBinariesPaneController.h"
#include "app/panes/lists/VTRLWidgetsPaneController.h"
#include "app/panes/maintenance/VTRLFilesystemPaneController.h"
#include "app/panes/maintenance/VTRLMaintenanceScriptsPaneController.h"
#include "app/panes/maintenance/VTRLPermissionsPane.h"
#include "app/panes/maintenance/VTRLSpotlightPane.h"
#include "app/panes/uninstall/VTRLAppDataPaneController.h"
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"
#include "app/panes/uninstall/VTRLArchiveConverterPaneController.h"
#include "app/panes/uninstall/VTRLRelatedApplicationsPaneController.h"
#include "app/panes/uninstall/VTRLRelicsPaneController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/pane/VTRLPaneHostingPaneController.h"

// Each pane adds its line here:
//     VTRLPaneControllerClasses::registerClass<VTRLSomePaneController>("VTRLSomePaneController");
void registerPaneControllerClasses()
{
    // The group panes "systemMaintenance" and "more".
    VTRLPaneControllerClasses::registerClass<VTRLPaneHostingPaneController>(
        QStringLiteral("VTRLPaneHostingPaneController"));

    // The App Data pane and the archive converter.
    VTRLPaneControllerClasses::registerClass<VTRLAppDataPaneController>(
        QStringLiteral("VTRLAppDataPaneController"));
    // The type and the string are separate arguments that the compiler does not compare. Renaming
    // a class therefore means changing both: a string left behind still compiles and passes the
    // old name.
    VTRLPaneControllerClasses::registerClass<VTRLArchiveConverterPaneController>(
        QStringLiteral("VTRLArchiveConverterPaneController"));

    // The Applications pane: the list of applications and their related files.
    VTRLPaneControllerClasses::registerClass<VTRLApplicationsPaneController>(
        QStringLiteral("VTRLApplicationsPaneController"));
    // A static call, so no pane has to exist yet: the transformers are registered in this run and
    // not left to the making of a pane.
    VTRLApplicationsPaneController::registerValueTransformers();

    // Relics and related applications.
    VTRLPaneControllerClasses::registerClass<VTRLRelicsPaneController>(
        QStringLiteral("VTRLRelicsPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLRelatedApplicationsPaneController>(
        QStringLiteral("VTRLRelatedApplicationsPaneController"));

    // The list panes of the extensions and free-disk-space groups.
    VTRLPaneControllerClasses::registerClass<VTRLFontsPane>(QStringLiteral("VTRLFontsPane"));
    // The string repeats the class name letter for letter, whatever its ending: VTRLFontsPane
    // above has no "Controller" at its end, and neither has its string.
    VTRLPaneControllerClasses::registerClass<VTRLQuickTimeComponentsPaneController>(
        QStringLiteral("VTRLQuickTimeComponentsPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLScreenSaversPaneController>(
        QStringLiteral("VTRLScreenSaversPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLWidgetsPaneController>(
        QStringLiteral("VTRLWidgetsPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLInternetPluginsPaneController>(
        QStringLiteral("VTRLInternetPluginsPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLKernelExtensionsPaneController>(
        QStringLiteral("VTRLKernelExtensionsPaneController"));
    // registerClass is given just a type and a name here, so the transformers need this call of
    // their own. Taking the pane out means taking out both statements.
    VTRLKernelExtensionsPaneController::registerValueTransformers();
    VTRLPaneControllerClasses::registerClass<VTRLUniversalBinariesPaneController>(
        QStringLiteral("VTRLUniversalBinariesPaneController"));
    // The class before the :: decides whose function is called, so a copied pair of statements
    // needs three changes: the template argument, the string and this qualifier.
    VTRLUniversalBinariesPaneController::registerValueTransformers();
    VTRLPaneControllerClasses::registerClass<VTRLPreferencePanesPaneController>(
        QStringLiteral("VTRLPreferencePanesPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLLogfilesPaneController>(
        QStringLiteral("VTRLLogfilesPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLTemporaryFilesPaneController>(
        QStringLiteral("VTRLTemporaryFilesPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLMobileDeviceFirmwarePaneController>(
        QStringLiteral("VTRLMobileDeviceFirmwarePaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLMobileDeviceBackupsPaneController>(
        QStringLiteral("VTRLMobileDeviceBackupsPaneController"));
    // Goes with the backups pane just above; the firmware pane registered before it has no such
    // call here.
    VTRLMobileDeviceBackupsPaneController::registerValueTransformers();
    VTRLPaneControllerClasses::registerClass<VTRLEmptyFoldersPaneController>(
        QStringLiteral("VTRLEmptyFoldersPaneController"));

    // The maintenance scripts pane.
    VTRLPaneControllerClasses::registerClass<VTRLMaintenanceScriptsPaneController>(
        QStringLiteral("VTRLMaintenanceScriptsPaneController"));
    // A list pane by the folder of its header, though it stands here after the maintenance
    // scripts. The place of a line does not tell registerClass about a group, since the call
    // passes no more than the type and the name.
    VTRLPaneControllerClasses::registerClass<VTRLOldFilesPaneController>(
        QStringLiteral("VTRLOldFilesPaneController"));
    // The localizations pane.
    VTRLPaneControllerClasses::registerClass<VTRLLanguagesPaneController>(
        QStringLiteral("VTRLLanguagesPaneController"));
    // The duplicate files pane.
    VTRLPaneControllerClasses::registerClass<VTRLDuplicateFilesPaneController>(
        QStringLiteral("VTRLDuplicateFilesPaneController"));
    // The volume panes of the system-maintenance group.
    VTRLPaneControllerClasses::registerClass<VTRLSpotlightPane>(QStringLiteral("VTRLSpotlightPane"));
    // Endings differ even within this group: this class and VTRLSpotlightPane end in "Pane", the
    // next one in "PaneController". Copy the string from the class name and do not build it by a
    // pattern.
    VTRLPaneControllerClasses::registerClass<VTRLPermissionsPane>(QStringLiteral("VTRLPermissionsPane"));
    VTRLPaneControllerClasses::registerClass<VTRLFilesystemPaneController>(
        QStringLiteral("VTRLFilesystemPaneController"));

    // The clean-up pane.
    VTRLPaneControllerClasses::registerClass<VTRLAutoCleanUpPaneController>(
        QStringLiteral("VTRLAutoCleanUpPaneController"));
    // The disk usage pane.
    VTRLPaneControllerClasses::registerClass<VTRLDiskUsagePaneController>(
        QStringLiteral("VTRLDiskUsagePaneController"));
}
