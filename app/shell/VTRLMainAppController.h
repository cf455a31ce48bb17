#pragma once

#include "app/shell/VTRLMainWindow.h"
#include "app/shell/VTRLMainWindowDelegate.h"
#include "app/shell/VTRLPaneSelectionController.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// The main controller of the application: it sets the application up when the main window
// has been built (awakeFromNib), holds the window's outlets and the pane switcher, and is
// the main window's delegate. One shared instance, set by awakeFromNib.
class VTRLMainAppController : public QObject, public VTRLMainWindowDelegate
{
    Q_OBJECT

public:
    explicit VTRLMainAppController(QObject* parent = nullptr);
    ~VTRLMainAppController() override;

    // The shared instance: null before it is set (awakeFromNib) and after
    // destroySharedInstance().
    static VTRLMainAppController* mainAppController();
    // Makes the controller the shared instance, which then owns it (awakeFromNib does this;
    // tests that make a controller directly do too). A former shared instance is destroyed.
    static void setSharedInstance(VTRLMainAppController* controller);
    // Destroys the shared instance; mainAppController() answers null afterwards.
    static void destroySharedInstance();

    // Outlets, wired by the builder that stands for the main nib; not owned.
    VTRLMainWindow* mainWindow() const { return m_mainWindow; }
    void setMainWindow(VTRLMainWindow* window) { m_mainWindow = window; }
    QWidget* paneSelectionContainer() const { return m_paneSelectionContainer; }
    void setPaneSelectionContainer(QWidget* container) { m_paneSelectionContainer = container; }
    QWidget* contentContainer() const { return m_contentContainer; }
    void setContentContainer(QWidget* container) { m_contentContainer = container; }

    // The top-level pane switcher; owned (the controller becomes its parent).
    VTRLPaneSelectionController* paneSelectionController() const { return m_paneSelectionController; }
    void setPaneSelectionController(VTRLPaneSelectionController* controller);

    // VTRLMainWindowDelegate: drops from outside the application.
    Qt::DropAction windowAcceptDragOperation(VTRLMainWindow* window, const QDropEvent* info) override;
    bool windowPerformDragOperation(VTRLMainWindow* window, const QDropEvent* info) override;

private:
    QPointer<VTRLMainWindow> m_mainWindow;
    QPointer<QWidget> m_paneSelectionContainer;
    QPointer<QWidget> m_contentContainer;
    QPointer<VTRLPaneSelectionController> m_paneSelectionController;
};
