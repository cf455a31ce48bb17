#pragma once

#include <QString>
#include <QVariant>

class VTRLMountController;
class VTRLPaneDescriptionFactory;
class VTRLPaneSelectionController;
class VTRLPathOperationController;

// What a pane asks of the application around it: the batch delete every pane hands its
// removals to, the pane switcher, the item router and the preferences window. The main
// controller implements it and installs itself, so a pane reaches these through this
// small header instead of the main controller's. Main thread only.
class VTRLPaneHost
{
public:
    virtual ~VTRLPaneHost();

    // The batch delete; null before the application made one.
    virtual VTRLPathOperationController* pathOperationController() const = 0;
    // The top-level pane switcher; null before the window is built.
    virtual VTRLPaneSelectionController* paneSelectionController() const = 0;
    // The item router; null before the application made one.
    virtual VTRLMountController* mountController() const = 0;
    // Opens the preferences window on the pane of that identifier; nothing without one.
    virtual void showPreferencePane(const QString& identifier) = 0;

    // Shows the pane at that path with the item; false (nothing shown) without a switcher.
    bool selectPaneForPath(const QString& path, const QVariant& item = QVariant()) const;
    // The switcher's pane descriptions; null without a switcher.
    const VTRLPaneDescriptionFactory* paneDescriptionFactory() const;

    // The installed host; null when none is.
    static VTRLPaneHost* installed();
    // Installs a host (not owned; null removes the installed one). A host that goes while
    // installed removes itself.
    static void install(VTRLPaneHost* host);
};
