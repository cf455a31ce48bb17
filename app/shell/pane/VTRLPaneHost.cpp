/*
 * Keeps the one installed host in a file-level pointer and answers path and description requests
 * through the pane switcher the host has at that moment.
 */
#include "app/shell/pane/VTRLPaneHost.h"

#include "app/shell/pane/VTRLPaneSelectionController.h"

namespace {

VTRLPaneHost* g_installed = nullptr;

} // namespace

VTRLPaneHost::~VTRLPaneHost()
{
    // A host already replaced by a later install() must leave its successor in place.
    if (g_installed == this)
        g_installed = nullptr;
}

bool VTRLPaneHost::selectPaneForPath(const QString& path, const QVariant& item) const
{
    VTRLPaneSelectionController* switcher = paneSelectionController();
    if (!switcher)
        return false;
    switcher->selectPaneForPath(path, item);
    return true;
}

const VTRLPaneDescriptionFactory* VTRLPaneHost::paneDescriptionFactory() const
{
    const VTRLPaneSelectionController* switcher = paneSelectionController();
    return switcher ? &switcher->paneDescriptionFactory() : nullptr;
}

VTRLPaneHost* VTRLPaneHost::installed()
{
    return g_installed;
}

void VTRLPaneHost::install(VTRLPaneHost* host)
{
    g_installed = host;
}
