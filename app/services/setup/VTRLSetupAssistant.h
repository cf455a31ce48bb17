#pragma once

#include "app/services/setup/SetupRules.h"

#include <QList>
#include <QString>

class QWidget;

// The first-run assistant's window, as the controller sees it. The controller keeps the
// rules and the Finish sequence; the window (with the check boxes the choices come from)
// lives in the widget side, which registers a maker with
// VTRLSetupController::setAssistantFactory(). Main thread only.
class VTRLSetupAssistant
{
public:
    virtual ~VTRLSetupAssistant() = default;

    // Sizes and centres the main window for the assistant.
    virtual void setupMainWindowFrame() = 0;
    // Builds the dialog and the pages of this run (the controller's pages()), on the first
    // page.
    virtual void prepareViews() = 0;
    // Shows the page at this index of the run's pages.
    virtual void showPage(int index) = 0;
    // Runs the dialog modally over the main window; returns once it has closed.
    virtual void beginModal() = 0;
    // Installs the shipped preference pane for the user without showing it (the user asked
    // for the pane, not for its window). False when it was not installed, with why (may be
    // null) saying so.
    virtual bool installPreferencePane(const QString& path, QString* why) = 0;
    // Tells the user, once the dialog has closed, what Finish could not do and why.
    virtual void reportFailures(const QList<SetupRules::Failure>& failures) = 0;
    // The dialog's panel as it stands (made without showing it), for pictures.
    virtual QWidget* dialogWidget() = 0;
};
