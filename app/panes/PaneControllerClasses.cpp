#include "app/panes/PaneControllerClasses.h"

#include "app/shell/model/VTRLPaneControllerClasses.h"

// Each pane adds its line here:
//     VTRLPaneControllerClasses::registerClass<VTRLSomePaneController>("VTRLSomePaneController");
void registerPaneControllerClasses() {}
