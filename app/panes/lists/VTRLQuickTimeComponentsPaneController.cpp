/*
 * Sets up the media components pane by giving the list-pane template its member description,
 * ListPaneMembers::quickTimeComponents().
 */
#include "app/panes/lists/VTRLQuickTimeComponentsPaneController.h"

#include "app/panes/lists/ListPaneMembers.h"

VTRLQuickTimeComponentsPaneController::VTRLQuickTimeComponentsPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::quickTimeComponents(), container, description)
{}
