/*
 * Builds a fixed-size sheet with a spinner on the left and a wrapping message beside it, and
 * chooses its window at the moment of showing. buildSheet creates both widgets as children of the
 * sheet and keeps pointers to them. beginSheetModalForWindow then fills in the text, starts the
 * spinner and leaves the actual showing to the base class.
 */
#include "app/shell/dialogs/VTRLDaemonDatabaseCleaningSheetController.h"

#include "app/dialogs/VTRLProgressSpinner.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/shell/launch/VTRLMainAppController.h"
#include "app/shell/window/VTRLMainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

namespace {

constexpr int kSheetWidth = 420;
constexpr int kSheetHeight = 72;
constexpr int kSpinnerSide = 32;
constexpr int kMargin = 20;

} // namespace

QDialog* VTRLDaemonDatabaseCleaningSheetController::buildSheet(const QString&)
{
    auto* sheet = new QDialog;
    sheet->setFixedSize(kSheetWidth, kSheetHeight);
    m_progressIndicator = new VTRLProgressSpinner(sheet);
    m_progressIndicator->setGeometry(kMargin, (kSheetHeight - kSpinnerSide) / 2, kSpinnerSide, kSpinnerSide);
    m_messageTextField = new QLabel(sheet);
    m_messageTextField->setWordWrap(true);
    m_messageTextField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The text begins at 20 + 32 + 12 = 64, which leaves it 420 - 64 - 20 = 336 of the width.
    const int textX = kMargin + kSpinnerSide + 12;
    m_messageTextField->setGeometry(textX, 0, kSheetWidth - textX - kMargin, kSheetHeight);
    return sheet;
}

void VTRLDaemonDatabaseCleaningSheetController::beginSheetModalForWindow(QWidget*)
{
    // The label and the spinner are set only in buildSheet, so this check has to come before their
    // first use.
    if (!sheet())
        return;
    m_messageTextField->setText(
        KitStrings::localizedString(QStringLiteral("_DATABASE_CLEANING_SHEET_MESSAGE_")));
    m_progressIndicator->startAnimation();
    // The active window of the moment; none when the application is in the background,
    // and then the sheet goes on the main window.
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        if (VTRLMainAppController* controller = VTRLMainAppController::mainAppController())
            window = controller->mainWindow();
    }
    VTRLNibLoadingSheetController::beginSheetModalForWindow(window);
}
