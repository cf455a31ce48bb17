/*
 * Sets up the screen savers pane by giving the list-pane template its member description,
 * ListPaneMembers::screenSavers().
 */
#include "app/panes/lists/VTRLScreenSaversPaneController.h"

#include "app/panes/lists/ListPaneMembers.h"

VTRLScreenSaversPaneController::VTRLScreenSaversPaneController(QWidget* container,
                                                               const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::screenSavers(), container, description)
{}
