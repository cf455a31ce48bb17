/*
 * Builds the list-pane template with the values ListPaneMembers::mobileDeviceFirmware() returns;
 * deletion and sorting run in the template.
 */
#include "app/panes/lists/VTRLMobileDeviceFirmwarePaneController.h"

#include "app/panes/lists/ListPaneMembers.h"

VTRLMobileDeviceFirmwarePaneController::VTRLMobileDeviceFirmwarePaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::mobileDeviceFirmware(), container, description)
{}
