#pragma once

#include <QPointer>
#include <QWidget>

// The main controller as far as the dialogs need it: the shared instance and the main
// window that dialogs and sheets go on.
class VTRLMainAppController
{
public:
    // The shared instance (made on first use).
    static VTRLMainAppController* mainAppController();
    static void destroySharedInstance();

    QWidget* mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    // Places a sheet at the lower edge of the main window's bar, centred across.
    void positionSheet(QWidget* sheet) const;

private:
    QPointer<QWidget> m_mainWindow;
};
