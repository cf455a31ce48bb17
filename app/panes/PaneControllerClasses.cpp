#include "app/panes/PaneControllerClasses.h"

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

    // Relics and related applications.
    VTRLPaneControllerClasses::registerClass<VTRLRelicsPaneController>(
        QStringLiteral("VTRLRelicsPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLRelatedApplicationsPaneController>(
        QStringLiteral("VTRLRelatedApplicationsPaneController"));
}
