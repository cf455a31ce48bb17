#pragma once

#include "app/dialogs/VTRLNibLoadingDialog.h"

// The dialog that hosts the assistant's pages: an empty content view that the assistant
// fills with its container, in the assistant's own panel.
class VTRLSetupDialog : public VTRLNibLoadingDialog
{
    Q_OBJECT
public:
    QString nibName() const override { return QStringLiteral("SetupDialog"); }
    VTRLDialogView* makeDialogView(QWidget* contentView, bool drawAppIcon) const override;

protected:
    friend class VTRLDialog;
    VTRLSetupDialog() = default;
    QWidget* buildContent() override;
};
