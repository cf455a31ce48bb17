/*
 * Sets up the list-pane template with what ListPaneMembers::widgets() returns and adds no
 * behaviour of its own.
 */
#include "app/panes/lists/VTRLWidgetsPaneController.h"

#include "app/panes/lists/ListPaneMembers.h"

VTRLWidgetsPaneController::VTRLWidgetsPaneController(QWidget* container,
                                                     const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::widgets(), container, description)
{}
