/*
 * Gives the dialog the setup panel as its view and a bare widget as its content.
 */
#include "app/services/setup/widgets/VTRLSetupDialog.h"

#include "app/services/setup/widgets/VTRLSetupDialogView.h"

VTRLDialogView* VTRLSetupDialog::makeDialogView(QWidget* contentView, bool drawAppIcon) const
{
    return new VTRLSetupDialogView(contentView, drawAppIcon);
}

QWidget* VTRLSetupDialog::buildContent()
{
    return new QWidget;
}
