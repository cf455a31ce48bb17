#include "app/panes/PaneControllerClasses.h"

#include "app/panes/uninstall/VTRLAppDataPaneController.h"
#include "app/panes/uninstall/VTRLApplicationsPaneController.h"
#include "app/panes/uninstall/VTRLArchiveConverterPaneController.h"
#include "app/panes/uninstall/VTRLRelatedApplicationsPaneController.h"
#include "app/panes/uninstall/VTRLRelicsPaneController.h"
#include "app/shell/VTRLPaneHostingPaneController.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"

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
    VTRLPaneControllerClasses::registerClass<VTRLArchiveConverterPaneController>(
        QStringLiteral("VTRLArchiveConverterPaneController"));

    // The Applications pane: the list of applications and their related files.
    VTRLPaneControllerClasses::registerClass<VTRLApplicationsPaneController>(
        QStringLiteral("VTRLApplicationsPaneController"));
    VTRLApplicationsPaneController::registerValueTransformers();

    // Relics and related applications.
    VTRLPaneControllerClasses::registerClass<VTRLRelicsPaneController>(
        QStringLiteral("VTRLRelicsPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLRelatedApplicationsPaneController>(
        QStringLiteral("VTRLRelatedApplicationsPaneController"));
}
