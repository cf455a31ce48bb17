/*
 * Manages the shared controller through a file-level pointer, ties the pane switcher's lifetime to
 * its controller, and declines drops from outside.
 */
#include "app/shell/VTRLMainAppController.h"

#include "app/shell/VTRLPaneSelectionController.h"

namespace {
VTRLMainAppController* sharedInstance = nullptr;
} // namespace

VTRLMainAppController::VTRLMainAppController(QObject* parent) : QObject(parent) {}

VTRLMainAppController::~VTRLMainAppController()
{
    // When a former instance is being replaced, the pointer already names its successor and must
    // stay as it is.
    if (sharedInstance == this)
        sharedInstance = nullptr;
    delete m_paneSelectionController.data();
}

VTRLMainAppController* VTRLMainAppController::mainAppController()
{
    return sharedInstance;
}

void VTRLMainAppController::setSharedInstance(VTRLMainAppController* controller)
{
    if (controller == sharedInstance)
        return;
    VTRLMainAppController* former = sharedInstance;
    // The pointer moves before the deletion, so code run by the former controller's destructor no
    // longer gets the dying object.
    sharedInstance = controller;
    delete former;
}

void VTRLMainAppController::destroySharedInstance()
{
    VTRLMainAppController* former = sharedInstance;
    sharedInstance = nullptr;
    delete former;
}

void VTRLMainAppController::setPaneSelectionController(VTRLPaneSelectionController* controller)
{
    // Setting the same switcher again must stop here, or the next step would delete the object
    // about to be stored.
    if (controller == m_paneSelectionController)
        return;
    delete m_paneSelectionController.data();
    m_paneSelectionController = controller;
    if (controller)
        controller->setParent(this);
}

Qt::DropAction VTRLMainAppController::windowAcceptDragOperation(VTRLMainWindow*, const QDropEvent*)
{
    return Qt::IgnoreAction;
}

bool VTRLMainAppController::windowPerformDragOperation(VTRLMainWindow*, const QDropEvent*)
{
    return false;
}
