#pragma once

#include <Qt>

class QDropEvent;
class VTRLMainWindow;

// What the main window asks its delegate (the main controller) about files dragged onto it
// from outside the application.
class VTRLMainWindowDelegate
{
public:
    virtual ~VTRLMainWindowDelegate() = default;
    // The operation the window offers for the drag: Qt::CopyAction to take it,
    // Qt::IgnoreAction to refuse it.
    virtual Qt::DropAction windowAcceptDragOperation(VTRLMainWindow* window, const QDropEvent* info) = 0;
    // The drop: whether it was taken.
    virtual bool windowPerformDragOperation(VTRLMainWindow* window, const QDropEvent* info) = 0;
};
