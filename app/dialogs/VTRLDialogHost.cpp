/*
 * Holds the one installed host as a plain process-wide pointer; the latest install() wins.
 */
#include "app/dialogs/VTRLDialogHost.h"

namespace {

VTRLDialogHost* g_installed = nullptr;

} // namespace

VTRLDialogHost::~VTRLDialogHost()
{
    // A host that was already replaced must leave its successor installed.
    if (g_installed == this)
        g_installed = nullptr;
}

VTRLDialogHost* VTRLDialogHost::installed()
{
    return g_installed;
}

void VTRLDialogHost::install(VTRLDialogHost* host)
{
    g_installed = host;
}
