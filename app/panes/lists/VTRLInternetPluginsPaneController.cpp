/*
 * Builds the internet plug-ins pane by handing its fixed row to the shared list template.
 */
#include "app/panes/lists/VTRLInternetPluginsPaneController.h"

#include "app/panes/lists/ListPaneMembers.h"

VTRLInternetPluginsPaneController::VTRLInternetPluginsPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::internetPlugins(), container, description)
{}
