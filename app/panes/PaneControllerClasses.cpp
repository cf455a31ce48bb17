#include "app/panes/PaneControllerClasses.h"

#include "app/panes/uninstall/VTRLAppDataPaneController.h"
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

    // Relics and related applications.
    VTRLPaneControllerClasses::registerClass<VTRLRelicsPaneController>(
        QStringLiteral("VTRLRelicsPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLRelatedApplicationsPaneController>(
        QStringLiteral("VTRLRelatedApplicationsPaneController"));
    // The App Data pane and the archive converter.
    VTRLPaneControllerClasses::registerClass<VTRLAppDataPaneController>(
        QStringLiteral("VTRLAppDataPaneController"));
    VTRLPaneControllerClasses::registerClass<VTRLArchiveConverterPaneController>(
        QStringLiteral("VTRLArchiveConverterPaneController"));
}
