#pragma once

// Registers every preference pane class of the application by its name. The start-up
// calls it before the panes are registered; the place each pane adds its line (a static
// library would drop a class that registered itself, and the pane would silently become a
// plain one).
void registerPreferencePaneClasses();
