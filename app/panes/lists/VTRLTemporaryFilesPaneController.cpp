/*
 * Sets up the temporary files pane by giving the list-pane template its member description,
 * ListPaneMembers::temporaryFiles().
 */
#include "app/panes/lists/VTRLTemporaryFilesPaneController.h"

#include "app/panes/lists/ListPaneMembers.h"

VTRLTemporaryFilesPaneController::VTRLTemporaryFilesPaneController(QWidget* container,
                                                                   const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::temporaryFiles(), container, description)
{}
