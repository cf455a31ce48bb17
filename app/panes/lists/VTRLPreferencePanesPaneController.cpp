/*
 * Sets up the preference panes pane by giving the list-pane template its member description,
 * ListPaneMembers::preferencePanes().
 */
#include "app/panes/lists/VTRLPreferencePanesPaneController.h"

#include "app/panes/lists/ListPaneMembers.h"

VTRLPreferencePanesPaneController::VTRLPreferencePanesPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::preferencePanes(), container, description)
{}
