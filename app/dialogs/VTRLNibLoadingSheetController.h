#pragma once

#include "app/dialogs/VTRLSheetController.h"

#include <QObject>
#include <QPointer>
#include <QString>

// A sheet built by code standing for a nib: the sheet window and its outlets are made by
// buildSheet() on first use. Closing with a result runs the completion block once;
// closeSheet() alone never runs it.
class VTRLNibLoadingSheetController : public QObject, public VTRLSheetController
{
    Q_OBJECT
public:
    // The nib the sheet stands for (empty: nibName()); with neither, there is no sheet.
    explicit VTRLNibLoadingSheetController(const QString& nibName = QString());
    ~VTRLNibLoadingSheetController() override;

    // The nib of the class (none here).
    virtual QString nibName() const { return QString(); }

    void beginSheetModalForWindow(QWidget* window) override;
    void beginSheetModalForWindow(QWidget* window, std::function<void(int)> completionBlock) override;
    // Runs the block with the result (if there is one, once) and closes the sheet.
    void closeSheetWithResult(int result);
    // Ends the sheet and hides it, without running the block.
    void closeSheet() override;
    // The actions of a sheet's buttons: close with 1 and with 0.
    void confirmSheet() { closeSheetWithResult(1); }
    void cancelSheet() { closeSheetWithResult(0); }
    QDialog* sheet() override;

protected:
    // Builds the sheet window (parentless; the controller owns it) and the outlets for the
    // nib of that name. The base builds nothing.
    virtual QDialog* buildSheet(const QString& nibName);

private:
    QString m_nibName;
    bool m_built = false;
    // Owned; a child of the window it is shown on, which may free it first.
    QPointer<QDialog> m_sheet;
    std::function<void(int)> m_completionBlock;
};
