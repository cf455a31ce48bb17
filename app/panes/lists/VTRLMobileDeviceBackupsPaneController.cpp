/*
 * Passes the backups' values to the list-pane template and registers the transformer behind its
 * size and date text.
 */
#include "app/panes/lists/VTRLMobileDeviceBackupsPaneController.h"

#include "app/kit/drawing/ValueTransformers.h"
#include "app/panes/lists/ListPaneMembers.h"
#include "app/panes/lists/VTRLMobileDeviceBackupsInfoValueTransformer.h"

VTRLMobileDeviceBackupsPaneController::VTRLMobileDeviceBackupsPaneController(
    QWidget* container, const VTRLPaneDescriptionPtr& description)
    : VTRLListPaneTemplate(ListPaneMembers::mobileDeviceBackups(), container, description)
{}

// The registered string has to equal the class name by which the column asks for its transformer.
void VTRLMobileDeviceBackupsPaneController::registerValueTransformers()
{
    ValueTransformers::registerTransformer(QStringLiteral("VTRLMobileDeviceBackupsInfoValueTransformer"),
                                           &VTRLMobileDeviceBackupsInfoValueTransformer::transformedValue);
}
