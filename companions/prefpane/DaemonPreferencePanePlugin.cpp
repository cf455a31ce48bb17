/*
 * Makes a new pane for the bundle folder the host names, owned by the caller.
 */
#include "companions/prefpane/DaemonPreferencePanePlugin.h"

#include "companions/prefpane/VTRLDaemonPreferencePane.h"

std::unique_ptr<VTRLPreferencePaneInterface> DaemonPreferencePanePlugin::createPane(const QString& bundlePath)
{
    return std::make_unique<VTRLDaemonPreferencePane>(bundlePath);
}
