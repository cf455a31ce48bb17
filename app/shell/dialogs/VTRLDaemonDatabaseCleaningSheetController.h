#pragma once

#include "app/dialogs/VTRLNibLoadingSheetController.h"

class QLabel;
class VTRLProgressSpinner;

// The sheet shown while the logging daemon cleans its database: a spinner beside a
// message. It goes on the active window of the moment, else on the main window.
class VTRLDaemonDatabaseCleaningSheetController : public VTRLNibLoadingSheetController
{
    Q_OBJECT
public:
    using VTRLNibLoadingSheetController::VTRLNibLoadingSheetController;

    QString nibName() const override { return QStringLiteral("VTRLDaemonDatabaseCleaningSheet"); }
    // The window argument is not used (see the class comment).
    void beginSheetModalForWindow(QWidget* window) override;
    using VTRLNibLoadingSheetController::beginSheetModalForWindow;

    VTRLProgressSpinner* progressIndicator() const { return m_progressIndicator; }
    QLabel* messageTextField() const { return m_messageTextField; }

protected:
    QDialog* buildSheet(const QString& nibName) override;

private:
    VTRLProgressSpinner* m_progressIndicator = nullptr;
    QLabel* m_messageTextField = nullptr;
};
