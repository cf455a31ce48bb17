#pragma once

// Registers the controller class of every pane that is built, under the name the pane tree
// gives it. The application calls it once at start; the probe never does.
void registerPaneControllerClasses();
