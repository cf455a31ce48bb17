#pragma once

#include "app/shell/window/VTRLBlurredWindow.h"

#include <QPointer>

class VTRLMainWindowDelegate;

// The main window. It takes files dragged onto it from other applications and hands them
// to its delegate; a drag that starts in this application is refused without asking.
// While mouseEventsDisabled is set, mouse presses, releases, moves, enters and leaves meant
// for the window or its children are dropped (nothing sets it).
class VTRLMainWindow : public VTRLBlurredWindow
{
    Q_OBJECT

public:
    explicit VTRLMainWindow(QWidget* parent = nullptr);
    ~VTRLMainWindow() override;

    // The delegate; asked only when it is a VTRLMainWindowDelegate. Not owned; dropped when
    // it is destroyed.
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    bool mouseEventsDisabled() const { return m_mouseEventsDisabled; }
    void setMouseEventsDisabled(bool disabled);

    // The window's answers to a drag, which the drag and drop events get: none for a drag
    // with a source (one that started in this application) and without a conforming
    // delegate, without asking it; else the delegate's answer.
    Qt::DropAction draggingUpdated(const QDropEvent* info, const QObject* source);
    bool performDragOperation(const QDropEvent* info, const QObject* source);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VTRLMainWindowDelegate* conformingDelegate() const;

    QPointer<QObject> m_delegate;
    bool m_mouseEventsDisabled = false;
};
