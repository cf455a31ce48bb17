/*
 * Builds a sheet on first request, shows it modally for a window and hands its result to a
 * completion block. The block is stored before the sheet is shown; closing with a result runs it
 * while the sheet is still up, and closing without one drops it. Closing only hides the sheet, so
 * a later run can show it again.
 */
#include "app/dialogs/VTRLNibLoadingSheetController.h"

#include "app/dialogs/VTRLDialogHost.h"

#include <QDialog>

VTRLNibLoadingSheetController::VTRLNibLoadingSheetController(const QString& nibName) : m_nibName(nibName) {}

VTRLNibLoadingSheetController::~VTRLNibLoadingSheetController()
{
    // Null when the window has already freed the sheet as its child; deleting null does nothing.
    delete m_sheet.data();
}

QDialog* VTRLNibLoadingSheetController::buildSheet(const QString&)
{
    return nullptr;
}

QDialog* VTRLNibLoadingSheetController::sheet()
{
    if (!m_built) {
        // Set before building, so a build that answers null is not tried again.
        m_built = true;
        const QString name = m_nibName.isEmpty() ? nibName() : m_nibName;
        if (!name.isEmpty()) {
            m_sheet = buildSheet(name);
            if (m_sheet)
                m_sheet->setObjectName(name);
        }
    }
    return m_sheet;
}

void VTRLNibLoadingSheetController::beginSheetModalForWindow(QWidget* window)
{
    QDialog* dialog = sheet();
    if (!dialog)
        return;
    // The sheet belongs to the window: it is modal for it alone and placed under its bar.
    dialog->setParent(window, dialog->windowFlags());
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    if (const VTRLDialogHost* host = VTRLDialogHost::installed())
        host->positionSheet(dialog);
    dialog->show();
}

void VTRLNibLoadingSheetController::beginSheetModalForWindow(QWidget* window,
                                                             std::function<void(int)> completionBlock)
{
    m_completionBlock = std::move(completionBlock);
    beginSheetModalForWindow(window);
}

void VTRLNibLoadingSheetController::closeSheetWithResult(int result)
{
    if (m_completionBlock) {
        // Moved out and cleared before the call, so a block that itself closes the sheet cannot
        // run twice.
        auto block = std::move(m_completionBlock);
        m_completionBlock = nullptr;
        block(result);
    }
    closeSheet();
}

void VTRLNibLoadingSheetController::closeSheet()
{
    // A sheet closed without a result never reports one, even if an action arrives late.
    m_completionBlock = nullptr;
    if (m_sheet)
        m_sheet->hide();
}
