#pragma once

class QWidget;

// Where the application's dialogs and sheets sit. The dialogs know no window of the
// application: whoever owns the main window (the shell's main controller, or a test's
// fixture) installs a host, and a dialog opened for no window sits over the host's window
// while a sheet is placed by the host. With no host installed a dialog has no parent and a
// sheet stays where its window puts it. Main thread only.
class VTRLDialogHost
{
public:
    virtual ~VTRLDialogHost();

    // The window a dialog opened for no window sits over; null for none.
    virtual QWidget* dialogParentWindow() const = 0;
    // Places a sheet that is about to show (under the bar of the window it belongs to).
    virtual void positionSheet(QWidget* sheet) const = 0;

    // The installed host; null when none is.
    static VTRLDialogHost* installed();
    // Installs a host (not owned; null removes the installed one). A host that goes while
    // installed removes itself.
    static void install(VTRLDialogHost* host);
};
