#pragma once

#include "app/panes/lists/VTRLListPaneTemplate.h"

#include <QList>

// Every list pane's values, one row per member, in the order of the pane tree's groups.
namespace ListPaneMembers {

using Member = VTRLListPaneTemplate::Member;

const Member& fonts();
const Member& quickTimeComponents();
const Member& screenSavers();
const Member& widgets();
const Member& internetPlugins();
const Member& kernelExtensions();
const Member& preferencePanes();
const Member& logfiles();
const Member& temporaryFiles();
const Member& mobileDeviceFirmware();
const Member& mobileDeviceBackups();
// Not among all(): its pane hears the search through a proxy and chooses its folders.
const Member& emptyFolders();
// Not among all(): its pane runs a metadata query of its own instead of a search.
const Member& oldFiles();

// The rows above, in that order.
QList<const Member*> all();

} // namespace ListPaneMembers
