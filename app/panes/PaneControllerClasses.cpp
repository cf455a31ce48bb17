#include "app/panes/PaneControllerClasses.h"

#include "app/panes/uninstall/VTRLApplicationsPaneController.h"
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

    // The Applications pane: the list of applications and their related files.
    VTRLPaneControllerClasses::registerClass<VTRLApplicationsPaneController>(
        QStringLiteral("VTRLApplicationsPaneController"));
    VTRLApplicationsPaneController::registerValueTransformers();

    // Relics and related applications.
    VTRLPaneControllerClasses::registerClass<VTRLRelicsPaneController>(
        QStringLiteral("VTRLRelicsPaneController"));
}
