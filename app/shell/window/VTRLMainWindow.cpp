/*
 * Turns Qt's drag and drop events into questions to a delegate and can block mouse input to the
 * window. Enter and move events go through draggingUpdated() and drops through
 * performDragOperation(); both refuse drags from inside the application before looking for a
 * delegate. Blocking works through an event filter on the application, installed only while
 * m_mouseEventsDisabled is set.
 */
#include "app/shell/window/VTRLMainWindow.h"

#include "app/shell/window/VTRLMainWindowDelegate.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

VTRLMainWindow::VTRLMainWindow(QWidget* parent) : VTRLBlurredWindow(parent)
{
    setAcceptDrops(true);
}

VTRLMainWindow::~VTRLMainWindow()
{
    if (m_mouseEventsDisabled)
        qApp->removeEventFilter(this);
}

VTRLMainWindowDelegate* VTRLMainWindow::conformingDelegate() const
{
    // A missing, destroyed or non-conforming delegate comes out as null alike, so callers need
    // just one check.
    return dynamic_cast<VTRLMainWindowDelegate*>(m_delegate.data());
}

Qt::DropAction VTRLMainWindow::draggingUpdated(const QDropEvent* info, const QObject* source)
{
    if (!info || source)
        return Qt::IgnoreAction;
    VTRLMainWindowDelegate* delegate = conformingDelegate();
    return delegate ? delegate->windowAcceptDragOperation(this, info) : Qt::IgnoreAction;
}

bool VTRLMainWindow::performDragOperation(const QDropEvent* info, const QObject* source)
{
    if (!info || source)
        return false;
    VTRLMainWindowDelegate* delegate = conformingDelegate();
    return delegate && delegate->windowPerformDragOperation(this, info);
}

void VTRLMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends a widget the moves of a drag only if it accepted the enter, so the enter gets the
    // same answer as a move.
    dragMoveEvent(event);
}

void VTRLMainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    // Only a drag that started in this application has a source.
    const Qt::DropAction action = draggingUpdated(event, event->source());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void VTRLMainWindow::dropEvent(QDropEvent* event)
{
    if (!performDragOperation(event, event->source())) {
        event->ignore();
        return;
    }
    // Reports a copy to the application the drag came from, so that it does not remove its files
    // as after a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VTRLMainWindow::setMouseEventsDisabled(bool disabled)
{
    // Keeps the flag and the installed filter in step, which the destructor relies on.
    if (disabled == m_mouseEventsDisabled)
        return;
    m_mouseEventsDisabled = disabled;
    if (disabled)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool VTRLMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_mouseEventsDisabled) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Leave:
            // The filter sees the events of the whole application; a dialog is its own window()
            // and keeps its mouse input even as a child of this window.
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this)
                return true;
            break;
        default:
            break;
        }
    }
    return VTRLBlurredWindow::eventFilter(watched, event);
}
