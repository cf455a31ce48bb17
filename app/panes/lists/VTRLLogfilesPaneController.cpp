/*
 * Builds the list-pane template with the values ListPaneMembers::logfiles() returns; the class
 * overrides nothing of its own.
 */
#include "app/panes/lists/VTRLLogfilesPaneController.h"

#include "app/panes/lists/ListPaneMembers.h"

VTRLLogfilesPaneController::VTRLLogfilesPaneController(QWidget* container,
                                                       const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::logfiles(), container, description)
{}
